/*
 * Builds the computer target page from template 109: four labels, the folder box with its up
 * button, format and profile boxes, a settings button and a list without checkboxes showing the
 * destination folder. m_folder starts as the videos folder and is reported while the list is
 * missing or in device mode; otherwise the list's folder is reported. A format the user picks
 * becomes the device's current format. The profile box is then refilled from that format's
 * handler, as it is after the settings dialog, so it shows the handler's selected profile. Folder
 * browsing and relisting share the source page's helpers.
 */
#include "CComputerTgtPage.h"

#include "conversion/CTargetHandler.h"
#include "devices/CComputerTgtDev.h"
#include "platform/shell/CShell.h"
#include "res/CStringTable.h"
#include "ui/CComputerSrcPage.h"
#include "ui/CExStatic.h"
#include "ui/CFlatButton.h"
#include "ui/CFolderCombo.h"
#include "ui/CFormatDlg.h"
#include "ui/CMediaListCtrl.h"
#include "ui/CShellFolder.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QPushButton>

#include <algorithm>

namespace vidlume {

namespace {
    constexpr int IDC_FOLDER_LABEL = 1007, IDC_FOLDERS = 1014, IDC_UP = 1017, IDC_FORMAT_LABEL = 1021, IDC_FORMAT = 1015,
                  IDC_PROFILE_LABEL = 1022, IDC_PROFILE = 1018, IDC_SETTINGS = 1016, IDC_CONTENT_LABEL = 1020, IDC_LIST = 1044;
    constexpr unsigned IDB_UP = 372;
}

CComputerTgtPage::CComputerTgtPage(CBaseDevice* device) : CDevicePage(device), m_folder(CShell::GetVideosFolder())
{
    // mkpath also makes missing parent folders and succeeds when the folder already exists.
    QDir().mkpath(m_folder);
}

CComputerTgtDev* CComputerTgtPage::GetTargetDevice() const
{
    // Assumes the device given to the constructor is a CComputerTgtDev; static_cast does not check
    // this at run time.
    return static_cast<CComputerTgtDev*>(GetDevice());
}

void CComputerTgtPage::OnInitDialog()
{
    CDevicePage::OnInitDialog();
    resize(DialogRect(0, 0, 388, 237).size());

    const struct { int id; int x, y, w, h; } labels[] = {
        { IDC_FOLDER_LABEL, 7, 9, 73, 8 },
        { IDC_FORMAT_LABEL, 7, 27, 78, 8 },
        { IDC_PROFILE_LABEL, 7, 46, 78, 8 },
        { IDC_CONTENT_LABEL, 7, 73, 374, 8 },
    };
    // 4 is the size of both labels and m_labels.
    for (int i = 0; i < 4; ++i) {
        m_labels[i] = new CExStatic(this);
        m_labels[i]->setText(CStringTable::DialogText(109, unsigned(labels[i].id)));
        PlaceControl(m_labels[i], labels[i].id, labels[i].x, labels[i].y, labels[i].w, labels[i].h);
    }
    m_folders = new CFolderCombo(this);
    PlaceControl(m_folders, IDC_FOLDERS, 91, 7, 266, 160);
    m_up = new CFlatButton(this);
    PlaceControl(m_up, IDC_UP, 364, 7, 17, 14);
    m_formatBox = new QComboBox(this);
    PlaceControl(m_formatBox, IDC_FORMAT, 91, 25, 290, 30);
    m_profileBox = new QComboBox(this);
    PlaceControl(m_profileBox, IDC_PROFILE, 91, 43, 290, 30);
    m_settings = new QPushButton(CStringTable::DialogText(109, IDC_SETTINGS), this);
    PlaceControl(m_settings, IDC_SETTINGS, 303, 59, 78, 14);
    m_list = new CMediaListCtrl(this);
    m_list->SetCheckBoxes(false);
    m_list->SetShowAudio(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->Attach();
    PlaceControl(m_list, IDC_LIST, 7, 83, 374, 147);

    // The boxes start where the longest label ends rather than at a fixed column, so the long
    // format names ("MPEG-4 Audio, Advanced Audio Coding (AAC)") show whole in a window 1024
    // wide.
    int labelWidth = 0;
    // Only the folder, format and profile labels count; the content label spans the full width
    // above the list.
    for (int i = 0; i < 3; ++i)
        labelWidth = std::max(labelWidth, m_labels[i]->fontMetrics().horizontalAdvance(m_labels[i]->text()));
    // For example, a label at x 10 with its longest text 120 pixels wide gives boxLeft 134. A box
    // whose template left is 140 moves to 134. std::min only moves a left edge leftwards, and the
    // right edge stays, so the box widens.
    const int boxLeft = m_labels[0]->x() + labelWidth + 4;
    for (QWidget* box : { static_cast<QWidget*>(m_folders), static_cast<QWidget*>(m_formatBox), static_cast<QWidget*>(m_profileBox) }) {
        QRect place = box->geometry();
        place.setLeft(std::min(place.left(), boxLeft));
        box->setGeometry(place);
    }

    AddAnchor(IDC_FOLDER_LABEL, ANCHOR_LEFT | ANCHOR_TOP);
    AddAnchor(IDC_FOLDERS, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_UP, ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_FORMAT_LABEL, ANCHOR_LEFT | ANCHOR_TOP);
    AddAnchor(IDC_FORMAT, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_PROFILE_LABEL, ANCHOR_LEFT | ANCHOR_TOP);
    AddAnchor(IDC_PROFILE, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_SETTINGS, ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_CONTENT_LABEL, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_LIST, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    m_up->SetIcon(IDB_UP);

    ConnectFolderBrowsing(this, m_folders, m_list);
    // The up button drives the list directly; the list's folder-change notice then moves the
    // folder box.
    connect(m_up, &CFlatButton::clicked, m_list, &CMediaListCtrl::GoUp);
    // activated fires only on a user's choice, not on setCurrentIndex, so filling the box in
    // OnFirstShow does not change the device's format.
    connect(m_formatBox, &QComboBox::activated, this, &CComputerTgtPage::OnFormatChanged);
    connect(m_profileBox, &QComboBox::activated, this, &CComputerTgtPage::OnProfileChanged);
    connect(m_settings, &QPushButton::clicked, this, &CComputerTgtPage::OnSettings);
}

void CComputerTgtPage::SetEraseHandler(CEraseHandler* painter)
{
    CDevicePage::SetEraseHandler(painter);
    for (CExStatic* label : m_labels) {
        if (label)
            label->SetEraseHandler(painter);
    }
    if (m_up)
        m_up->SetEraseHandler(painter);
}

void CComputerTgtPage::OnFirstShow()
{
    QStringList names;
    GetTargetDevice()->GetFormatNames(&names);
    m_formatBox->clear();
    m_formatBox->addItems(names);
    // Widens the popup to its longest name so whole format names show in the drop-down.
    m_formatBox->view()->setMinimumWidth(m_formatBox->view()->sizeHintForColumn(0));
    // Selecting the first entry here does not call SetCurrentFormat, so the profiles come from
    // whatever format the device already has current.
    m_formatBox->setCurrentIndex(names.isEmpty() ? -1 : 0);
    const CNameSpaceItem folder = CShellFolder::FromPath(m_folder);
    m_list->FillFromFolder(&folder.GetList());
    m_folders->SetFolder(&folder.GetList());
    FillProfiles();
}

void CComputerTgtPage::FillProfiles()
{
    m_profileBox->clear();
    CTargetHandler* handler = GetTargetDevice()->GetCurrentFormat();
    // With no current format, the profile box stays empty.
    if (!handler)
        return;
    for (int i = 0; i < handler->GetProfileCount(); ++i)
        m_profileBox->addItem(handler->GetProfile(i).m_name);
    // The box shows the profile the handler will use: a handler chosen again keeps the profile
    // the user picked for it before.
    m_profileBox->setCurrentIndex(handler->GetCurrentProfileIndex());
}

void CComputerTgtPage::OnFormatChanged(int index)
{
    CComputerTgtDev* device = GetTargetDevice();
    // An index out of range, such as -1, clears the device's format, and FillProfiles then leaves
    // the profile box empty.
    device->SetCurrentFormat(index >= 0 && index < device->GetFormatCount() ? device->GetFormat(index) : nullptr);
    FillProfiles();
}

void CComputerTgtPage::OnProfileChanged(int index)
{
    CTargetHandler* handler = GetTargetDevice()->GetCurrentFormat();
    // An index out of range leaves the handler's profile as it was.
    if (handler && index >= 0 && index < handler->GetProfileCount())
        handler->SelectProfile(index);
}

void CComputerTgtPage::OnSettings()
{
    if (CTargetHandler* handler = GetTargetDevice()->GetCurrentFormat()) {
        // Runs modally; on OK the dialog writes its settings into the handler.
        CFormatDlg dialog(handler, window());
        dialog.exec();
        // The dialog may have picked another base profile, which stays even after Cancel.
        FillProfiles();
    }
}

void CComputerTgtPage::OnDocumentEvent(int code, CTranscodeTask*)
{
    RelistOnDocumentEvent(code, m_folders, m_list);
}

QString CComputerTgtPage::GetFolderPath() const
{
    // Before OnInitDialog, or while the list shows a device, the stored folder is reported.
    if (m_list && !m_list->IsDeviceMode())
        return m_list->GetFolderPath();
    return m_folder;
}

void CComputerTgtPage::SetFolderPath(const QString& folder)
{
    // Stored even when the list is not refilled. If this is called before the first show,
    // OnFirstShow opens this folder instead of the videos folder.
    m_folder = folder;
    if (m_list && !m_list->IsDeviceMode()) {
        const CNameSpaceItem place = CShellFolder::FromPath(folder);
        m_list->FillFromFolder(&place.GetList());
        m_folders->SetFolder(&place.GetList());
    }
}

} // namespace vidlume
