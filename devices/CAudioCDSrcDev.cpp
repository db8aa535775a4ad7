/*
 * Offers the audio CDs in the machine's optical drives as a conversion source. Drives are listed
 * and one is selected; reading it fills a CDiscContents of lists indexed by track position, kept
 * in m_contents. The track names in those lists come from CD-Text, from a music-database release
 * or from the user's edits, which are saved per disc key in CDiscNames and renamed together by
 * NameTracks. Tasks refer to tracks by locators such as "E:3". ExtractTrack rips a track to a Wave
 * file in a graph of its own, while AddAudioSource adds the same CD source to a transcode task's
 * graph.
 */
#include "CAudioCDSrcDev.h"

#include "conversion/CTranscodeTask.h"
#include "conversion/GraphSteps.h"
#include "devices/CDiscNames.h"
#include "devices/CTargetDevice.h"
#include "devices/DeviceGraph.h"
#include "devices/IDevicePage.h"
#include "platform/com/CClassRegistry.h"
#include "platform/drives/CDriveTable.h"
#include "platform/drives/COpticalDisc.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/files/FileNames.h"
#include "platform/graph/CDAudioInterfaces.h"
#include "res/CStringTable.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>

namespace vidlume {

namespace {
    constexpr unsigned IDS_AUDIO_CD = 229, IDS_NO_DISC = 221, IDS_TRACK_TEXT = 299, IDS_TRACK_NAME = 301;

    // A locator "E:3": the drive's two characters and the track's zero-based position.
    bool ParseLocator(const QString& locator, QString* drive, int* position)
    {
        // Anything shorter than letter, colon and one more character, such as "E:" alone, is
        // refused.
        if (locator.size() < 3 || !locator[0].isLetter() || locator[1] != QLatin1Char(':'))
            return false;
        bool ok = false;
        const int value = locator.mid(2).toInt(&ok);
        // The digit test at index 2 refuses signs such as "E:+3" that toInt accepts, and the
        // 0xFFFF bound keeps the position within the 16-bit track number SetTrack takes; "e:03"
        // gives drive "E:" and position 3.
        if (!ok || value < 0 || value > 0xFFFF || !locator[2].isDigit())
            return false;
        *drive = locator.left(2).toUpper();
        *position = value;
        return true;
    }

    // CD-Text, made fit to stand in one line of the list: no control character.
    QString OneLine(const QString& text)
    {
        QString line = text;
        // Tabs, line breaks and other control characters become blanks; simplified then trims the
        // ends and folds each run of blanks into one, so "Side\tA\n" gives "Side A".
        for (QChar& c : line)
            if (c.category() == QChar::Other_Control)
                c = QLatin1Char(' ');
        return line.simplified();
    }

