/*
 * Burns an ISO image file, or a video DVD folder that genisoimage turns into an image through a
 * pipe, onto a drive through libburn; a drive of type DriveType::Burner is a file, reached through
 * libburn's "stdio:" addresses. Start checks the request, claims the process-wide g_burning flag
 * and runs Run, Burn and Write on a worker thread. The worker publishes its step, progress and
 * result under m_mutex, which QueryBurnProgress and QueryBurnResult read. AbortBurn and the
 * destructor set m_abort, which the worker polls between steps. GetDiscCapacity also claims
 * g_burning, so it fails while any engine in the process is burning.
 */
#include "CBurnEngine.h"

#include "platform/com/CComObject.h"
#include "platform/disc/BurnOverlap.h"
#include "platform/drives/CDriveTable.h"
#include "platform/files/CFileDescriptor.h"
#include "platform/graph/GraphInterfaces.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <libburn/libburn.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Handed to posix_spawnp so the child runs with this process's environment.
extern char** environ;

// libburn declares itself in a namespace of its own when included from C++.
using namespace burn;

namespace vidlume {

namespace {

    // genisoimage's -print-size answers in sectors of this size: 1000 sectors are 2,048,000 bytes.
    constexpr off_t kSectorBytes = 2048;
    // How often the loops waiting for the disc or for the write's progress check again, and so how
    // soon an abort is noticed there.
    constexpr auto kPollInterval = std::chrono::milliseconds(50);

    // libburn keeps one set of drives and one message queue per process: one burn at a time.
    std::atomic<bool> g_burning { false };

    // Takes the error number itself, so it serves both errno and posix_spawn's returned error.
    QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

    // libburn's own reports of what went wrong, oldest first, each once.
    QStringList TakeLibburnMessages()
    {
        QStringList texts;
        int code = 0, osErrno = 0;
        char text[BURN_MSGS_MESSAGE_LEN];
        char severity[80];
        // Drains the queue of messages of severity SORRY and above, oldest first, until none is
        // left.
        while (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, text, &osErrno, severity) > 0) {
            QString line = QString::fromLocal8Bit(text).trimmed();
            if (osErrno != 0)
                line += QStringLiteral(" (%1)").arg(SystemError(osErrno));
            // The same text reported twice appears once.
            if (!line.isEmpty() && !texts.contains(line))
                texts.append(line);
        }
        return texts;
    }

    // libburn for the rest of the process, started by the first burn. It is never shut down:
    // its write thread still reports its end after the drive has turned idle, and a library shut
    // down under it crashes that thread.
    bool LibburnReady()
    {
        // A function-local static runs its initializer once, even with concurrent callers; a
        // failed start is also kept, so it is not tried again.
        static const bool ready = [] {
            if (burn_initialize() != 1)
                return false;
            // Messages of SORRY and above are queued for TakeLibburnMessages and never printed by
            // libburn itself.
            burn_msgs_set_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"), const_cast<char*>("vidlume: "));
            return true;
        }();
        return ready;
    }

    // Gives up a drive that burn_drive_scan_and_grab acquired, and libburn's memory of it, so a
    // later burn grabs it afresh.
    void ForgetDrive(burn_drive_info* info)
    {
        // Only the first entry of the info array is used, since a grab by address yields that one
        // drive.
        burn_drive_release(info[0].drive, 0);
        burn_drive_info_forget(&info[0], 0);
        burn_drive_info_free(info);
    }

    // One deleter with an overload for each libburn object, so BurnPtr frees each with its own
    // libburn function.
    struct DiscDeleter {
        void operator()(burn_disc* p) const { burn_disc_free(p); }
        void operator()(burn_session* p) const { burn_session_free(p); }
        void operator()(burn_track* p) const { burn_track_free(p); }
        void operator()(burn_source* p) const { burn_source_free(p); }
        void operator()(burn_write_opts* p) const { burn_write_opts_free(p); }
    };
    template <class T>
    using BurnPtr = std::unique_ptr<T, DiscDeleter>;

    // A child program run with an argument list (no shell), its standard output into a pipe
    // whose reading end the caller takes, its standard error into a scratch file.
    class ChildProgram {
    public:
        // A child still running when its ChildProgram goes is sent SIGTERM and reaped, so none
        // outlives the burn.
        ~ChildProgram() { Stop(); }

