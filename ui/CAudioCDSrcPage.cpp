/*
 * Builds and runs the audio CD source's page: the drive box, a heading or status line, the disc's
 * names line with its release box, and the track list, all anchored to follow the page's size.
 * Drives and discs are read on a worker through m_reading, and its finisher merges the result into
 * the device before FillDriveBox and FillTrackList show it. The music database lookup answers
 * later through the event loop and refills the list. Playing writes a track on a pool thread into
 * a shared temporary folder, and a cancel flag shared with that job lets a newer play or the
 * page's end drop its result.
 */
#include "CAudioCDSrcPage.h"

#include "devices/CAudioCDSrcDev.h"
#include "platform/errors/ErrorReporting.h"
#include "res/CStringTable.h"
#include "ui/CAlphaBitmap.h"
#include "ui/CExStatic.h"
#include "ui/CMediaListCtrl.h"
#include "ui/MediaFileActions.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QThreadPool>

namespace vidlume {

namespace {
    // IDD is the same value GetTemplateID returns; paired with each control id, it looks up that
    // control's text in the string table.
    constexpr int IDD = 394;
    constexpr int IDC_DRIVE_LABEL = 1027, IDC_DRIVES = 1026, IDC_HEADING = 1039, IDC_LIST = 1040;
    // Stands where the heading does when there is nothing to list.
    constexpr int IDC_STATUS = 1041;
    // The disc's names, and the releases the music database offers for it.
    constexpr int IDC_NAMES = 1042, IDC_RELEASES = 1043;
    constexpr unsigned IDB_AUDIO = 351, IDR_MEDIA_LIST_MENU = 348;