    QString TrackDrive(const QString& locator)
    {
        // Uppercased as ParseLocator does, so locators typed in either case name the same drive.
        return locator.left(2).toUpper();
    }
} // namespace

CAudioCDSrcDev::CAudioCDSrcDev(IDeviceDocument* document) : CSourceDevice(document)
{
    SetIdentity(IDS_AUDIO_CD, DEVICE_AudioCDSource, kSourceDevice, 352);
    m_page = CreateDevicePage(this);
}

CAudioCDSrcDev::~CAudioCDSrcDev()
{
    // Releases the tray lock in case GetSelectedDuration's drive is still open.
    m_drive.CloseDrive();
}

QList<CAudioCDSrcDev::CDriveEntry> CAudioCDSrcDev::ReadDrives()
{
    QList<CDriveEntry> drives;
    for (const Drive& drive : CDriveTable::OpticalDrives()) {
        CDriveEntry entry { drive.letter, {}, false };
        // The disc is opened only to look at its tracks and title, without a tray lock, and is
        // closed when disc goes out of scope at the end of each pass.
        std::unique_ptr<COpticalDisc> disc = COpticalDisc::OpenDrive(drive.letter);
        // No disc or an unreadable one gives no tracks, so the entry counts as holding no audio.
        const QList<CDiscTrack> tracks = disc ? disc->Tracks() : QList<CDiscTrack>();
        entry.audio = std::any_of(tracks.cbegin(), tracks.cend(), [](const CDiscTrack& track) { return track.audio; });
        // An audio CD has no file system to carry a label: its CD-Text album title, or "Audio CD".
        QString name = drive.label;
        // entry.audio implies tracks were read, so disc is non-null in this branch.
        if (name.isEmpty() && entry.audio)
            name = disc->Title().isEmpty() ? CStringTable::Text(IDS_AUDIO_CD) : OneLine(disc->Title());
        else if (name.isEmpty() && !tracks.isEmpty())
            name = QStringLiteral("data disc");
        // A named disc shows as "E: (Blue)"; with no label and no tracks the no-disc string is
        // formatted with the letter.
        entry.text = name.isEmpty() ? CStringTable::Format(IDS_NO_DISC, char(drive.letter.toLatin1())) : QStringLiteral("%1: (%2)").arg(drive.letter, name);
        drives << entry;
    }
    return drives;
}

QChar CAudioCDSrcDev::ChooseDrive(const QList<CDriveEntry>& drives, QChar wanted)
{
    // Preference order: the wanted letter if it is listed, then the first drive holding audio,
    // then the first drive, and a null QChar when the list is empty.
    for (const CDriveEntry& drive : drives)
        if (drive.letter == wanted.toUpper())
            return drive.letter;
    for (const CDriveEntry& drive : drives)
        if (drive.audio)
            return drive.letter;
    return drives.isEmpty() ? QChar() : drives.front().letter;
}

void CAudioCDSrcDev::EnumerateDrives()
{
    SetDrives(ReadDrives());
}

QStringList CAudioCDSrcDev::GetDriveList() const
{
    QStringList texts;
    for (const CDriveEntry& drive : m_drives)
        texts << drive.text;
    return texts;
}

void CAudioCDSrcDev::GetSelectedDrive(QString* drive) const
{
    // The selection counts only while its letter is in the current list, so after a rescan that
    // lost the drive the result is empty rather than a stale "E:".
    const bool listed = !m_selected.isNull() && std::any_of(m_drives.cbegin(), m_drives.cend(), [this](const CDriveEntry& entry) { return entry.letter == m_selected; });
    *drive = listed ? QString(m_selected) + QLatin1Char(':') : QString();
}

QString CAudioCDSrcDev::GetSelectedDrive() const
{
    QString drive;
    GetSelectedDrive(&drive);
    return drive;
}

bool CAudioCDSrcDev::ReadDisc()
{
    const CDiscContents contents = ReadDiscContents(GetSelectedDrive());
    SetDiscContents(contents);
    // contents.read is set only at the very end of a read that found music.
    return contents.read;
}

CAudioCDSrcDev::CDiscContents CAudioCDSrcDev::ReadDiscContents(const QString& drive)
{
    CDiscContents contents;
    contents.drive = drive;
    // A drive object separate from m_drive; its explicit CloseDrive below unlocks the tray before
    // saved titles are read, and its destructor closes it on the early returns.
    CAudioCDDrive disc;
    if (drive.isEmpty())
        return contents;
    // drive is "E:"; only its letter goes to OpenDrive.
    if (!disc.OpenDrive(drive[0])) {
        contents.problem = QStringLiteral("%1 holds no audio CD: %2").arg(drive, disc.GetError());
        return contents;
    }
    bool music = false;
    contents.cdAlbum = OneLine(disc.GetDiscTitle());
    contents.cdArtist = OneLine(disc.GetDiscArtist());
    const std::optional<Drive> entry = CDriveTable::FindByLetter(drive[0]);
    // identity is the device name (or the drive text when the drive table lacks the letter), a
    // bar, the raw CD-Text title, then one "|start+length" per track appended after the loop, as
    // in "...|0+16000|16000+12000".
    contents.identity = (entry ? entry->device : drive) + QLatin1Char('|') + disc.GetDiscTitle();
    QString toc;
    // Every track, data ones included, adds one entry to each of audio, tags, names, texts,
    // cdTitles and cdArtists, so all these lists share the track position as index.
    for (int p = 0; p < disc.GetTrackCount(); ++p) {
        toc += QStringLiteral("|%1+%2").arg(disc.GetTrackStart(p)).arg(disc.GetTrackLength(p));
        const bool audio = disc.IsAudioTrack(p);
        music = music || audio;
        contents.audio << audio;
        CMediaTags tags;
        // The track tag reads position over count, e.g. "2/12".
        tags.Set("track", QStringLiteral("%1/%2").arg(p + 1).arg(disc.GetTrackCount()).toStdString());
        contents.tags << tags;
        contents.names << QString();
        if (!audio) {
            contents.texts << QStringLiteral("Track %1\nData track: not converted").arg(p + 1);
            contents.cdTitles << QString();
            contents.cdArtists << QString();
            continue;
        }
        // Frames to whole seconds, truncating: 16000 frames give 213 s, shown as 3 minutes 33
        // seconds.
        const int seconds = disc.GetTrackLength(p) / 75;
        contents.texts << CStringTable::Format(IDS_TRACK_TEXT, p + 1, seconds / 60, seconds % 60);
        contents.cdTitles << OneLine(disc.GetTrackTitle(p));
        contents.cdArtists << OneLine(disc.GetTrackArtist(p));
    }
    contents.identity += toc;
    // The music database counts the first session's audio tracks, up to their lead-out.
    QList<int> starts;
    int leadOut = 0;
    // The loop stops at the first data track. Example: starts 0 and 16000 with a second length of
    // 12000 give starts 150 and 16150 and a lead-out of 28150.
    for (int p = 0; p < disc.GetTrackCount() && disc.IsAudioTrack(p); ++p) {
        starts << disc.GetTrackStart(p) + 150;
        leadOut = disc.GetTrackStart(p) + disc.GetTrackLength(p) + 150;
    }
    if (!starts.isEmpty())
        contents.discId = CMusicBrainzLookup::DiscIdFromToc(1, int(starts.size()), starts, leadOut);
    // A table libdiscid refuses still tells the disc from others.
    contents.key = !contents.discId.isEmpty()
        ? contents.discId
        : QStringLiteral("toc-") + QString::fromLatin1(QCryptographicHash::hash(toc.toUtf8(), QCryptographicHash::Sha1).toHex());
    disc.CloseDrive();
    // For a disc without music only drive, identity and problem survive, and read stays false.
    if (!music) {
        // A data disc, a video DVD: nothing of it is for this page.
        const QString identity = contents.identity;
        contents = CDiscContents();
        contents.drive = drive;
        contents.identity = identity;
        contents.problem = QStringLiteral("%1 holds no audio CD").arg(drive);
        return contents;
    }
    // The saved titles are found by key, which needs the whole table read first.
    TakeKeptTitles(&contents);
    contents.read = true;
    return contents;
}

QString CAudioCDSrcDev::MakeFileName(const QString& text)
{
    QString name;
    // Control characters and the nine characters Windows forbids in names become '_', so "A/B: C."
    // ends as "A_B_ C".
    for (const QChar c : text)
        name += c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c) ? QLatin1Char('_') : c;
    // Windows file systems (a stick, a netbook) drop trailing dots and blanks; a leading dot hides.
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char(' ')))
        name.remove(0, 1);
    return name;
}