        bool Start(const QStringList& arguments, QString* error)
        {
            // The scratch file that receives the child's standard error.
            if (!m_errors.open()) {
                *error = QStringLiteral("A scratch file cannot be created: %1").arg(m_errors.errorString());
                return false;
            }
            int fds[2];
            // Both ends are close-on-exec so neither leaks into the child except as the standard
            // output set up below; the parent must not keep the write end open, or reading the
            // output never reaches its end.
            if (::pipe2(fds, O_CLOEXEC) != 0) {
                *error = SystemError(errno);
                return false;
            }
            m_output.Reset(fds[0]);
            CFileDescriptor writeEnd(fds[1]);
            // Holds the encoded arguments alive while argv points into them; argv ends with the
            // null pointer exec requires.
            std::vector<QByteArray> bytes;
            for (const QString& a : arguments)
                bytes.push_back(QFile::encodeName(a));
            std::vector<char*> argv;
            for (QByteArray& b : bytes)
                argv.push_back(b.data());
            argv.push_back(nullptr);
            const QByteArray errorPath = QFile::encodeName(m_errors.fileName());

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
            // The child opens the scratch file itself, by path, and truncates it; standard input
            // is /dev/null so the child never waits for input.
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.constData(), O_WRONLY | O_TRUNC, 0);
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
            // posix_spawnp looks argv[0] up on PATH and returns an error number instead of setting
            // errno.
            const int result = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            if (result != 0) {
                // No child to wait for or to signal later.
                m_pid = -1;
                *error = QStringLiteral("%1 cannot be started: %2").arg(arguments.front(), SystemError(result));
                return false;
            }
            return true;
        }

        // The reading end of the child's output; the caller owns it afterwards.
        int TakeOutput() { return m_output.Release(); }
        int Output() const { return m_output.Get(); }

        // Waits for the child's end: its exit status, or -1 when it did not exit by itself.
        int Wait()
        {
            // A second Wait, or one with no child started, returns the kept status without
            // waiting.
            if (m_pid < 0)
                return m_status;
            int status = 0;
            // Retries a wait a signal interrupted.
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
            m_pid = -1;
            // A child ended by a signal, as after Stop, counts as -1.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return m_status;
        }

        void Stop()
        {
            // Only a child not yet reaped is signalled; Wait then reaps it.
            if (m_pid > 0)
                ::kill(m_pid, SIGTERM);
            Wait();
        }

        // What the child said on its standard error, without its name before each line.
        QString Errors()
        {
            // Reads the scratch file from its start whatever was read before.
            m_errors.seek(0);
            QStringList lines;
            for (const QByteArray& raw : m_errors.readAll().split('\n')) {
                QString line = QString::fromLocal8Bit(raw).trimmed();
                // 13 is the length of the prefix being cut.
                if (line.startsWith(QLatin1String("genisoimage: ")))
                    line = line.mid(13);
                if (!line.isEmpty())
                    lines.append(line);
            }
            return lines.join(QLatin1Char('\n'));
        }

    private:
        pid_t m_pid = -1;
        int m_status = -1;
        CFileDescriptor m_output;
        QTemporaryFile m_errors;
    };

    // The volume label players show: the name asked for, cut to the 32 bytes an ISO 9660 volume
    // identifier holds (genisoimage refuses a longer one), or a plain one.
    QString VolumeLabel(const QString& name)
    {
        QString label = name.trimmed();
        // Drops characters from the end until the encoded name fits: a name of 20 two-byte
        // characters (40 bytes) loses 4 of them and ends at 32 bytes.
        while (QFile::encodeName(label).size() > 32)
            label.chop(1);
        // An empty or all-space name gets the plain label.
        return label.isEmpty() ? QStringLiteral("DVD_VIDEO") : label;
    }

    QStringList VideoDvdImageArguments(const QString& folder, const QString& volumeName)
    {
        // "--" ends the options, so a folder whose name starts with a dash is still read as the
        // folder; Burn inserts -print-size at index 1 for the size run.
        return { QStringLiteral("genisoimage"), QStringLiteral("-quiet"), QStringLiteral("-dvd-video"), QStringLiteral("-V"),
            VolumeLabel(volumeName), QStringLiteral("--"), folder };
    }

    // What a burn into the file can write: the free space of its file system, and what the file
    // holds now, since the burn replaces it. -1 when the file's folder is not there.
    int64_t FileDiscCapacity(const QString& path)
    {
        const QFileInfo file(path);
        const QStorageInfo storage(file.absolutePath());
        if (!QFileInfo(file.absolutePath()).isDir() || !storage.isValid() || !storage.isReady())
            return -1;
        // 10 GB free with a 4 GB file already there gives 14 GB; a file not yet there adds
        // nothing.
        return storage.bytesAvailable() + (file.isFile() ? file.size() : 0);
    }

    QString Megabytes(int64_t bytes, bool roundUp)
    {
        constexpr int64_t kMega = 1024 * 1024;
        // Rounding up keeps a needed size from looking smaller: 1 byte is 1 MB rounded up and 0 MB
        // rounded down.
        return QString::number(roundUp ? (bytes + kMega - 1) / kMega : bytes / kMega);
    }

} // namespace

