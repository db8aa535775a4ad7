/*
 * Runs the page that picks a removable drive as the target and a profile of the device's current
 * format, and lists the chosen drive's videos. OnInitDialog builds the controls and OnFirstShow
 * fills both boxes. Document events keep them current afterwards: task ends and file changes list
 * the drive again, while drive arrivals and removals rebuild the drive box. GetFolderPath gives
 * the chosen drive's root only while that root is still a directory.
 */
#include "CNetbookTgtPage.h"

#include "conversion/CTargetHandler.h"
#include "devices/CNetbookTgtDev.h"
#include "devices/IDeviceDocument.h"
#include "platform/drives/CDriveTable.h"
#include "res/CStringTable.h"
#include "ui/CExStatic.h"
#include "ui/CMediaListCtrl.h"
#include "ui/CShellFolder.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vidlume {

namespace {
    constexpr int IDC_DRIVE_LABEL = 1054, IDC_DRIVES = 1053, IDC_PROFILE_LABEL = 1022, IDC_PROFILE = 1018, IDC_CONTENT_LABEL = 1020,
                  IDC_LIST = 1044;
}

CNetbookTgtPage::CNetbookTgtPage(CBaseDevice* device) : CDevicePage(device) { }

CNetbookTgtDev* CNetbookTgtPage::GetTargetDevice() const
{
    return static_cast<CNetbookTgtDev*>(GetDevice());
}

void CNetbookTgtPage::OnInitDialog()
{
    CDevicePage::OnInitDialog();
    resize(DialogRect(0, 0, 388, 237).size());
    // Each label's text is looked up by the page's template id, 397 as GetTemplateID returns,
    // together with the label's own control id.
    const struct { int id; int x, y, w, h; } labels[] = {
        { IDC_DRIVE_LABEL, 7, 9, 84, 8 },
        { IDC_PROFILE_LABEL, 7, 27, 84, 8 },
        { IDC_CONTENT_LABEL, 7, 54, 374, 8 },
    };
    for (int i = 0; i < 3; ++i) {
        m_labels[i] = new CExStatic(this);
        m_labels[i]->setText(CStringTable::DialogText(397, unsigned(labels[i].id)));
        PlaceControl(m_labels[i], labels[i].id, labels[i].x, labels[i].y, labels[i].w, labels[i].h);
    }
    m_drives = new QComboBox(this);
    PlaceControl(m_drives, IDC_DRIVES, 97, 7, 284, 30);
    m_profiles = new QComboBox(this);
    PlaceControl(m_profiles, IDC_PROFILE, 97, 25, 284, 30);
    m_list = new CMediaListCtrl(this);
    // Only video rows, without check boxes; extended selection lets several files be picked at
    // once.
    m_list->SetShowFolders(false);
    m_list->SetShowAudio(false);
    m_list->SetShowVideo(true);
    m_list->SetCheckBoxes(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->Attach();
    PlaceControl(m_list, IDC_LIST, 7, 64, 374, 166);

    AddAnchor(IDC_DRIVE_LABEL, ANCHOR_LEFT | ANCHOR_TOP);
    AddAnchor(IDC_PROFILE_LABEL, ANCHOR_LEFT | ANCHOR_TOP);
    AddAnchor(IDC_DRIVES, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_PROFILE, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_CONTENT_LABEL, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    // The list grows in both directions with the page, while the boxes and the content label only
    // widen.
    AddAnchor(IDC_LIST, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);

    connect(m_drives, &QComboBox::activated, this, [this](int) { ListSelectedDrive(); });
    connect(m_profiles, &QComboBox::activated, this, &CNetbookTgtPage::OnProfileChanged);
    // Deleting or renaming a file in the list is broadcast to the document as kFolderFilesChanged.
    // OnDocumentEvent answers that code by listing the drive again.
    connect(m_list, &CMediaListCtrl::Notify, this, [this](int code) {
        if (code == MLN_DELETED || code == MLN_RENAMED) {
            if (IDeviceDocument* document = GetDocument())
                document->BroadcastEvent(kFolderFilesChanged, nullptr);
        }
    });
}

void CNetbookTgtPage::SetEraseHandler(CEraseHandler* painter)
{
    CDevicePage::SetEraseHandler(painter);
    for (CExStatic* label : m_labels) {
        if (label)
            label->SetEraseHandler(painter);
    }
}

void CNetbookTgtPage::FillDrives()
{
    // The user's stick stays chosen while it is there, whatever else comes or goes.
    const QString chosen = m_drives->currentData().toString();
    m_drives->clear();
    for (const Drive& drive : CDriveTable::RemovableDrives()) {
        const QString name = drive.label.isEmpty() ? QDir::toNativeSeparators(drive.root) : drive.label;
        m_drives->addItem(QStringLiteral("%1: %2").arg(drive.letter, name), drive.root);
    }
    // With no stick the list keeps what it showed; the device is then unavailable.
    if (m_drives->count() > 0) {
        // findData gives -1 once the remembered root is gone, and max turns that into 0, the first
        // drive. With drives A and B and B chosen, pulling B leaves A chosen.
        m_drives->setCurrentIndex(std::max(0, m_drives->findData(chosen)));
        ListSelectedDrive();
    }
}

void CNetbookTgtPage::ListSelectedDrive()
{
    const QString root = m_drives->currentData().toString();
    if (root.isEmpty())
        return;
    // The drive's root becomes a namespace item, so the list fills from it as from any folder.
    const CNameSpaceItem place = CShellFolder::FromPath(root);
    m_list->FillFromFolder(&place.GetList());
}

void CNetbookTgtPage::FillProfiles()
{
    m_profiles->clear();
    // Profiles come from the device's current format handler; with no handler the box stays empty.
    CTargetHandler* handler = GetTargetDevice()->GetCurrentFormat();
    if (!handler)
        return;
    for (int i = 0; i < handler->GetProfileCount(); ++i)
        m_profiles->addItem(handler->GetProfile(i).m_name);
    // The box shows the profile the handler will use.
    m_profiles->setCurrentIndex(handler->GetCurrentProfileIndex());
}

void CNetbookTgtPage::OnProfileChanged(int index)
{
    CTargetHandler* handler = GetTargetDevice()->GetCurrentFormat();
    // An index outside the handler's profiles, such as -1 from an empty box, is ignored.
    if (handler && index >= 0 && index < handler->GetProfileCount())
        handler->SelectProfile(index);
}

void CNetbookTgtPage::OnFirstShow()
{
    FillDrives();
    FillProfiles();
}

void CNetbookTgtPage::OnDocumentEvent(int code, CTranscodeTask*)
{
    // Null until OnInitDialog has built the controls, so events arriving before that are ignored.
    if (!m_drives)
        return;
    switch (code) {
    case kTaskFinished:
    case kTaskAborted:
    case kFolderFilesChanged:
        ListSelectedDrive();
        break;
    case kDeviceArrived:
    case kDeviceRemoved:
        // Rebuilding the drive box also lists the chosen drive again whenever at least one drive
        // is left.
        FillDrives();
        break;
    default:
        break;
    }
}

QString CNetbookTgtPage::GetFolderPath() const
{
    if (!m_drives)
        return {};
    const QString root = m_drives->currentData().toString();
    // A stick pulled out since the box was filled is no place to write to.
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return {};
    return root;
}

} // namespace vidlume