bool CAudioCDSrcDev::CDiscContents::HasCdText() const
{
    // Track titles or the album title count as CD-Text; artists alone do not, which lets
    // LookUpNames still query the database for such a disc.
    return std::any_of(cdTitles.cbegin(), cdTitles.cend(), [](const QString& title) { return !title.isEmpty(); }) || !cdAlbum.isEmpty();
}

QString CAudioCDSrcDev::CDiscContents::OwnTitle(int position) const
{
    // A valid chosen release wins; otherwise CD-Text, with value() giving empty text for a
    // position past the list.
    if (release >= 0 && release < releases.size())
        return OneLine(releases[release].titles.value(position));
    return cdTitles.value(position);
}

void CAudioCDSrcDev::ApplyRelease(CDiscContents* contents, int index)
{
    // An index outside the offered releases leaves the contents unchanged.
    if (index < 0 || index >= contents->releases.size())
        return;
    contents->release = index;
    NameTracks(contents);
}

void CAudioCDSrcDev::NameTracks(CDiscContents* contents)
{
    // A release of -1 or out of range gives null here, and the CD-Text names are used.
    const CMusicBrainzLookup::CRelease* release =
        contents->release >= 0 && contents->release < contents->releases.size() ? &contents->releases[contents->release] : nullptr;
    contents->album = release ? OneLine(release->title) : contents->cdAlbum;
    contents->artist = release ? OneLine(release->artist) : contents->cdArtist;
    for (int p = 0; p < contents->texts.size(); ++p) {
        // Data tracks keep their fixed text and an empty file name.
        if (!contents->audio.value(p))
            continue;
        QString title = contents->OwnTitle(p);
        const QString artist = release ? OneLine(release->artists.value(p)) : contents->cdArtists.value(p);
        // A user's edited title overrides both the release and CD-Text.
        if (const auto edited = contents->edited.constFind(p); edited != contents->edited.cend())
            title = *edited;
        CMediaTags& tags = contents->tags[p];
        tags.Set("album", contents->album.toStdString());
        tags.Set("album_artist", contents->artist.toStdString());
        // Without a release the date tag is set empty.
        tags.Set("date", release ? release->date.toStdString() : std::string());
        tags.Set("title", title.toStdString());
        tags.Set("artist", artist.toStdString());
        // The first line is the name the converted file will take.
        QString& text = contents->texts[p];
        // Only the first line is replaced; the rest from the first '\n' on is kept.
        const QString rest = text.mid(text.indexOf(QLatin1Char('\n')));
        // Title "Blue" by "Ann" gives "Ann - Blue"; a title without an artist stands alone; no
        // title gives "Track 2" and an empty file name, so GetTrackName falls back to the numbered
        // name.
        const QString name = title.isEmpty() ? QString() : artist.isEmpty() ? title : artist + QStringLiteral(" - ") + title;
        text = (name.isEmpty() ? QStringLiteral("Track %1").arg(p + 1) : name) + rest;
        contents->names[p] = MakeFileName(name);
    }
}

