/*
 * Adds media files to a portable player's database through libgpod. GetLibraryPlaylist finds the
 * player among the removable drives, parses its database, and returns a playlist object that
 * forwards each AddFile to AddTrack. On its first call in a batch, AddTrack takes an exclusive
 * flock on a lock file on the player and reads the database again. Each call then probes the file
 * with CLavfMediaInfo, creates a track, copies the file to a name libgpod chooses, and records the
 * copy in m_copies. UpdateIPod writes the database, syncs it and the copies, and releases the
 * lock; a failed write or the destructor unlinks copies that were never written. Fail stores the
 * text that GetErrorText returns.
 */
#include "CGpodMediaLibrary.h"

#include "CLavfMediaInfo.h"

#include "platform/drives/CDriveTable.h"
#include "platform/files/CFileDescriptor.h"
#include "platform/files/FileNames.h"

#include <gpod/itdb.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <ctime>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidlume {

namespace {
    // Size of one copy slice (1 MiB). Progress is asked once per slice, so a stop takes effect
    // after at most one slice has been read and written.
    constexpr size_t kSlice = 1 << 20;

    // Deleters for the GError and gchar results libgpod hands back, so they are freed on every
    // return path.
    struct ErrorFree {
        void operator()(GError* error) const { g_error_free(error); }
    };
    using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
    struct StringFree {
        void operator()(gchar* text) const { g_free(text); }
    };
    using StringPtr = std::unique_ptr<gchar, StringFree>;

    // The player's own names for the kinds of file it plays.
    const char* FileTypeOf(const std::string& path, bool hasVideo)
    {
        // Everything after the last dot, lowercased. A path without a dot gives an empty extension
        // and falls through to the video default.
        const auto dot = path.rfind('.');
        std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
        for (char& c : extension)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // For example, "Song.MP3" becomes "mp3" and gives "MPEG audio file". "clip.mp4" gives "AAC
        // audio file" when it has no video, and "MPEG-4 video file" when it has.
        if (extension == "mp3")
            return "MPEG audio file";
        if (extension == "m4a" || (!hasVideo && extension == "mp4"))
            return "AAC audio file";
        if (extension == "mov")
            return "QuickTime movie file";
        return "MPEG-4 video file";
    }

    std::string TitleOf(const std::string& path)
    {
        // When there is no slash, npos + 1 wraps to 0 and the whole path is kept.
        // "/music/My.Song.mp3" gives "My.Song.mp3", which is cut at the last dot to "My.Song".
        std::string name = path.substr(path.rfind('/') + 1);
        const auto dot = name.rfind('.');
        // dot > 0 keeps a name such as ".mp3" whole instead of giving an empty title.
        if (dot != std::string::npos && dot > 0)
            name.resize(dot);
        return name;
    }

    // Copies in slices, asking progress between them; false with errno (ECANCELED when asked to
    // stop) on failure.
    bool CopyFile(const std::string& from, const std::string& to, const std::function<bool(double)>& progress)
    {
        CFileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
        if (in.Get() < 0)
            return false;
        struct stat info {};
        if (::fstat(in.Get(), &info) != 0)
            return false;
        // Only regular files are copied. errno is set so the caller's ErrnoText has a reason to
        // show.
        if (!S_ISREG(info.st_mode)) {
            errno = EINVAL;
            return false;
        }
        // The name was chosen free by the library; a file there now is someone else's.
        CFileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (out.Get() < 0)
            return false;
        std::vector<char> buffer(kSlice);
        off_t done = 0;
        for (;;) {
            // The fraction done is reported before each read. A 3 MiB file reports 0, 1/3, 2/3 and
            // 1.0, then reaches the end of file. A zero-length file reports 0. A false return
            // stops the copy with ECANCELED.
            if (progress && !progress(info.st_size > 0 ? double(done) / double(info.st_size) : 0.0)) {
                errno = ECANCELED;
                return false;
            }
            const ssize_t got = ::read(in.Get(), buffer.data(), buffer.size());
            // An interrupted read is retried, not counted as a failure.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false;
            if (got == 0)
                break;
            // write may store fewer bytes than asked, so it loops until the whole slice is out.
            for (ssize_t written = 0; written < got;) {
                const ssize_t n = ::write(out.Get(), buffer.data() + written, size_t(got - written));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return false;
                written += n;
            }
            done += got;
        }
        // fsync puts the data on the medium before the track is recorded, and an error from close
        // is also reported as a failed copy.
        if (::fsync(out.Get()) != 0 || out.Close() != 0)
            return false;
        // The final 1.0 is informational: its return value is ignored because the copy is already
        // complete.
        if (progress)
            progress(1.0);
        return true;
    }