    // "Album - Artist", either alone when the other is not known.
    QString JoinNames(const QString& first, const QString& second)
    {
        // Both empty gives an empty string, which ShowNames takes as having nothing to show.
        return first.isEmpty() || second.isEmpty() ? first + second : first + QStringLiteral(" - ") + second;
    }
} // namespace

CAudioCDSrcPage::CAudioCDSrcPage(CBaseDevice* device) : CDevicePage(device), m_open(&PlayMediaFile) { }

CAudioCDSrcPage::~CAudioCDSrcPage()
{
    // A track still being written stops; its folder goes with the last of the two.
    if (m_playCancel)
        m_playCancel->store(true);
}

CAudioCDSrcDev* CAudioCDSrcPage::Device() const
{
    // dynamic_cast yields null when the page's device is of some other kind, so callers check
    // before use.
    return dynamic_cast<CAudioCDSrcDev*>(GetDevice());
}

void CAudioCDSrcPage::OnInitDialog()
{
    CDevicePage::OnInitDialog();
    // The page takes its dialog size before any control is anchored, because AddAnchor measures
    // each control against the size the page has at that moment.
    resize(DialogRect(0, 0, 388, 238).size());

    m_driveLabel = new CExStatic(this);
    m_driveLabel->setText(CStringTable::DialogText(IDD, IDC_DRIVE_LABEL));
    PlaceControl(m_driveLabel, IDC_DRIVE_LABEL, 7, 9, 60, 8);
    m_drives = new QComboBox(this);
    PlaceControl(m_drives, IDC_DRIVES, 70, 7, 311, 100);
    m_heading = new CExStatic(this);
    m_heading->setText(CStringTable::DialogText(IDD, IDC_HEADING));
    PlaceControl(m_heading, IDC_HEADING, 7, 28, 374, 8);
    // The status line shares the heading's place; ShowStatus keeps exactly one of the two visible.
    m_status = new CExStatic(this);
    m_status->hide();
    PlaceControl(m_status, IDC_STATUS, 7, 28, 374, 8);
    m_names = new CExStatic(this);
    m_names->hide();
    PlaceControl(m_names, IDC_NAMES, 7, 42, 230, 8);
    m_releases = new QComboBox(this);
    m_releases->hide();
    PlaceControl(m_releases, IDC_RELEASES, 240, 40, 141, 100);
    m_list = new CMediaListCtrl(this);
    m_list->Attach();
    PlaceControl(m_list, IDC_LIST, 7, 56, 374, 175);

    // Anchors come after every control is placed, since each is recorded as it lies now. When the
    // page grows 100 wider, the drive box, heading, status, names line and list widen by 100,
    // while the release box, lacking LEFT, keeps its width and moves 100 right. Only the list
    // grows when the page gets taller.
    AddAnchor(IDC_DRIVE_LABEL, ANCHOR_LEFT | ANCHOR_TOP);
    AddAnchor(IDC_DRIVES, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_HEADING, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_STATUS, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_NAMES, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_RELEASES, ANCHOR_TOP | ANCHOR_RIGHT);
    AddAnchor(IDC_LIST, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT | ANCHOR_BOTTOM);

    // Choosing the drive that is already chosen reads its disc again, as a new disc may be in it.
    connect(m_drives, &QComboBox::activated, this, &CAudioCDSrcPage::OnDriveChanged);
    connect(m_releases, &QComboBox::activated, this, &CAudioCDSrcPage::OnReleaseChosen);
    connect(m_list, &CMediaListCtrl::Notify, this, &CAudioCDSrcPage::OnListNotify);
    connect(m_list, &CMediaListCtrl::ItemRenamed, this, &CAudioCDSrcPage::OnTrackRenamed);
}

void CAudioCDSrcPage::SetEraseHandler(CEraseHandler* painter)
{
    CDevicePage::SetEraseHandler(painter);
    if (m_driveLabel)
        m_driveLabel->SetEraseHandler(painter);
    if (m_heading)
        m_heading->SetEraseHandler(painter);
    if (m_status)
        m_status->SetEraseHandler(painter);
    if (m_names)
        m_names->SetEraseHandler(painter);
}

void CAudioCDSrcPage::FillDriveBox()
{
    CAudioCDSrcDev* device = Device();
    if (!m_drives || !device)
        return;
    // Filling the box is no choice of the user's.
    const QSignalBlocker blocker(m_drives);
    m_drives->clear();
    for (const CAudioCDSrcDev::CDriveEntry& drive : device->GetDrives())
        m_drives->addItem(drive.text, QVariant(drive.letter));
    m_drives->setCurrentIndex(m_drives->findData(QVariant(device->GetSelectedLetter())));
}

void CAudioCDSrcPage::FillTrackList()
{
    CAudioCDSrcDev* device = Device();
    if (!m_list || !device)
        return;
    const CAudioCDSrcDev::CDiscContents& contents = device->GetDiscContents();
    const QStringList& texts = device->GetTrackTexts();
    // The disc listed again (read again, named, renamed) keeps its rows as they are, with their
    // marks, the selection and a name being typed; another disc, in this drive or another,
    // starts unmarked.
    if (contents.read && contents.identity == m_listedDisc && m_list->GetItemCount() == texts.size()) {
        for (int i = 0; i < texts.size(); ++i)
            m_list->SetItemText(i, texts[i]);
    } else {
        m_list->DeleteAllItems();
        CAlphaBitmap picture;
        for (int i = 0; i < texts.size(); ++i) {
            picture.LoadFromResource(IDB_AUDIO);
            m_list->AddItem(picture.GetImage(), i, texts[i], picture.HasAlpha());
        }
    }
    // A disc that could not be read is remembered as no disc, so the next disc read never counts
    // as the one already listed.
    m_listedDisc = contents.read ? contents.identity : QString();
    // Only music tracks get a name to start renaming from; value(i) is false past the end of the
    // audio flags.
    for (int i = 0; i < texts.size(); ++i)
        if (contents.audio.value(i))
            m_list->SetItemEditName(i, QString::fromStdString(device->GetTrackTags(i).Get("title")));
    // An empty status brings the heading back; an unread disc shows the reason it could not be
    // read instead.
    ShowStatus(contents.read ? QString() : contents.problem);
    ShowNames();
}

void CAudioCDSrcPage::ShowNames()
{
    const CAudioCDSrcDev* device = Device();
    if (!m_names || !m_releases || !device)
        return;
    const CAudioCDSrcDev::CDiscContents& contents = device->GetDiscContents();
    QString line;
    // The line prefers the disc's names, then the lookup's failure, then a note that a lookup for
    // this very disc is under way. An unread disc gets no line at all.
    if (contents.read) {
        line = JoinNames(contents.album, contents.artist);
        if (line.isEmpty() && !m_namesProblem.isEmpty())
            line = QStringLiteral("The names of the disc could not be looked up: %1").arg(m_namesProblem);
        else if (line.isEmpty() && m_lookupDisc == contents.identity)
            line = QStringLiteral("Looking the names of the disc up...");
    }
    m_names->setText(line);
    m_names->setVisible(!line.isEmpty());
    // Choosing in the box is the user's; filling it is not.
    const QSignalBlocker blocker(m_releases);
    m_releases->clear();
    // A single release leaves nothing to choose, so the box is filled only from two releases on
    // and stays hidden otherwise.
    if (contents.read && contents.releases.size() > 1) {
        for (const CMusicBrainzLookup::CRelease& release : contents.releases) {
            QString text = JoinNames(release.title, release.artist);
            if (!release.date.isEmpty())
                text += QStringLiteral(" (%1)").arg(release.date);
            m_releases->addItem(text);
        }
        m_releases->setCurrentIndex(contents.release);
    }
    m_releases->setVisible(m_releases->count() > 1);
}

QString CAudioCDSrcPage::GetNamesText() const
{
    // isHidden is used rather than isVisible, so the text still counts while the page itself is
    // not shown.
    return m_names && !m_names->isHidden() ? m_names->text() : QString();
}

void CAudioCDSrcPage::OnReleaseChosen(int index)
{
    CAudioCDSrcDev* device = Device();
    if (!device)
        return;
    // The names are taken even when they cannot be kept for the next time.
    if (QString why; !device->ChooseRelease(index, &why))
        ShowError(QStringLiteral("The release chosen for the disc cannot be kept: %1").arg(why), false);
    FillTrackList();
}

void CAudioCDSrcPage::OnTrackRenamed(int row, const QString& title)
{
    CAudioCDSrcDev* device = Device();
    if (!device)
        return;
    if (QString why; !device->RenameTrack(row, title, &why))
        ShowError(QStringLiteral("The name of track %1 cannot be kept: %2").arg(row + 1).arg(why), false);
    FillTrackList();
}

void CAudioCDSrcPage::ShowTrackMenu()
{
    // Called only from OnListNotify, which has already checked m_list; the first selected row
    // decides the menu.
    const QList<int> selected = m_list->GetSelectedRows();
    const CAudioCDSrcDev* device = Device();
    if (selected.isEmpty() || !device)
        return;
    const bool audio = device->GetDiscContents().audio.value(selected.front());
    QMenu menu(this);
    QAction* play = menu.addAction(CStringTable::MenuText(IDR_MEDIA_LIST_MENU, CMediaListCtrl::ID_PLAY));
    QAction* rename = menu.addAction(CStringTable::MenuText(IDR_MEDIA_LIST_MENU, CMediaListCtrl::ID_RENAME));
    menu.setDefaultAction(play);
    // A data track can be neither played nor renamed, so both entries are greyed.
    play->setEnabled(audio);
    rename->setEnabled(audio);
    const QString disc = m_listedDisc;
    const QAction* chosen = menu.exec(QCursor::pos());
    // The menu lets events run: the row it was opened on may stand for another disc's track now.
    if (m_listedDisc != disc)
        return;
    if (chosen == play)
        PlayTrack(selected.front());
    else if (chosen == rename)
        m_list->Rename();
}

void CAudioCDSrcPage::ShowStatus(const QString& text)
{
    if (!m_status || !m_heading)
        return;
    m_status->setText(text);
    m_status->setVisible(!text.isEmpty());
    m_heading->setVisible(text.isEmpty());
}

QString CAudioCDSrcPage::GetStatusText() const
{
    return m_status && !m_status->isHidden() ? m_status->text() : QString();
}

void CAudioCDSrcPage::ReadDrives(QChar wanted)
{
    // The worker below uses only static device functions and the letter copied in, so it reads no
    // page or device state. Only the second callable touches the page and the device.
    if (!Device())
        return;
    struct CReading {
        QList<CAudioCDSrcDev::CDriveEntry> drives;
        QChar letter;
        CAudioCDSrcDev::CDiscContents contents;
    };
    m_reading.Start<CReading>(
        this,
        [wanted] {
            CReading reading;
            reading.drives = CAudioCDSrcDev::ReadDrives();
            reading.letter = CAudioCDSrcDev::ChooseDrive(reading.drives, wanted);
            // A chosen letter such as E becomes the path E:, and with no drive found an empty path
            // is read.
            reading.contents = CAudioCDSrcDev::ReadDiscContents(reading.letter.isNull() ? QString() : QString(reading.letter) + QLatin1Char(':'));
            return reading;
        },
        [this](CReading& reading) {
            CAudioCDSrcDev* device = Device();
            if (!device)
                return;
            // The same disc read again keeps what it was named meanwhile: the database's releases
            // and the one chosen, and the titles given (newer than what the worker found kept).
            const CAudioCDSrcDev::CDiscContents& before = device->GetDiscContents();
            const bool same = reading.contents.read && before.read && reading.contents.identity == before.identity;
            // named means the same disc already has the database's releases, so no second lookup
            // is started.
            const bool named = same && !before.releases.isEmpty();
            if (same) {
                reading.contents.releases = before.releases;
                reading.contents.release = before.release;
                reading.contents.edited = before.edited;
                CAudioCDSrcDev::NameTracks(&reading.contents);
            } else {
                m_namesProblem.clear();
            }
            // The box, the device's drive and the list change together.
            device->SetDrives(reading.drives);
            device->SelectDrive(reading.letter);
            device->SetDiscContents(reading.contents);
            // The lookup starts before the list is filled, so m_lookupDisc already names this disc
            // and ShowNames can say the names are being looked up.
            if (!named)
                LookUpNames();
            FillDriveBox();
            FillTrackList();
            emit DiscRead();
        });
}

void CAudioCDSrcPage::LookUpNames()
{
    CAudioCDSrcDev* device = Device();
    // The device is not checked here: the only caller, ReadDrives's finisher, has already made
    // sure of it.
    const CAudioCDSrcDev::CDiscContents& contents = device->GetDiscContents();
    // Nothing is asked for an unread disc, for one whose CD-Text already names it, for one without
    // a disc id, or when lookups are turned off.
    if (!contents.read || contents.HasCdText() || contents.discId.isEmpty() || !CMusicBrainzLookup::IsEnabled())
        return;
    // Asked already; a newer disc's lookup replaces the one under way.
    if (m_lookupDisc == contents.identity && m_lookup)
        return;
    m_namesProblem.clear();
    m_lookupDisc = contents.identity;
    m_lookup = std::make_unique<CMusicBrainzLookup>();
    // The answer comes through the event loop.
    m_lookup->Lookup(contents.discId, [this, identity = contents.identity](const QList<CMusicBrainzLookup::CRelease>& releases, const QString& error) {
        // The pending mark is cleared whatever the answer, so the waiting note goes away even if
        // the disc has changed.
        m_lookupDisc.clear();
        CAudioCDSrcDev* device = Device();
        // An answer for a disc that is no longer held is dropped.
        if (!device || device->GetDiscContents().identity != identity)
            return;
        m_namesProblem = error;
        if (!releases.isEmpty()) {
            CAudioCDSrcDev::CDiscContents named = device->GetDiscContents();
            CAudioCDSrcDev::TakeReleases(&named, releases);
            device->SetDiscContents(named);
        }
        // The list is refilled even without releases, so the line shows the failure or drops the
        // waiting note.
        FillTrackList();
        emit NamesFound();
    });
}

void CAudioCDSrcPage::OnFirstShow()
{
    FillDriveBox();
    if (Device())
        ReadDrives(Device()->GetSelectedLetter());
}

void CAudioCDSrcPage::OnDriveChanged(int index)
{
    CAudioCDSrcDev* device = Device();
    if (!device || !m_drives)
        return;
    // The list keeps showing, and the tasks keep taking, the disc read before until this one is read.
    const QChar letter = m_drives->itemData(index).toChar();
    device->SelectDrive(letter);
    ReadDrives(letter);
}

void CAudioCDSrcPage::OnDocumentEvent(int code, CTranscodeTask*)
{
    if (code != kDeviceArrived && code != kDeviceRemoved)
        return;
    // The same letter is asked for again; when its drive has gone, ChooseDrive decides which drive
    // is read.
    if (Device())
        ReadDrives(Device()->GetSelectedLetter());
}

void CAudioCDSrcPage::PlayTrack(int position)
{
    const CAudioCDSrcDev* device = Device();
    if (!device)
        return;
    const CAudioCDSrcDev::CDiscContents& contents = device->GetDiscContents();
    if (position < 0 || position >= contents.audio.size())
        return;
    if (!contents.audio[position]) {
        ShowError(QStringLiteral("Track %1 of %2 is a data track, not music: it cannot be played.").arg(position + 1).arg(contents.drive), false);
        emit TrackPlayed({}, false);
        return;
    }
    // The folder is made once and kept for later plays; it is made again only when it is invalid.
    if (!m_playFolder || !m_playFolder->isValid())
        m_playFolder = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vidlume-cd-XXXXXX"));
    if (!m_playFolder->isValid()) {
        ShowError(QStringLiteral("Track %1 cannot be played: no temporary folder can be made (%2).").arg(position + 1).arg(m_playFolder->errorString()), false);
        emit TrackPlayed({}, false);
        return;
    }
    // One track at a time: the one played before is stopped, and its file goes.
    if (m_playCancel)
        m_playCancel->store(true);
    m_playCancel = std::make_shared<std::atomic<bool>>(false);
    for (const QString& old : QDir(m_playFolder->path()).entryList(QDir::Files))
        QFile::remove(m_playFolder->filePath(old));
    // Example: position 2, after three earlier plays, gives "Track 03 (4).wav". The count makes
    // each play's file name new, even for the same track.
    const QString path = m_playFolder->filePath(QStringLiteral("Track %1 (%2).wav").arg(position + 1, 2, 10, QLatin1Char('0')).arg(++m_played));
    // The locator is the drive text followed by the zero-based track position.
    const QString locator = contents.drive + QString::number(position);
    QPointer<CAudioCDSrcPage> page(this);
    // The job holds its own references to the folder and the cancel flag, so both outlive the page
    // while it runs.
    std::function<void()> job = [page, folder = m_playFolder, cancel = m_playCancel, locator, path, position]() mutable {
        {
            // Taking and releasing the lock waits until PlayTrack has left the lock it holds
            // across start below.
            std::lock_guard handedOver(HandOverLock());
        }
        QString error;
        const bool written = CAudioCDSrcDev::ExtractTrack(locator, path, *cancel, &error);
        // The folder's last holder is the window's thread, never this one.
        std::lock_guard handingOver(HandOverLock());
        // The answer is queued to the application object's thread. folder and cancel are moved
        // into it, so the worker keeps no reference once the answer is posted.
        QMetaObject::invokeMethod(qApp, [page, folder = std::move(folder), cancel = std::move(cancel), path, written, error, position] {
            {
                // Waits until the worker has released the lock after posting.
                std::lock_guard handedOver(HandOverLock());
            }
            // A destroyed page, or a flag set by a newer play or by the page's end, drops the
            // result without a message.
            if (!page || cancel->load())
                return;
            // Without an opener the file counts as not opened.
            const bool opened = written && page->m_open && page->m_open(path);
            if (!written)
                ShowError(QStringLiteral("Track %1 cannot be played: %2").arg(position + 1).arg(error), false);
            else if (!opened)
                ShowError(QStringLiteral("Track %1 cannot be played: no player could be started for %2.").arg(position + 1).arg(path), false);
            emit page->TrackPlayed(path, opened);
        });
    };
    // The lock is held while the job is handed to the pool and is released when PlayTrack returns.
    std::lock_guard handingOver(HandOverLock());
    QThreadPool::globalInstance()->start(std::move(job));
}

void CAudioCDSrcPage::OnListNotify(int code)
{
    if (!m_list)
        return;
    if (code == MLN_CONTEXTMENU) {
        ShowTrackMenu();
        return;
    }
    if (code != MLN_ACTIVATE)
        return;
    const QList<int> selected = m_list->GetSelectedRows();
    if (!selected.isEmpty())
        PlayTrack(selected.front());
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