class CBurnEngine final : public CComObject<IBurnEngine> {
public:
    // The worker checks m_abort between its steps and while writing; joining waits for it to
    // publish its result and release g_burning before the object goes.
    ~CBurnEngine() override
    {
        m_abort = true;
        if (m_worker.joinable())
            m_worker.join();
    }

    HRESULT QueryBurnProgress(float* total, float* current, QString* text, bool* finished) override
    {
        if (!total || !current || !text || !finished)
            return E_POINTER;
        std::lock_guard lock(m_mutex);
        *total = m_total;
        *current = m_current;
        *text = m_step;
        *finished = m_finished;
        return S_OK;
    }

    HRESULT QueryBurnResult(bool* failed, QString* error) override
    {
        if (!failed || !error)
            return E_POINTER;
        std::lock_guard lock(m_mutex);
        *failed = m_failed;
        *error = m_error;
        return S_OK;
    }

    HRESULT AbortBurn() override
    {
        std::lock_guard lock(m_mutex);
        // S_FALSE when no burn is running; the flag is then left alone and Start clears it anyway.
        if (m_finished)
            return S_FALSE;
        m_abort = true;
        return S_OK;
    }

    HRESULT GetBurnerCount(uint16_t* count) override
    {
        if (!count)
            return E_POINTER;
        std::lock_guard lock(m_mutex);
        // Refreshes the list GetBurnerName indexes, so names match the last count given.
        m_burners = CDriveTable::BurnerDrives();
        *count = uint16_t(m_burners.size());
        return S_OK;
    }

    HRESULT GetBurnerName(uint16_t index, QString* name) override
    {
        if (!name)
            return E_POINTER;
        std::lock_guard lock(m_mutex);
        // Asks the drive table only when no count was asked for first.
        if (m_burners.isEmpty())
            m_burners = CDriveTable::BurnerDrives();
        if (index >= m_burners.size())
            return E_INVALIDARG;
        const Drive& drive = m_burners[index];
        *name = QStringLiteral("%1: %2").arg(drive.letter, DisplayName(drive));
        return S_OK;
    }

    HRESULT BurnIsoImage(const QString& imagePath, const QString& drive) override
    {
        if (!QFileInfo(imagePath).isFile())
            return E_INVALIDARG;
        // The drive field is filled by Start once the name has been found.
        return Start({ imagePath, QString(), QString(), Drive() }, drive);
    }

    HRESULT BurnVideoFolder(const QString& folder, const QString& drive, const QString& volumeName) override
    {
        if (!QFileInfo(folder).isDir())
            return E_INVALIDARG;
        return Start({ QString(), folder, volumeName, Drive() }, drive);
    }

    HRESULT GetDiscCapacity(const QString& driveName, int64_t* bytes) override
    {
        if (!bytes)
            return E_POINTER;
        *bytes = -1;
        const std::optional<Drive> drive = FindBurner(driveName);
        if (!drive)
            return E_INVALIDARG;
        if (drive->type == DriveType::Burner) {
            *bytes = FileDiscCapacity(drive->device);
            // S_FALSE when the file's folder does not exist, with *bytes left at -1.
            return *bytes < 0 ? S_FALSE : S_OK;
        }
        // libburn's drives are the process's: not while a burn has them.
        bool idle = false;
        // Claims the flag only when it was clear; it is cleared again as soon as the capacity is
        // known.
        if (!g_burning.compare_exchange_strong(idle, true))
            return VFW_E_WRONG_STATE;
        const HRESULT hr = BlankDiscCapacity(*drive, bytes);
        g_burning = false;
        return hr;
    }

private:
    struct Job {
        QString image;
        QString folder;
        QString volumeName; // of a folder's disc
        Drive drive;
    };