    // The ILibraryPlaylist that GetLibraryPlaylist returns. It holds the library through a ComPtr,
    // so the database, lock and copy list stay reachable while the caller keeps only the playlist.
    class CGpodPlaylist final : public CComObject<ILibraryPlaylist> {
    public:
        explicit CGpodPlaylist(ComPtr<CGpodMediaLibrary> library) : m_library(std::move(library)) { }
        HRESULT AddFile(const std::string& path, const std::function<bool(double)>& progress) override
        {
            return m_library->AddTrack(path, progress);
        }

    private:
        ComPtr<CGpodMediaLibrary> m_library; // keeps the database the tracks go into
    };
} // namespace

void CGpodMediaLibrary::DatabaseFree::operator()(_Itdb_iTunesDB* db) const
{
    itdb_free(db);
}

CGpodMediaLibrary::CGpodMediaLibrary() = default;

CGpodMediaLibrary::~CGpodMediaLibrary()
{
    // Added, never written: nothing refers to these copies.
    RemoveCopies();
}

// Records the text for GetErrorText and returns hr unchanged, so callers can write return
// Fail(...). Stops pass empty text, which clears any earlier message.
HRESULT CGpodMediaLibrary::Fail(HRESULT hr, std::string text)
{
    m_errorText = std::move(text);
    return hr;
}

// Picks the first removable drive on which libgpod finds a control folder. The name is the drive
// label or, without one, the last part of the mount point: "/media/x/PLAYER" gives "PLAYER".
std::string CGpodMediaLibrary::FindPlayer(std::string* name)
{
    for (const Drive& drive : CDriveTable::RemovableDrives()) {
        const std::string root = FileNameBytes(drive.root);
        StringPtr control(itdb_get_control_dir(root.c_str()));
        if (control) {
            if (name) {
                const std::string label = drive.label.toStdString();
                *name = !label.empty() ? label : root.substr(root.rfind('/') + 1);
            }
            return root;
        }
    }
    return {};
}

HRESULT CGpodMediaLibrary::GetPlayer(std::string* folder, std::string* name)
{
    if (!folder || !name)
        return E_POINTER;
    *folder = FindPlayer(name);
    // folder is left empty when no player is found, together with VFW_E_NOT_FOUND.
    return folder->empty() ? VFW_E_NOT_FOUND : S_OK;
}

HRESULT CGpodMediaLibrary::ReadDatabase()
{
    GError* error = nullptr;
    // A parse failure leaves m_db null. The GError is taken into owned at once so it is freed on
    // every path, and its message is preferred for the error text.
    m_db.reset(itdb_parse(m_root.c_str(), &error));
    ErrorPtr owned(error);
    if (!m_db)
        return Fail(VFW_E_INVALID_FILE_FORMAT, owned && owned->message ? owned->message : "the database could not be read");
    // AddTrack adds every track to the master playlist. Without one the database is dropped, so
    // the next GetLibraryPlaylist searches for the player again.
    if (!itdb_playlist_mpl(m_db.get())) {
        m_db.reset();
        return Fail(VFW_E_INVALID_FILE_FORMAT, "the database has no master playlist");
    }
    return S_OK;
}

HRESULT CGpodMediaLibrary::GetLibraryPlaylist(ILibraryPlaylist** playlist)
{
    if (!playlist)
        return E_POINTER;
    *playlist = nullptr;
    // The player is searched for and read only while no database is held. Later calls reuse m_db
    // and m_root, so one library object works on one player.
    if (!m_db) {
        m_root = FindPlayer();
        if (m_root.empty())
            return Fail(VFW_E_NOT_FOUND, "no player is connected");
        HRESULT hr = ReadDatabase();
        if (FAILED(hr))
            return hr;
    }
    // Each playlist refers back to this library, so its AddFile calls reach AddTrack on this
    // database.
    ComPtr<CGpodMediaLibrary> self(this);
    auto object = MakeComObject<CGpodPlaylist>(std::move(self));
    *playlist = object.Detach();
    return S_OK;
}