void CAudioCDSrcDev::TakeKeptTitles(CDiscContents* contents)
{
    const CDiscNames::CChoice kept = CDiscNames::Read(contents->key);
    // edited is rebuilt from storage, dropping entries for data tracks and titles that are blank
    // once made one-line.
    contents->edited.clear();
    for (auto it = kept.titles.cbegin(); it != kept.titles.cend(); ++it)
        if (contents->audio.value(it.key()) && !OneLine(it.value()).isEmpty())
            contents->edited.insert(it.key(), OneLine(it.value()));
    NameTracks(contents);
}

void CAudioCDSrcDev::TakeReleases(CDiscContents* contents, const QList<CMusicBrainzLookup::CRelease>& releases)
{
    // The saved release is consulted only when there is a choice of more than one.
    const QString kept = releases.size() > 1 ? CDiscNames::Read(contents->key).release : QString();
    contents->releases = releases;
    contents->release = releases.isEmpty() ? -1 : 0;
    // A saved id found among the releases replaces the default of the first; an unknown id keeps
    // it.
    for (int i = 0; i < releases.size(); ++i)
        if (!kept.isEmpty() && releases[i].id == kept)
            contents->release = i;
    NameTracks(contents);
}

bool CAudioCDSrcDev::ChooseRelease(int index, QString* error)
{
    if (!m_contents.read || index < 0 || index >= m_contents.releases.size()) {
        *error = QStringLiteral("the music database offers no such release for the disc");
        return false;
    }
    ApplyRelease(&m_contents, index);
    // Read, change, write: the saved titles stay as they were. The in-memory choice stays even
    // when Write fails.
    CDiscNames::CChoice kept = CDiscNames::Read(m_contents.key);
    kept.release = m_contents.releases[index].id;
    return CDiscNames::Write(m_contents.key, kept, error);
}

