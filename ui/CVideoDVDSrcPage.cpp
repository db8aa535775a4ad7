/*
 * Shows the drives of the video DVD device and the titles of the disc in the chosen drive, and
 * opens the properties dialog for a title. RefreshDisc asks the device for its drives and fills
 * the box, then reads the selected drive's disc through m_reading. The callback given to m_reading
 * hands the contents to the device, lists the titles again, updates the status line and emits
 * DiscRead. While a properties dialog is open, m_editing holds back both drive events and finished
 * readings by setting m_refreshPending. ShowSelectedTitleProperties then reads the disc again once
 * the dialog has closed, so the device's titles do not change under an open dialog.
 */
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
#include <QScopeGuard>

namespace vidlume {

namespace {
    constexpr int IDC_DRIVE_LABEL = 1027, IDC_DRIVES = 1026, IDC_TITLES_LABEL = 1009, IDC_LIST = 1006, IDC_STATUS = 1010;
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
    PlaceControl(m_list, IDC_LIST, 7, 39, 374, 180);
    // What the drive holds when it is no video DVD, or what could not be read of it.
    m_status = new CExStatic(this);
    PlaceControl(m_status, IDC_STATUS, 7, 223, 374, 8);

    AddAnchor(IDC_DRIVE_LABEL, ANCHOR_LEFT | ANCHOR_TOP);
    AddAnchor(IDC_DRIVES, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_TITLES_LABEL, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_LIST, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);
    AddAnchor(IDC_STATUS, ANCHOR_LEFT | ANCHOR_BOTTOM | ANCHOR_RIGHT);

    connect(m_drives, &QComboBox::activated, this, &CVideoDVDSrcPage::OnDriveChanged);
    connect(m_list, &CMediaListCtrl::Notify, this, &CVideoDVDSrcPage::OnListNotify);
}

void CVideoDVDSrcPage::SetEraseHandler(CEraseHandler* painter)
{
    CDevicePage::SetEraseHandler(painter);
    // The labels are null until OnInitDialog has run, so a handler set earlier reaches only the
    // page itself.
    for (CExStatic* label : { m_driveLabel, m_titlesLabel, m_status })
        if (label)
            label->SetEraseHandler(painter);
}

void CVideoDVDSrcPage::OnFirstShow()
{
    RefreshDisc();
}

void CVideoDVDSrcPage::OnDocumentEvent(int code, CTranscodeTask*)
{
    // Only drive arrivals and removals matter, and none of them before OnInitDialog has made the
    // list.
    if ((code != kDeviceArrived && code != kDeviceRemoved) || !m_list)
        return;
    // The title dialog edits a title of the list: the disc is read again once it is closed.
    if (m_editing) {
        m_refreshPending = true;
        return;
    }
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
    // The device keeps the drive the user chose by its letter; the box shows that one.
    CVideoDVDSrcDev* device = GetVideoDevice();
    device->RefreshDrives();
    m_drives->clear();
    m_drives->addItems(device->GetDriveList());
    // An empty drive list gives index -1, which leaves the box with no current item.
    m_drives->setCurrentIndex(device->GetDriveList().isEmpty() ? -1 : device->GetSelectedDriveIndex());
}

void CVideoDVDSrcPage::ReadSelectedDisc()
{
    QString videoTsPath;
    // Without a VIDEO_TS path for the selected drive nothing is read: the list is emptied and the
    // status updated, and DiscRead is still emitted so that a caller waiting for a reading sees it
    // end.
    if (!GetVideoDevice()->GetSelectedVideoTsPath(&videoTsPath)) {
        ListTitles(false);
        ShowStatus();
        emit DiscRead();
        return;
    }
    // The path is captured by value rather than read through this, since the first lambda runs
    // away from the window's thread. The second lambda receives the contents that the first
    // returns.
    m_reading.Start<CDvdDiscContents>(
        this, [videoTsPath] { return CVideoDVDSrcDev::ReadDiscContents(videoTsPath); },
        [this](CDvdDiscContents& contents) {
            if (m_editing) {
                // Taken over after the dialog, read anew: the dialog's title stays as it is.
                m_refreshPending = true;
                return;
            }
            // SetDiscContents reports whether the new contents are the disc listed before, and the
            // row marks are kept only in that case.
            const bool sameDisc = GetVideoDevice()->SetDiscContents(std::move(contents));
            ListTitles(sameDisc);
            ShowStatus();
            emit DiscRead();
        });
}

void CVideoDVDSrcPage::ShowStatus()
{
    CVideoDVDSrcDev* device = GetVideoDevice();
    const QString drive = device->GetSelectedDrive();
    const QStringList& problems = device->GetReadProblems();
    QString text;
    // The "no video DVD" text needs a drive, no titles and a non-empty VIDEO_TS path. Otherwise
    // the first read problem is shown. The tooltip lists every problem, one per line.
    if (!drive.isEmpty() && device->GetTitleCount() == 0 && !device->GetVideoTsPath().isEmpty())
        text = QStringLiteral("%1 holds no video DVD.").arg(drive);
    else if (!problems.isEmpty())
        text = QStringLiteral("Part of the disc in %1 could not be read: %2").arg(drive, problems.front());
    m_status->setText(text);
    m_status->setToolTip(problems.join(QLatin1Char('\n')));
}

QString CVideoDVDSrcPage::GetStatusText() const
{
    return m_status ? m_status->text() : QString();
}

void CVideoDVDSrcPage::ListTitles(bool keepMarks)
{
    // Marks are saved by row number before the rows are deleted. With keepMarks, a title checked
    // at row 2 is checked again at row 2, and saved rows past the new row count are dropped.
    QList<int> checked;
    if (keepMarks)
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
    CVideoDVDSrcDev* device = GetVideoDevice();
    // Only the first selected row counts; with nothing selected, row -1 is asked for. A null title
    // ends the call without a dialog.
    const int row = selected.isEmpty() ? -1 : selected.front();
    const CTitleInfo* title = device->GetTitle(row);
    if (!title)
        return;
    // The dialog edits a copy; the device's titles are not read anew while it is open, and the
    // choices go back only into the very title it was opened for.
    CTitleInfo edited = *title;
    int result = QDialog::Rejected;
    {
        m_editing = true;
        // The guard clears m_editing when the block ends, even if exec throws, and the dialog is
        // destroyed there too, before any choice is copied back.
        const auto done = qScopeGuard([this] { m_editing = false; });
        CTitlePropertiesDlg dialog(device, &edited, window());
        result = dialog.exec();
    }
    if (result == QDialog::Accepted) {
        // The title is fetched again by row and compared by VOB pattern and sector ranges. If that
        // row now holds a different title, the edited choices are dropped rather than written into
        // it.
        CTitleInfo* same = device->GetTitle(row);
        if (same && same->m_vobPattern == edited.m_vobPattern && same->m_sectorRanges == edited.m_sectorRanges) {
            same->m_audioStream = edited.m_audioStream;
            same->m_subtitleStream = edited.m_subtitleStream;
            same->m_startPosition = edited.m_startPosition;
            same->m_stopPosition = edited.m_stopPosition;
            ListTitles(true); // the rows show the sound, subtitles and part chosen
        }
    }
    // A drive event or a finished reading that came while the dialog was open is handled now,
    // after the choices have been stored.
    if (m_refreshPending) {
        m_refreshPending = false;
        RefreshDisc();
    }
}

} // namespace vidlume
