#include "Fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vidlume::test {

namespace {

    QTemporaryDir& Folder()
    {
        static QTemporaryDir dir;
        return dir;
    }

    // ffmpeg arguments after the output-independent input options, by fixture.
    const std::map<std::string, QStringList>& Recipes()
    {
        auto av = [](const char* size, const char* rate, const char* audioRate) {
            return QStringList { "-f", "lavfi", "-i", QString("testsrc2=size=%1:rate=%2:duration=2").arg(size, rate), "-f", "lavfi",
                "-i", QString("sine=frequency=440:sample_rate=%1:duration=2").arg(audioRate), "-ac", "2" };
        };
        static const std::map<std::string, QStringList> recipes = {
            { "h264_aac.mp4", av("320x240", "25", "44100") + QStringList { "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "96k" } },
            { "h264_aac.mov", av("320x240", "25", "44100") + QStringList { "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac" } },
            { "video_only.mp4", QStringList { "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p" } },
            { "mpeg2.mpg", av("352x288", "25", "44100") + QStringList { "-c:v", "mpeg2video", "-b:v", "1M", "-c:a", "mp2", "-f", "vob" } },
            { "mpeg4_mp3.avi", av("320x240", "25", "44100") + QStringList { "-c:v", "mpeg4", "-vtag", "xvid", "-c:a", "libmp3lame" } },
            { "wmv2.wmv", av("320x240", "25", "44100") + QStringList { "-c:v", "wmv2", "-c:a", "wmav2" } },
            { "flv1.flv", av("320x240", "25", "44100") + QStringList { "-c:v", "flv1", "-c:a", "libmp3lame" } },
            { "hd.mp4", av("1280x720", "30", "48000") + QStringList { "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac" } },
            { "tone.wav", QStringList { "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2", "-c:a", "pcm_s16le" } },
            { "tone.mp3", QStringList { "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2", "-c:a", "libmp3lame" } },
            { "tone.m4a", QStringList { "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-ac", "2", "-c:a", "aac" } },
        };
        return recipes;
    }

} // namespace

bool RunFfmpeg(const QStringList& arguments, std::string* error)
{
    // posix_spawn rather than QProcess: no helper thread in the test process, so the thread
    // sanitizer sees only the program's own threads.
    QStringList all = QStringList { "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y" } + arguments;
    std::vector<std::string> owned;
    for (const QString& a : all)
        owned.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& a : owned)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    FILE* errors = std::tmpfile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (errors)
        posix_spawn_file_actions_adddup2(&actions, fileno(errors), STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    if (spawned == 0)
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    const bool ok = spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok && error) {
        *error = spawned != 0 ? std::string("cannot start ffmpeg") : std::string();
        if (errors) {
            std::rewind(errors);
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, errors)) > 0)
                error->append(buffer, n);
        }
    }
    if (errors)
        std::fclose(errors);
    return ok;
}

namespace {
    // Makes the named fixture in the folder; false (with the reason) when it cannot.
    bool MakeFixture(const std::string& name, const QDir& folder, std::string* error)
    {
        const QString path = folder.filePath(QString::fromStdString(name));
        if (name == "truncated.mp4") {
            QFile full(folder.filePath("h264_aac.mp4"));
            if (!full.exists() && !MakeFixture("h264_aac.mp4", folder, error))
                return false;
            QFile cut(path);
            return full.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly) && cut.write(full.read(3000)) == 3000;
        }
        if (name == "empty.mp4")
            return QFile(path).open(QIODevice::WriteOnly);
        if (name == "text.mp4") {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write("This is not a video.\nJust some text with a lying extension.\n") > 0;
        }
        auto it = Recipes().find(name);
        if (it == Recipes().end()) {
            *error = "no fixture named " + name;
            return false;
        }
        // Made under a temporary name, so a half-made file never counts as made.
        const QString partial = path + ".part" + QFileInfo(path).suffix().prepend('.');
        if (!RunFfmpeg(it->second + QStringList { partial }, error)) {
            QFile::remove(partial);
            return false;
        }
        QFile::remove(path);
        return QFile::rename(partial, path);
    }

    const char* const kAllFixtures[] = { "h264_aac.mp4", "h264_aac.mov", "video_only.mp4", "mpeg2.mpg", "mpeg4_mp3.avi", "wmv2.wmv",
        "flv1.flv", "hd.mp4", "tone.wav", "tone.mp3", "tone.m4a", "truncated.mp4", "empty.mp4", "text.mp4" };
} // namespace

bool MakeAllFixtures(const std::string& folder, std::string* error)
{
    QDir dir(QString::fromStdString(folder));
    if (!dir.mkpath(".")) {
        *error = "cannot make " + folder;
        return false;
    }
    for (const char* name : kAllFixtures)
        if (!dir.exists(name) && !MakeFixture(name, dir, error))
            return false;
    return true;
}

std::string FixturePath(const std::string& name)
{
#ifdef VIDLUME_FIXTURE_DIR
    // Made once for every test program by the fixture step of the test run; read only.
    const QString prepared = QDir(VIDLUME_FIXTURE_DIR).filePath(QString::fromStdString(name));
    if (QFile::exists(prepared))
        return prepared.toStdString();
#endif
    static std::mutex lock;
    std::lock_guard guard(lock);
    const QString path = Folder().filePath(QString::fromStdString(name));
    if (QFile::exists(path))
        return path.toStdString();
    std::string error;
    if (!MakeFixture(name, QDir(Folder().path()), &error)) {
        ADD_FAILURE() << "could not make the fixture " << name << ": " << error;
        QFile::remove(path);
        return {};
    }
    return path.toStdString();
}

std::string ScratchFolder()
{
    static std::mutex lock;
    static int counter = 0;
    std::lock_guard guard(lock);
    QString path = Folder().filePath(QString("scratch-%1").arg(++counter));
    QDir().mkpath(path);
    return path.toStdString();
}

} // namespace vidlume::test