bool CAudioCDSrcDev::RenameTrack(int position, const QString& title, QString* error)
{
    if (!m_contents.read || !m_contents.audio.value(position)) {
        *error = QStringLiteral("track %1 is no music track of the disc read").arg(position + 1);
        return false;
    }
    const QString line = OneLine(title);
    // Clearing the title or typing the track's own title removes the override, so the track
    // follows later release changes.
    if (line.isEmpty() || line == m_contents.OwnTitle(position))
        m_contents.edited.remove(position);
    else
        m_contents.edited.insert(position, line);
    NameTracks(&m_contents);
    CDiscNames::CChoice kept = CDiscNames::Read(m_contents.key);
    kept.titles = m_contents.edited;
    return CDiscNames::Write(m_contents.key, kept, error);
}

bool CAudioCDSrcDev::LookUpNames(QString* error)
{
    // Each of these skipped cases counts as success.
    if (!m_contents.read || m_contents.HasCdText() || m_contents.discId.isEmpty() || !CMusicBrainzLookup::IsEnabled())
        return true;
    CMusicBrainzLookup lookup;
    QList<CMusicBrainzLookup::CRelease> releases;
    // Failure is judged by error text after the call, so error must come in empty.
    lookup.LookupAndWait(m_contents.discId, &releases, error);
    if (!error->isEmpty())
        return false;
    // An empty result sets the release to -1, bringing back the CD-Text names.
    TakeReleases(&m_contents, releases);
    return true;
}

CMediaTags CAudioCDSrcDev::GetTrackTags(int position) const
{
    // A position outside the read disc gives empty tags.
    return position >= 0 && position < m_contents.tags.size() ? m_contents.tags[position] : CMediaTags();
}

QString CAudioCDSrcDev::GetTrackName(int position) const
{
    if (position >= 0 && position < m_contents.names.size() && !m_contents.names[position].isEmpty())
        return m_contents.names[position];
    return CStringTable::Format(IDS_TRACK_NAME, position + 1);
}

double CAudioCDSrcDev::GetSelectedDuration()
{
    const QString drive = GetSelectedDrive();
    // Opens m_drive, locking the tray, only while the lengths are read; a failed open gives 0.
    if (drive.isEmpty() || !m_drive.OpenDrive(drive[0]))
        return 0;
    double total = 0;
    for (int p = 0; p < m_drive.GetTrackCount(); ++p)
        total += m_drive.GetTrackLength(p) / 75;
    m_drive.CloseDrive();
    return total;
}

bool CAudioCDSrcDev::CreateTasks(QList<CTranscodeTask*>* tasks, CTargetDevice* target, const QStringList* paths)
{
    QList<int> positions;
    QStringList locators;
    if (paths) {
        for (const QString& locator : *paths) {
            QString drive;
            int position = 0;
            // Locators that do not parse are dropped without notice.
            if (ParseLocator(locator, &drive, &position)) {
                positions << position;
                // The rebuilt locator is normalized, so "e:03" becomes "E:3".
                locators << drive + QString::number(position);
            }
        }
    } else if (m_page) {
        m_page->GetCheckedItems(&positions, true);
        // The marks are rows of the disc that was read, wherever the selection has gone since.
        for (int p : positions)
            locators << m_contents.drive + QString::number(p);
    }
    for (int i = 0; i < positions.size(); ++i) {
        const int p = positions[i];
        // A track is known when its locator's drive is the one read and its position is within
        // that disc's list; an unknown track still gets a task, under the numbered name and
        // without tags.
        const bool known = TrackDrive(locators[i]) == m_contents.drive && p < m_contents.audio.size();
        if (known && !m_contents.audio[p]) {
            ShowError(QStringLiteral("Track %1 of %2 is a data track, not music: it is not converted.").arg(p + 1).arg(m_contents.drive), false);
            continue;
        }
        auto* task = new CTranscodeTask(this, target, known ? GetTrackName(p) : CStringTable::Format(IDS_TRACK_NAME, p + 1), locators[i], true);
        if (known)
            task->SetTags(GetTrackTags(p));
        tasks->append(task);
    }
    // The result is true even when every track was skipped.
    return true;
}

