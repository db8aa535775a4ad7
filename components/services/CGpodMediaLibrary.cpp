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
#include <ctime>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidlume {

namespace {
    constexpr size_t kSlice = 1 << 20;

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
        const auto dot = path.rfind('.');
        std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
        for (char& c : extension)
            c = char(std::tolower(static_cast<unsigned char>(c)));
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
        std::string name = path.substr(path.rfind('/') + 1);
        const auto dot = name.rfind('.');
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
            if (progress && !progress(info.st_size > 0 ? double(done) / double(info.st_size) : 0.0)) {
                errno = ECANCELED;
                return false;
            }
            const ssize_t got = ::read(in.Get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false;
            if (got == 0)
                break;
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
        if (::fsync(out.Get()) != 0 || out.Close() != 0)
            return false;
        if (progress)
            progress(1.0);
        return true;
    }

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
CGpodMediaLibrary::~CGpodMediaLibrary() = default;

std::string CGpodMediaLibrary::FindPlayer()
{
    for (const Drive& drive : CDriveTable::RemovableDrives()) {
        const std::string root = FileNameBytes(drive.root);
        StringPtr control(itdb_get_control_dir(root.c_str()));
        if (control)
            return root;
    }
    return {};
}

HRESULT CGpodMediaLibrary::GetLibraryPlaylist(ILibraryPlaylist** playlist)
{
    if (!playlist)
        return E_POINTER;
    *playlist = nullptr;
    if (!m_db) {
        const std::string root = FindPlayer();
        if (root.empty())
            return VFW_E_NOT_FOUND;
        GError* error = nullptr;
        m_db.reset(itdb_parse(root.c_str(), &error));
        ErrorPtr owned(error);
        if (!m_db)
            return VFW_E_INVALID_FILE_FORMAT;
    }
    if (!itdb_playlist_mpl(m_db.get()))
        return VFW_E_INVALID_FILE_FORMAT;
    ComPtr<CGpodMediaLibrary> self(this);
    auto object = MakeComObject<CGpodPlaylist>(std::move(self));
    *playlist = object.Detach();
    return S_OK;
}

HRESULT CGpodMediaLibrary::AddTrack(const std::string& path, const std::function<bool(double)>& progress)
{
    if (!m_db)
        return E_UNEXPECTED;
    Itdb_Playlist* master = itdb_playlist_mpl(m_db.get());
    if (!master)
        return VFW_E_INVALID_FILE_FORMAT;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return HResultFromErrno(errno);
    if (!S_ISREG(info.st_mode))
        return VFW_E_UNKNOWN_FILE_TYPE;

    auto media = MakeComObject<CLavfMediaInfo>();
    HRESULT hr = media->Open(path);
    if (FAILED(hr))
        return hr;
    bool hasVideo = false, hasAudio = false;
    media->GetStreams(&hasVideo, &hasAudio);
    double seconds = 0;
    media->GetDuration(&seconds);

    Itdb_Track* track = itdb_track_new();
    track->title = g_strdup(TitleOf(path).c_str());
    track->filetype = g_strdup(FileTypeOf(path, hasVideo));
    track->mediatype = hasVideo ? ITDB_MEDIATYPE_MOVIE : ITDB_MEDIATYPE_AUDIO;
    track->movie_flag = hasVideo ? 1 : 0;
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
    StringPtr destination(itdb_cp_get_dest_filename(track, nullptr, path.c_str(), &error));
    ErrorPtr nameError(error);
    if (!destination) {
        itdb_track_remove(track);
        return kErrorDevice;
    }
    if (!CopyFile(path, destination.get(), progress)) {
        const int reason = errno;
        ::unlink(destination.get());
        itdb_track_remove(track);
        return reason == ECANCELED ? E_ABORT : HResultFromErrno(reason);
    }
    error = nullptr;
    Itdb_Track* finished = itdb_cp_finalize(track, nullptr, destination.get(), &error);
    ErrorPtr finalizeError(error);
    if (!finished) {
        ::unlink(destination.get());
        itdb_track_remove(track);
        return kErrorDevice;
    }
    itdb_playlist_add_track(master, track, -1);
    return S_OK;
}

HRESULT CGpodMediaLibrary::UpdateIPod()
{
    if (!m_db)
        return E_FAIL;
    GError* error = nullptr;
    const gboolean written = itdb_write(m_db.get(), &error);
    ErrorPtr owned(error);
    return written ? S_OK : E_FAIL;
}

} // namespace vidlume
