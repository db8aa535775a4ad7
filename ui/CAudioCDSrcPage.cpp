#include "CAudioCDSrcPage.h"

#include "devices/CAudioCDSrcDev.h"
#include "platform/drives/CDriveTable.h"
#include "platform/shell/CShell.h"
#include "res/CStringTable.h"
#include "ui/CAlphaBitmap.h"
#include "ui/CExStatic.h"
#include "ui/CMediaListCtrl.h"

#include <QComboBox>
#include <QFileInfo>
#include <QSignalBlocker>

namespace vidlume {

namespace {
    constexpr int IDD = 394;
    constexpr int IDC_DRIVE_LABEL = 1027, IDC_DRIVES = 1026, IDC_HEADING = 1039, IDC_LIST = 1040;
    constexpr unsigned IDB_AUDIO = 351;
} // namespace

CAudioCDSrcPage::CAudioCDSrcPage(CBaseDevice* device) : CDevicePage(device), m_open(&CShell::OpenDocument) { }

CAudioCDSrcDev* CAudioCDSrcPage::Device() const
{
    return dynamic_cast<CAudioCDSrcDev*>(GetDevice());
}

void CAudioCDSrcPage::OnInitDialog()
{
    CDevicePage::OnInitDialog();
    resize(DialogRect(0, 0, 388, 238).size());

    m_driveLabel = new CExStatic(this);
    m_driveLabel->setText(CStringTable::DialogText(IDD, IDC_DRIVE_LABEL));
    PlaceControl(m_driveLabel, IDC_DRIVE_LABEL, 7, 9, 60, 8);
    m_drives = new QComboBox(this);
    PlaceControl(m_drives, IDC_DRIVES, 70, 7, 311, 100);
    m_heading = new CExStatic(this);
    m_heading->setText(CStringTable::DialogText(IDD, IDC_HEADING));
    PlaceControl(m_heading, IDC_HEADING, 7, 28, 374, 8);
    m_list = new CMediaListCtrl(this);
    m_list->Attach();
    PlaceControl(m_list, IDC_LIST, 7, 40, 374, 191);

    AddAnchor(IDC_DRIVE_LABEL, ANCHOR_LEFT | ANCHOR_TOP);
    AddAnchor(IDC_DRIVES, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_HEADING, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_LIST, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);

    // Choosing the drive that is already chosen reads its disc again, as a new disc may be in it.
    connect(m_drives, &QComboBox::activated, this, &CAudioCDSrcPage::OnDriveChanged);
    connect(m_list, &CMediaListCtrl::Notify, this, &CAudioCDSrcPage::OnListNotify);
}

void CAudioCDSrcPage::SetEraseHandler(CEraseHandler* painter)
{
    CDevicePage::SetEraseHandler(painter);
    if (m_driveLabel)
        m_driveLabel->SetEraseHandler(painter);
    if (m_heading)
        m_heading->SetEraseHandler(painter);
}

void CAudioCDSrcPage::FillDriveBox()
{
    CAudioCDSrcDev* device = Device();
    if (!m_drives || !device)
        return;
    // Filling the box is no choice of the user's: the device's drive stays as it is.
    const QSignalBlocker blocker(m_drives);
    const int selected = m_drives->currentIndex();
    m_drives->clear();
    device->EnumerateDrives();
    m_drives->addItems(device->GetDriveList());
    m_drives->setCurrentIndex(selected > 0 && selected < m_drives->count() ? selected : 0);
}

void CAudioCDSrcPage::FillTrackList()
{
    CAudioCDSrcDev* device = Device();
    if (!m_list || !device)
        return;
    QList<int> marked;
    m_list->GetCheckedItems(&marked, false);
    m_list->DeleteAllItems();
    CAlphaBitmap picture;
    const QStringList& texts = device->GetTrackTexts();
    for (int i = 0; i < texts.size(); ++i) {
        picture.LoadFromResource(IDB_AUDIO);
        m_list->AddItem(picture.GetImage(), i, texts[i], picture.HasAlpha());
    }
    for (int row : marked)
        if (row < m_list->GetItemCount())
            m_list->SetCheck(row, true);
}

void CAudioCDSrcPage::ReadSelectedDisc()
{
    if (!Device())
        return;
    const QString drive = Device()->GetSelectedDrive();
    m_reading.Start<CAudioCDSrcDev::CDiscContents>(
        this, [drive] { return CAudioCDSrcDev::ReadDiscContents(drive); },
        [this](CAudioCDSrcDev::CDiscContents& contents) {
            if (!Device())
                return;
            Device()->SetDiscContents(contents);
            FillTrackList();
            emit DiscRead();
        });
}

void CAudioCDSrcPage::OnFirstShow()
{
    FillDriveBox();
    ReadSelectedDisc();
}

void CAudioCDSrcPage::OnDriveChanged(int index)
{
    CAudioCDSrcDev* device = Device();
    if (!device)
        return;
    device->SetSelectedDrive(index);
    ReadSelectedDisc();
}

void CAudioCDSrcPage::OnDocumentEvent(int code, CTranscodeTask*)
{
    if (code != kDeviceArrived && code != kDeviceRemoved)
        return;
    FillDriveBox();
    ReadSelectedDisc();
}

QString CAudioCDSrcPage::GetTrackAddress(int position) const
{
    const CAudioCDSrcDev* device = Device();
    const QString drive = device ? device->GetSelectedDrive() : QString();
    if (drive.isEmpty() || position < 0)
        return {};
    const std::optional<Drive> entry = CDriveTable::FindByLetter(drive[0]);
    if (!entry)
        return {};
    if (QFileInfo(entry->device).isFile())
        return entry->device;
    return QStringLiteral("cdda://%1/Track %2.wav").arg(QFileInfo(entry->device).fileName()).arg(position + 1);
}

void CAudioCDSrcPage::OnListNotify(int code)
{
    if (code != MLN_ACTIVATE || !m_list)
        return;
    const QList<int> selected = m_list->GetSelectedRows();
    if (selected.isEmpty())
        return;
    // Whether a player could be started is not looked at: nothing more to do either way.
    const QString address = GetTrackAddress(selected.front());
    if (!address.isEmpty() && m_open)
        m_open(address);
}

void CAudioCDSrcPage::GetCheckedItems(QList<int>* rows, bool ask)
{
    if (m_list)
        m_list->GetCheckedItems(rows, ask);
}

void CAudioCDSrcPage::UncheckAll()
{
    if (m_list)
        m_list->UncheckAll();
}

} // namespace vidlume