HRESULT CGpodMediaLibrary::LockPlayer(const std::function<bool(double)>& progress)
{
    StringPtr folder(itdb_get_itunes_dir(m_root.c_str()));
    if (!folder)
        return Fail(VFW_E_NOT_FOUND, "the player's iTunes folder is gone");
    // The lock file sits in the player's folder that itdb_get_itunes_dir returns, so every writer
    // of the same player through this component contends for the same file.
    const std::string path = std::string(folder.get()) + "/.vidlume-lock";
    // The lock file stays: removing it would let a third writer lock a file of its own.
    CFileDescriptor lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (lock.Get() < 0)
        return Fail(HResultFromErrno(errno), ErrnoText(errno));
    // flock has no time-out of its own; the holder is another program's copy, which takes
    // seconds to minutes, so trying a few times a second costs nothing and lets a stop in.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kPlayerLockWaitSeconds);
    // A non-blocking flock is polled every 100 ms until the deadline, about ten attempts per
    // second of kPlayerLockWaitSeconds. Each wait calls progress(0.0), so a stop returns E_ABORT.
    while (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return Fail(HResultFromErrno(errno), ErrnoText(errno));
        if (progress && !progress(0.0))
            return Fail(E_ABORT, {});
        if (std::chrono::steady_clock::now() >= deadline)
            return Fail(kErrorBusy, "another program is still writing to the player");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The open descriptor carries the flock. Moving it into m_lock keeps the lock held, and
    // m_lock.Reset closes it and releases the lock. On the failure paths the local descriptor
    // closes on return instead.
    m_lock.Reset(lock.Release());
    return S_OK;
}

void CGpodMediaLibrary::RemoveCopies()
{
    // unlink results are ignored. The list is cleared so a second call, such as the destructor's
    // after a failed write, does nothing.
    for (const std::string& copy : m_copies)
        ::unlink(copy.c_str());
    m_copies.clear();
}

HRESULT CGpodMediaLibrary::AddTrack(const std::string& path, const std::function<bool(double)>& progress)
{
    // GetLibraryPlaylist must have read a database first.
    if (!m_db)
        return E_UNEXPECTED;
    // A negative m_lock means the lock is not held. It is taken once per batch, and if the re-read
    // fails it is released at once so another writer is not kept waiting.
    if (m_lock.Get() < 0) {
        HRESULT hr = LockPlayer(progress);
        if (FAILED(hr))
            return hr;
        // What the previous holder wrote is part of the database from now on.
        hr = ReadDatabase();
        if (FAILED(hr)) {
            m_lock.Reset();
            return hr;
        }
    }
    // The master playlist is looked up again because ReadDatabase may have replaced m_db.
    Itdb_Playlist* master = itdb_playlist_mpl(m_db.get());
    if (!master)
        return Fail(VFW_E_INVALID_FILE_FORMAT, "the database has no master playlist");
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return Fail(HResultFromErrno(errno), ErrnoText(errno));
    if (!S_ISREG(info.st_mode))
        return Fail(VFW_E_UNKNOWN_FILE_TYPE, "not a file");

    auto media = MakeComObject<CLavfMediaInfo>();
    HRESULT hr = media->Open(path);
    if (FAILED(hr))
        return Fail(hr, "not a media file the player plays");
    bool hasVideo = false, hasAudio = false;
    // The results of GetStreams and GetDuration are not checked. An unknown duration leaves
    // seconds at 0, so the track length is 0 and no bitrate is set.
    media->GetStreams(&hasVideo, &hasAudio);
    double seconds = 0;
    media->GetDuration(&seconds);

    Itdb_Track* track = itdb_track_new();
    track->title = g_strdup(TitleOf(path).c_str());
    track->filetype = g_strdup(FileTypeOf(path, hasVideo));
    track->mediatype = hasVideo ? ITDB_MEDIATYPE_MOVIE : ITDB_MEDIATYPE_AUDIO;
    track->movie_flag = hasVideo ? 1 : 0;
    // The track length is in milliseconds: 215.4 s gives 215400.
    track->tracklen = gint32(std::lround(seconds * 1000.0));
    track->size = guint32(info.st_size);
    uint32_t sampleRate = 0;
    uint16_t channels = 0, bits = 0;
    if (hasAudio && SUCCEEDED(media->GetAudioFormat(&sampleRate, &channels, &bits)))
        track->samplerate = guint16(std::min<uint32_t>(sampleRate, 65535));
    if (seconds > 0)
        track->bitrate = gint32(double(info.st_size) * 8.0 / seconds / 1000.0);
    track->time_added = time(nullptr);
    track->time_modified = track->time_added;
    // The database owns the track from here; removing it frees it.
    itdb_track_add(m_db.get(), track, -1);

    GError* error = nullptr;
    // libgpod chooses a free file name on the player for the track. When it cannot, the track is
    // taken out again so the database never keeps a track without a file.
    StringPtr destination(itdb_cp_get_dest_filename(track, nullptr, path.c_str(), &error));
    ErrorPtr nameError(error);
    if (!destination) {
        itdb_track_remove(track);
        return Fail(kErrorDevice, nameError && nameError->message ? nameError->message : "no place for the file on the player");
    }
    if (!CopyFile(path, destination.get(), progress)) {
        // errno is saved before unlink can change it. The partial copy and the track are both
        // removed, and a stop (ECANCELED) becomes E_ABORT with no text.
        const int reason = errno;
        ::unlink(destination.get());
        itdb_track_remove(track);
        return reason == ECANCELED ? Fail(E_ABORT, {}) : Fail(HResultFromErrno(reason), ErrnoText(reason));
    }
    error = nullptr;
    // libgpod finishes the track from the copied file. On failure, both the copy and the track are
    // dropped.
    Itdb_Track* finished = itdb_cp_finalize(track, nullptr, destination.get(), &error);
    ErrorPtr finalizeError(error);
    if (!finished) {
        ::unlink(destination.get());
        itdb_track_remove(track);
        return Fail(kErrorDevice, finalizeError && finalizeError->message ? finalizeError->message : "the copy could not be read back");
    }
    // The track joins the master playlist only after a complete copy. The path is recorded so a
    // failed UpdateIPod or the destructor can remove the file.
    itdb_playlist_add_track(master, track, -1);
    m_copies.push_back(destination.get());
    return S_OK;
}

HRESULT CGpodMediaLibrary::UpdateIPod()
{
    if (!m_db)
        return Fail(E_FAIL, "no player database was read");
    GError* error = nullptr;
    // Only a successful write makes the copies part of the player's library.
    const gboolean written = itdb_write(m_db.get(), &error);
    ErrorPtr owned(error);
    HRESULT hr = S_OK;
    if (!written) {
        hr = Fail(E_FAIL, owned && owned->message ? owned->message : "the database could not be written");
        // The database does not know these files: they would only fill the player.
        RemoveCopies();
    } else {
        // The database, the copies and their names on the medium before "done": a player
        // pulled out then keeps what it was told it has.
        std::vector<std::string> paths;
        if (StringPtr database { itdb_get_itunesdb_path(m_root.c_str()) })
            paths.push_back(database.get());
        if (StringPtr folder { itdb_get_itunes_dir(m_root.c_str()) })
            paths.push_back(folder.get());
        for (const std::string& copy : m_copies)
            paths.push_back(copy.substr(0, copy.rfind('/')));
        for (const std::string& path : paths) {
            // Every path is synced even after a failure. Only the first failure sets hr and the
            // error text.
            if (!SyncToDisk(path) && SUCCEEDED(hr))
                hr = Fail(HResultFromErrno(errno), ErrnoText(errno));
        }
        // After a successful write, the database refers to the copies, so they are forgotten even
        // if a sync failed; the destructor must not delete them.
        m_copies.clear();
    }
    // The next AddFile reads the database again, under the lock.
    m_lock.Reset();
    return hr;
}

} // namespace vidlume