bool CAudioCDSrcDev::GetCommandLineItems(const QString& drive, const QStringList& arguments, bool describe, QList<CSourceItem>* items, QString* error)
{
    if (!arguments.isEmpty()) {
        *error = QStringLiteral("\"%1\" takes no files; name its drive with -drive and its tracks with -items").arg(GetName());
        return false;
    }
    EnumerateDrives();
    if (!drive.isEmpty()) {
        const QChar wanted = drive[0].toUpper();
        const bool listed = std::any_of(m_drives.cbegin(), m_drives.cend(), [wanted](const CDriveEntry& entry) { return entry.letter == wanted; });
        // "E" or "E:" in either case are accepted; longer text such as "E:\" or a letter not in
        // the list is refused.
        if (drive.size() > 2 || (drive.size() == 2 && drive[1] != QLatin1Char(':')) || !listed) {
            *error = QStringLiteral("%1 is no CD drive; the CD drives are: %2").arg(drive, m_drives.isEmpty() ? QStringLiteral("none") : GetDriveList().join(QStringLiteral(", ")));
            return false;
        }
        SelectDrive(wanted);
    } else {
        // The current selection is kept when still listed, otherwise ChooseDrive's fallback
        // applies.
        SelectDrive(ChooseDrive(m_drives, m_selected));
    }
    if (GetSelectedDrive().isEmpty()) {
        *error = QStringLiteral("there is no CD drive");
        return false;
    }
    if (!ReadDisc()) {
        *error = m_contents.problem.isEmpty() ? QStringLiteral("the disc in %1 cannot be read").arg(GetSelectedDrive()) : m_contents.problem;
        return false;
    }
    // Without the names the disc is converted all the same, under the tracks' numbers.
    if (QString why; !LookUpNames(&why))
        ShowError(QStringLiteral("The names of the disc in %1 could not be looked up: %2").arg(GetSelectedDrive(), why), false);
    // One item per track, data tracks included, each with locator "E:" plus the position and, when
    // asked, its list text.
    for (int p = 0; p < m_contents.texts.size(); ++p)
        items->append({ describe ? m_contents.texts[p] : QString(), GetSelectedDrive() + QString::number(p) });
    return true;
}