    static std::optional<Drive> FindBurner(const QString& name)
    {
        // Takes "e:" or "E:\..." alike: the first character, upper-cased, must be a burner's
        // letter and the second a colon.
        if (name.size() < 2 || name[1] != QLatin1Char(':'))
            return std::nullopt;
        for (const Drive& d : CDriveTable::BurnerDrives())
            if (d.letter == name[0].toUpper())
                return d;
        return std::nullopt;
    }

    // The capacity of the blank disc in a real drive, asked without loading its tray and without
    // waiting longer than a drive takes to spin up.
    static HRESULT BlankDiscCapacity(const Drive& target, int64_t* bytes)
    {
        if (!LibburnReady())
            return E_FAIL;
        const QByteArray address = QFile::encodeName(target.device);
        burn_drive_info* info = nullptr;
        // The last argument 0 leaves the tray as it is; a drive that cannot be grabbed gives
        // S_FALSE, with its messages drained so a later burn does not report them.
        if (burn_drive_scan_and_grab(&info, const_cast<char*>(address.constData()), 0) <= 0 || !info) {
            TakeLibburnMessages();
            return S_FALSE;
        }
        burn_drive* drive = info[0].drive;
        burn_disc_status status;
        // A drive still spinning up gets up to 30 seconds; one still unready after that counts as
        // not blank.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((status = burn_disc_get_status(drive)) == BURN_DISC_UNREADY && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(kPollInterval);
        HRESULT hr = S_FALSE;
        // Only a blank disc has a capacity; any other state leaves *bytes at -1 and returns
        // S_FALSE.
        if (status == BURN_DISC_BLANK) {
            BurnPtr<burn_write_opts> options(burn_write_opts_new(drive));
            const off_t space = options ? burn_disc_available_space(drive, options.get()) : 0;
            if (space > 0) {
                *bytes = space;
                hr = S_OK;
            }
        }
        ForgetDrive(info);
        TakeLibburnMessages();
        return hr;
    }

