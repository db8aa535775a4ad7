#include "CVideoDVDSrcPage.h"

#include "devices/CVideoDVDSrcDev.h"
#include "platform/errors/ErrorReporting.h"
#include "res/CStringTable.h"
#include "ui/CExStatic.h"
#include "ui/CMediaListCtrl.h"
#include "ui/CTitlePropertiesDlg.h"

#include <QComboBox>
#include <QCursor>
#include <QMenu>

namespace vidlume {

namespace {
    constexpr int IDC_DRIVE_LABEL = 1027, IDC_DRIVES = 1026, IDC_TITLES_LABEL = 1009, IDC_LIST = 1006;
    constexpr unsigned IDB_DVD_TITLE = 342, IDR_TITLE_MENU = 349, ID_SHOW_PROPERTIES = 32787;
}

CVideoDVDSrcPage::CVideoDVDSrcPage(CBaseDevice* device) : CDevicePage(device) { }

CVideoDVDSrcDev* CVideoDVDSrcPage::GetVideoDevice() const
{
    return static_cast<CVideoDVDSrcDev*>(GetDevice());
}

void CVideoDVDSrcPage::OnInitDialog()
{
    CDevicePage::OnInitDialog();
    resize(DialogRect(0, 0, 388, 238).size());

    m_driveLabel = new CExStatic(this);
    m_driveLabel->setText(CStringTable::DialogText(107, IDC_DRIVE_LABEL));
    PlaceControl(m_driveLabel, IDC_DRIVE_LABEL, 7, 9, 73, 8);
    m_drives = new QComboBox(this);
    PlaceControl(m_drives, IDC_DRIVES, 91, 7, 290, 120);
    m_titlesLabel = new CExStatic(this);
    m_titlesLabel->setText(CStringTable::DialogText(107, IDC_TITLES_LABEL));
    PlaceControl(m_titlesLabel, IDC_TITLES_LABEL, 7, 28, 374, 8);
    m_list = new CMediaListCtrl(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->Attach();
    PlaceControl(m_list, IDC_LIST, 7, 39, 374, 192);

    AddAnchor(IDC_DRIVE_LABEL, ANCHOR_LEFT | ANCHOR_TOP);
    AddAnchor(IDC_DRIVES, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_TITLES_LABEL, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_LIST, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);

    connect(m_drives, &QComboBox::activated, this, &CVideoDVDSrcPage::OnDriveChanged);
    connect(m_list, &CMediaListCtrl::Notify, this, &CVideoDVDSrcPage::OnListNotify);
}

void CVideoDVDSrcPage::SetEraseHandler(CEraseHandler* painter)
{
    CDevicePage::SetEraseHandler(painter);
    for (CExStatic* label : { m_driveLabel, m_titlesLabel })
        if (label)
            label->SetEraseHandler(painter);
}

void CVideoDVDSrcPage::OnFirstShow()
{
    RefreshDisc();
}

void CVideoDVDSrcPage::OnDocumentEvent(int code, CTranscodeTask*)
{
    if ((code == kDeviceArrived || code == kDeviceRemoved) && m_list)
        RefreshDisc();
}

void CVideoDVDSrcPage::GetCheckedItems(QList<int>* rows, bool ask)
{
    if (m_list)
        m_list->GetCheckedItems(rows, ask);
}

void CVideoDVDSrcPage::UncheckAll()
{
    if (m_list)
        m_list->UncheckAll();
}

void CVideoDVDSrcPage::RefreshDisc()
{
    FillDriveBox();
    ReadSelectedDisc();
}

void CVideoDVDSrcPage::FillDriveBox()
{
    // The box keeps the index last shown; the device keeps the drive the user chose.
    const int remembered = m_drives->currentIndex();
    m_drives->clear();
    CVideoDVDSrcDev* device = GetVideoDevice();
    device->RefreshDrives();
    m_drives->addItems(device->GetDriveList());
    m_drives->setCurrentIndex(remembered > 0 ? remembered : 0);
}

void CVideoDVDSrcPage::ReadSelectedDisc()
{
    QString videoTsPath;
    if (!GetVideoDevice()->GetSelectedVideoTsPath(&videoTsPath)) {
        ListTitles();
        emit DiscRead();
        return;
    }
    m_reading.Start<CDvdDiscContents>(
        this, [videoTsPath] { return CVideoDVDSrcDev::ReadDiscContents(videoTsPath); },
        [this](CDvdDiscContents& contents) {
            for (const QString& problem : contents.problems)
                ShowError(problem, false);
            GetVideoDevice()->SetDiscContents(std::move(contents));
            ListTitles();
            emit DiscRead();
        });
}

void CVideoDVDSrcPage::ListTitles()
{
    QList<int> checked;
    m_list->GetCheckedItems(&checked, false);
    m_list->DeleteAllItems();
    CVideoDVDSrcDev* device = GetVideoDevice();
    for (int n = 0; n < device->GetTitleCount(); ++n) {
        CAlphaBitmap picture;
        picture.LoadFromResource(IDB_DVD_TITLE);
        m_list->AddItem(picture.GetImage(), n, CVideoDVDSrcDev::DescribeTitle(*device->GetTitle(n), n), true);
    }
    for (int row : checked)
        if (row < m_list->GetItemCount())
            m_list->SetCheck(row, true);
}

void CVideoDVDSrcPage::OnDriveChanged(int index)
{
    GetVideoDevice()->SetSelectedDriveIndex(index);
    ReadSelectedDisc();
}

void CVideoDVDSrcPage::OnListNotify(int code)
{
    if (code == MLN_CONTEXTMENU)
        ShowTitleMenu();
    else if (code == MLN_ACTIVATE)
        ShowSelectedTitleProperties();
}

void CVideoDVDSrcPage::ShowTitleMenu()
{
    QMenu menu(this);
    QAction* properties = menu.addAction(CStringTable::MenuText(IDR_TITLE_MENU, ID_SHOW_PROPERTIES));
    menu.setDefaultAction(properties);
    if (menu.exec(QCursor::pos()) == properties)
        ShowSelectedTitleProperties();
}

void CVideoDVDSrcPage::ShowSelectedTitleProperties()
{
    const QList<int> selected = m_list->GetSelectedRows();
    CTitleInfo* title = selected.isEmpty() ? nullptr : GetVideoDevice()->GetTitle(selected.front());
    if (!title)
        return;
    CTitlePropertiesDlg dialog(GetVideoDevice(), title, window());
    if (dialog.exec() == QDialog::Accepted)
        ListTitles(); // the rows show the sound and subtitles chosen
}

} // namespace vidlume