bool CAudioCDSrcDev::ExtractTrack(const QString& locator, const QString& wavePath, const std::atomic<bool>& cancel, QString* error)
{
    QString drive;
    int position = 0;
    if (!ParseLocator(locator, &drive, &position)) {
        *error = QStringLiteral("%1 names no track").arg(locator);
        return false;
    }
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> source, writer;
    ComPtr<ICDAudioSource> control;
    ComPtr<IFileSinkFilter> sink;
    ComPtr<IPin> out, in;
    ComPtr<IMediaFilter> clock;
    ComPtr<IMediaControl> run;
    ComPtr<IMediaEvent> events;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, &graph);
    // Prefers the graph's own error text, else the step and its code, as in "the track cannot be
    // read (error 0x80004005)". It stops a running graph, deletes the partial Wave file and
    // returns false, so each step can return its call.
    auto failed = [&](const QString& what) {
        std::string text;
        if (graph && SUCCEEDED(graph.As(&events)) && events->GetErrorText(&text) == S_OK)
            *error = QString::fromStdString(text);
        else
            *error = QStringLiteral("%1 (error 0x%2)").arg(what).arg(quint32(hr), 8, 16, QLatin1Char('0'));
        if (run)
            run->Stop();
        QFile::remove(wavePath);
        return false;
    };
    // Short-circuiting leaves in hr the result of the step that failed, which failed reports.
    if (FAILED(hr) || FAILED(hr = CreateFilter(CLSID_CDAudioSource, &source)) || FAILED(hr = graph->AddFilter(source.Get(), "CDDA Source")))
        return failed(QStringLiteral("the CD track source cannot be made"));
    if (FAILED(hr = source.As(&control)) || FAILED(hr = control->SetDrive(drive.toStdString())) || FAILED(hr = control->SetTrack(uint16_t(position))))
        return failed(QStringLiteral("track %1 of %2 cannot be read").arg(position + 1).arg(drive));
    if (FAILED(hr = CreateFilter(CLSID_WaveWriter, &writer)) || FAILED(hr = writer.As(&sink)) || FAILED(hr = sink->SetFileName(FileNameBytes(wavePath), nullptr))
        || FAILED(hr = graph->AddFilter(writer.Get(), "Wave Writer")))
        return failed(QStringLiteral("the Wave writer cannot be made"));
    if (FAILED(hr = FindPin(source.Get(), PINDIR_OUTPUT, MEDIATYPE_Audio, GUID_NULL, 0, &out)) || FAILED(hr = FindPinById(writer.Get(), "In", &in))
        || FAILED(hr = graph->Connect(out.Get(), in.Get())))
        return failed(QStringLiteral("the track cannot be written as Wave"));
    // With no sync source set the graph runs without a reference clock.
    if (FAILED(hr = graph.As(&clock)) || FAILED(hr = graph.As(&run)) || FAILED(hr = graph.As(&events)) || FAILED(hr = clock->SetSyncSource(nullptr))
        || FAILED(hr = run->Run()))
        return failed(QStringLiteral("the track cannot be read"));
    long code = 0;
    // Waits in 100 ms slices; E_ABORT means still running, so a cancel is seen within about 100
    // ms.
    while ((hr = events->WaitForCompletion(100, &code)) == E_ABORT)
        if (cancel.load())
            return failed(QStringLiteral("stopped"));
    run->Stop();
    // Any end other than EC_COMPLETE counts as failure, and the Wave file is removed.
    if (FAILED(hr) || code != EC_COMPLETE)
        return failed(QStringLiteral("the track cannot be read"));
    return true;
}

HRESULT CAudioCDSrcDev::AddAudioSource(ITranscodeTarget*, CTranscodeTask* task)
{
    ComPtr<IPin> audioIn;
    HRESULT hr;
    // The audio input pin is set by the target's AddTargetPart, which a task's start calls before
    // this.
    if (FAILED(hr = task->GetAudioInputPin(&audioIn)) || !audioIn)
        return E_FAIL;
    IGraphBuilder* graph = task->GetGraph();
    if (!graph)
        return E_FAIL;
    ComPtr<IBaseFilter> source;
    if (FAILED(hr = CreateFilter(CLSID_CDAudioSource, &source)) || FAILED(hr = graph->AddFilter(source.Get(), "CDDA Source")))
        return hr;
    ComPtr<ICDAudioSource> control;
    if (FAILED(source.As(&control)))
        return E_FAIL;
    QString drive;
    int position = 0;
    // The locator comes from the task's source path, e.g. "E:3".
    if (!ParseLocator(task->GetSourcePath(), &drive, &position))
        return E_INVALIDARG;
    if (FAILED(hr = control->SetDrive(drive.toStdString())) || FAILED(hr = control->SetTrack(uint16_t(position))))
        return hr;
    ComPtr<IPin> pin;
    if (FAILED(hr = FindPin(source.Get(), PINDIR_OUTPUT, MEDIATYPE_Audio, GUID_NULL, 0, &pin)))
        return hr;
    ComPtr<IMediaSeeking> seeking;
    // Seeking is optional: it is handed to the task only when the output pin offers it.
    if (SUCCEEDED(pin.As(&seeking)))
        task->SetSeeking(seeking.Get());
    // The connection's result is the result of the whole step.
    return graph->Connect(pin.Get(), audioIn.Get());
}

} // namespace vidlume