    static QString DisplayName(const Drive& drive)
    {
        if (drive.type == DriveType::Burner)
            return QFileInfo(drive.device).fileName();
        // A real drive: its maker and model as the kernel knows them.
        const QString sys = QStringLiteral("/sys/class/block/%1/device/").arg(QFileInfo(drive.device).fileName());
        auto read = [&](const char* name) {
            QFile f(sys + QLatin1String(name));
            return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).simplified() : QString();
        };
        const QString model = QStringLiteral("%1 %2").arg(read("vendor"), read("model")).simplified();
        // simplified() collapses the spaces, so a drive with neither text falls back to its device
        // path.
        return model.isEmpty() ? drive.device : model;
    }

    HRESULT Start(Job job, const QString& driveName)
    {
        std::lock_guard lock(m_mutex);
        // m_finished is true whenever this engine has no burn running; a second Start during a
        // burn is refused.
        if (!m_finished)
            return VFW_E_WRONG_STATE;
        const std::optional<Drive> drive = FindBurner(driveName);
        if (!drive)
            return E_INVALIDARG;
        // Only a file-backed drive can write over its source; the source is the image, or the
        // folder when there is no image.
        if (drive->type == DriveType::Burner && BurnWouldOverwriteSource(drive->device, job.image.isEmpty() ? job.folder : job.image))
            return kErrorBurnOntoSource;
        bool idle = false;
        // From here on Run must clear g_burning; no return below skips starting it.
        if (!g_burning.compare_exchange_strong(idle, true))
            return VFW_E_WRONG_STATE;
        // The previous worker has already set m_finished and only has to be joined.
        if (m_worker.joinable())
            m_worker.join(); // the last burn's thread has finished its work already
        job.drive = *drive;
        // Reset under the lock before the worker starts, so a query right after Start sees this
        // burn and not the last one's result.
        m_total = m_current = 0;
        m_step = QStringLiteral("Preparing the burn");
        m_finished = m_failed = false;
        m_error.clear();
        m_abort = false;
        // The worker owns the job; it uses this, which is why the destructor joins it.
        m_worker = std::thread([this, job = std::move(job)] { Run(job); });
        return S_OK;
    }

    void Run(const Job& job)
    {
        QString error;
        bool ok = false;
        try {
            // An exception from the burn becomes its error text, so a result is still published
            // and g_burning still cleared.
            ok = Burn(job, &error);
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        // An abort replaces whatever error the burn gave; a failure with no text gets a general
        // one naming the drive.
        if (!ok && m_abort)
            error = QStringLiteral("The burn was aborted.");
        else if (!ok && error.isEmpty())
            error = QStringLiteral("The disc in drive %1: could not be written.").arg(job.drive.letter);
        {
            std::lock_guard lock(m_mutex);
            m_failed = !ok;
            m_error = ok ? QString() : error;
            // A finished burn shows full progress.
            if (ok)
                m_total = m_current = 1;
            m_finished = true;
        }
        // Cleared only after the result is published, so the next burn cannot start before it.
        g_burning = false;
    }

    void SetStep(const QString& text, float current)
    {
        std::lock_guard lock(m_mutex);
        m_step = text;
        m_current = m_total = current;
    }

    bool Burn(const Job& job, QString* error)
    {
        const QString letter = QStringLiteral("%1:").arg(job.drive.letter);

        // The data: the image file, or genisoimage's output for the folder.
        ChildProgram imager;
        CFileDescriptor data;
        off_t bytes = 0;
        // A folder runs genisoimage twice: once with -print-size for the image's size, which
        // libburn needs before writing, and once streaming the image itself through the pipe.
        if (!job.folder.isEmpty()) {
            SetStep(QStringLiteral("Preparing the video DVD image"), 0);
            ChildProgram sizer;
            QStringList sizeArguments = VideoDvdImageArguments(job.folder, job.volumeName);
            sizeArguments.insert(1, QStringLiteral("-print-size"));
            if (!sizer.Start(sizeArguments, error))
                return false;
            QByteArray answer;
            char buffer[256];
            // Reads until the child closes its output; interrupted reads are retried and any other
            // error ends the reading.
            for (ssize_t n; (n = ::read(sizer.Output(), buffer, sizeof buffer)) != 0;) {
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    break;
                answer.append(buffer, n);
            }
            bool number = false;
            // An answer of "1234\n" is 1234 sectors, 2,527,232 bytes; anything not a positive
            // number fails.
            const qint64 sectors = answer.trimmed().toLongLong(&number);
            // Wait comes first in the condition, so the sizing child is always reaped before its
            // answer is judged.
            if (sizer.Wait() != 0 || !number || sectors <= 0) {
                *error = QStringLiteral("The folder %1 cannot be made into a video DVD:\n%2").arg(job.folder, sizer.Errors());
                return false;
            }
            bytes = off_t(sectors) * kSectorBytes;
            if (!imager.Start(VideoDvdImageArguments(job.folder, job.volumeName), error))
                return false;
            // The imager's output pipe becomes the data Write hands to libburn.
            data.Reset(imager.TakeOutput());
        } else {
            data.Reset(::open(QFile::encodeName(job.image).constData(), O_RDONLY | O_CLOEXEC));
            struct stat info { };
            if (data.Get() < 0 || ::fstat(data.Get(), &info) != 0) {
                *error = QStringLiteral("The image %1 cannot be read: %2").arg(job.image, SystemError(errno));
                return false;
            }
            // An image's size is its file's size; an empty one is refused before a drive is
            // touched.
            bytes = info.st_size;
            if (bytes == 0) {
                *error = QStringLiteral("The image %1 is empty.").arg(job.image);
                return false;
            }
        }
        // An abort during preparation stops before the drive is grabbed.
        if (m_abort)
            return false;

        SetStep(QStringLiteral("Opening drive %1").arg(letter), 0);
        if (!LibburnReady()) {
            *error = QStringLiteral("The burning library cannot be started.");
            return false;
        }
        TakeLibburnMessages(); // an earlier burn's are no part of this one
        // A file standing in for a blank disc is blank again when the burn fails.
        const bool fileDisc = job.drive.type == DriveType::Burner;
        // Noted before writing, so a failure restores the file: a file that existed is emptied,
        // one the burn created is removed.
        const bool fileExisted = QFileInfo::exists(job.drive.device);
        bool wroteFile = false;
        auto blankFileAgain = [&] {
            if (!fileDisc || !wroteFile || !QFileInfo(job.drive.device).isFile())
                return;
            if (fileExisted)
                QFile::resize(job.drive.device, 0);
            else
                QFile::remove(job.drive.device);
        };

        // The "stdio:" prefix makes libburn treat the file as the drive's medium.
        const QByteArray address = QFile::encodeName(fileDisc ? QStringLiteral("stdio:") + job.drive.device : job.drive.device);
        burn_drive_info* info = nullptr;
        // The last argument 1, unlike in BlankDiscCapacity, loads the drive's tray.
        if (burn_drive_scan_and_grab(&info, const_cast<char*>(address.constData()), 1) <= 0 || !info) {
            QStringList why = TakeLibburnMessages();
            *error = QStringLiteral("Drive %1 cannot be used.").arg(letter);
            if (!why.isEmpty())
                *error += QLatin1Char('\n') + why.join(QLatin1Char('\n'));
            return false;
        }
        burn_drive* drive = info[0].drive;
        auto releaseDrive = [&] { ForgetDrive(info); };

        // Write takes the data descriptor; data no longer owns it once Write has passed it on.
        bool ok = Write(drive, letter, data, bytes, fileDisc ? job.drive.device : QString(), &wroteFile, error);

        if (!job.folder.isEmpty()) {
            // The burn took what it needed; an imager still writing has nothing left to say.
            if (!ok)
                imager.Stop();
            const int status = imager.Wait();
            if (ok && status != 0) {
                ok = false;
                *error = QStringLiteral("The video DVD image could not be made:\n%1").arg(imager.Errors());
            }
        }
        // The drive is let go before a file-backed disc is blanked again.
        releaseDrive();
        if (!ok)
            blankFileAgain();
        return ok;
    }

    // Writes bytes from data onto the grabbed drive's medium as one data track; discPath is the
    // file of a file-backed drive (empty for a real one). Takes data. *wroteFile turns true once
    // writing has begun.
    bool Write(burn_drive* drive, const QString& letter, CFileDescriptor& data, off_t bytes, const QString& discPath, bool* wroteFile, QString* error)
    {
        // Adds libburn's own reports, drained from its queue, below the given text.
        const auto withReasons = [](QString text) {
            const QStringList why = TakeLibburnMessages();
            return why.isEmpty() ? text : text + QLatin1Char('\n') + why.join(QLatin1Char('\n'));
        };
        burn_disc_status status;
        // Waits for the drive to settle, giving up at once on an abort.
        while ((status = burn_disc_get_status(drive)) == BURN_DISC_UNREADY) {
            if (m_abort)
                return false;
            std::this_thread::sleep_for(kPollInterval);
        }
        switch (status) {
        case BURN_DISC_BLANK:
            break;
        case BURN_DISC_EMPTY:
            *error = QStringLiteral("There is no disc in drive %1.").arg(letter);
            return false;
        case BURN_DISC_APPENDABLE:
        case BURN_DISC_FULL:
            *error = QStringLiteral("The disc in drive %1 is not blank.").arg(letter);
            return false;
        default:
            *error = withReasons(QStringLiteral("The disc in drive %1 cannot be written.").arg(letter));
            return false;
        }

        BurnPtr<burn_write_opts> options(burn_write_opts_new(drive));
        BurnPtr<burn_disc> disc(burn_disc_create());
        BurnPtr<burn_session> session(burn_session_create());
        BurnPtr<burn_track> track(burn_track_create());
        if (!options || !disc || !session || !track) {
            *error = QStringLiteral("Out of memory.");
            return false;
        }
        // One mode 1 data track with no offset or tail, its last sector padded.
        burn_track_define_data(track.get(), 0, 0, 1, BURN_MODE1);
        // The source reads exactly bytes bytes from the descriptor.
        BurnPtr<burn_source> source(burn_fd_source_new(data.Get(), -1, bytes));
        if (!source) {
            *error = QStringLiteral("Out of memory.");
            return false;
        }
        // Released only once the source exists: on the failure just above, data still owns and
        // closes the descriptor.
        data.Release(); // the source closes it
        if (burn_track_set_source(track.get(), source.get()) != BURN_SOURCE_OK || burn_session_add_track(session.get(), track.get(), BURN_POS_END) != 1
            || burn_disc_add_session(disc.get(), session.get(), BURN_POS_END) != 1) {
            *error = withReasons(QStringLiteral("The burn cannot be prepared."));
            return false;
        }
        // Underrun protection on, the disc closed after its one session, and speed 0, the drive's
        // fastest.
        burn_write_opts_set_underrun_proof(options.get(), 1);
        burn_write_opts_set_multi(options.get(), 0);
        burn_drive_set_speed(drive, 0, 0);
        char reasons[BURN_REASONS_LEN] = { };
        // libburn picks a write type for this disc and drive; when none fits, reasons says why.
        if (burn_write_opts_auto_write_type(options.get(), disc.get(), reasons, 0) == BURN_WRITE_NONE) {
            *error = withReasons(QStringLiteral("Drive %1 cannot write this disc: %2").arg(letter, QString::fromLocal8Bit(reasons).trimmed()));
            return false;
        }
        // A file's room is its file system's, the file's present bytes included (they go).
        const int64_t space = discPath.isEmpty() ? int64_t(burn_disc_available_space(drive, options.get())) : FileDiscCapacity(discPath);
        // A capacity of 0 or less is unknown and does not stop the burn. 4,700,000,000 bytes of
        // room against 4,800,000,000 to write reads "holds 4482 MB; 4578 MB are to be written".
        if (space > 0 && space < bytes) {
            *error = QStringLiteral("The disc in drive %1 holds %2 MB; %3 MB are to be written.")
                         .arg(letter, Megabytes(space, false), Megabytes(bytes, true));
            return false;
        }
        // A file holding an earlier image is emptied first, so no bytes of it remain past the new
        // one.
        if (!discPath.isEmpty() && QFileInfo(discPath).isFile() && QFileInfo(discPath).size() > 0) {
            // The file is the blank disc: what it held before is no part of the new one.
            if (::truncate(QFile::encodeName(discPath).constData(), 0) != 0) {
                *error = QStringLiteral("The disc in drive %1 cannot be written: %2").arg(letter, SystemError(errno));
                return false;
            }
        }

        TakeLibburnMessages(); // what came before the burn is no part of its outcome
        // burn_disc_write returns at once; the writing runs in libburn's thread and is followed by
        // polling the drive until it is idle.
        burn_disc_write(options.get(), disc.get());
        *wroteFile = true;
        burn_progress progress { };
        bool cancelled = false;
        burn_drive_status state;
        while ((state = burn_drive_get_status(drive, &progress)) != BURN_DRIVE_IDLE) {
            // The cancel is sent once; the loop still waits for the drive to turn idle.
            if (m_abort && !cancelled) {
                burn_drive_cancel(drive);
                cancelled = true;
            }
            // Sector 1000 of 4000 shows as 0.25; the value is capped at 1.
            if (state == BURN_DRIVE_WRITING && progress.sectors > 0)
                SetStep(QStringLiteral("Writing to the disc in drive %1").arg(letter), std::min(1.0f, float(progress.sector) / float(progress.sectors)));
            else if (state == BURN_DRIVE_CLOSING_TRACK || state == BURN_DRIVE_CLOSING_SESSION || state == BURN_DRIVE_WRITING_LEADOUT)
                SetStep(QStringLiteral("Closing the disc in drive %1").arg(letter), 1.0f);
            std::this_thread::sleep_for(kPollInterval);
        }
        // An aborted burn fails without text here; Run gives it the abort message.
        if (cancelled || m_abort)
            return false;
        if (burn_drive_wrote_well(drive) != 1) {
            *error = withReasons(QStringLiteral("The disc in drive %1 could not be written.").arg(letter));
            return false;
        }
        return true;
    }

    // Locks only the fields under it; the worker publishes through it and the COM methods read
    // through it.
    std::mutex m_mutex;
    // Guarded by m_mutex:
    float m_total = 0;
    float m_current = 0;
    QString m_step;
    // True at first so the first Start is accepted.
    bool m_finished = true;
    bool m_failed = false;
    QString m_error;
    QList<Drive> m_burners;

    // Atomic because the worker polls it without taking m_mutex.
    std::atomic<bool> m_abort { false };
    std::thread m_worker;
};

// A new engine with no burn running.
ComPtr<IBurnEngine> CreateBurnEngine()
{
    return MakeComObject<CBurnEngine>();
}

} // namespace vidlume
