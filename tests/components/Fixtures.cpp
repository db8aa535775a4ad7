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
    return RunProgram(QStringList { "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y" } + arguments, {}, {}, error);
}

bool RunProgram(const QStringList& all, const QString& input, const QString& output, std::string* error)
{
    // posix_spawn rather than QProcess: no helper thread in the test process, so the thread
    // sanitizer sees only the program's own threads.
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
    const std::string in = input.isEmpty() ? std::string("/dev/null") : input.toStdString();
    const std::string out = output.isEmpty() ? std::string("/dev/null") : output.toStdString();
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, owned[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    if (spawned == 0)
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    const bool ok = spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok && error) {
        *error = spawned != 0 ? "cannot start " + owned[0] : owned[0] + ": ";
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
    bool WriteText(const QString& path, const QByteArray& text, std::string* error)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly) && f.write(text) == text.size())
            return true;
        *error = "cannot write " + path.toStdString();
        return false;
    }

    // A PAL program stream as dvdauthor takes it: 352x288 MPEG-2 video, and unless videoOnly an
    // AC-3 stream (440 Hz) and an MPEG-1 Layer II stream (660 Hz).
    bool MakeDvdClip(const QString& path, const char* seconds, bool videoOnly, std::string* error)
    {
        QStringList args { "-f", "lavfi", "-i", QString("testsrc2=size=352x288:rate=25:duration=%1").arg(seconds) };
        if (!videoOnly)
            args += QStringList { "-f", "lavfi", "-i", QString("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds), "-f", "lavfi",
                "-i", QString("sine=frequency=660:sample_rate=48000:duration=%1").arg(seconds), "-map", "0:v", "-map", "1:a", "-map", "2:a" };
        args += QStringList { "-target", "pal-dvd", "-s", "352x288", "-b:v", "400k", "-maxrate", "1000k" };
        args += videoOnly ? QStringList { "-an" } : QStringList { "-c:a:0", "ac3", "-b:a:0", "192k", "-c:a:1", "mp2", "-b:a:1", "128k", "-ac", "2" };
        return RunFfmpeg(args + QStringList { path }, error);
    }

    // Cuts the title set's one VOB file into parts of at most `sectors` sectors, the way a disc
    // splits its larger ones at 1 GB: VTS_nn_1.VOB, VTS_nn_2.VOB, ...
    bool SplitVob(const QDir& videoTs, int titleSet, qint64 sectors, std::string* error)
    {
        const QString first = videoTs.filePath(QString("VTS_%1_1.VOB").arg(titleSet, 2, 10, QChar('0')));
        QFile whole(first);
        if (!whole.open(QIODevice::ReadOnly)) {
            *error = "cannot read " + first.toStdString();
            return false;
        }
        const QByteArray bytes = whole.readAll();
        whole.close();
        const qint64 partSize = sectors * 2048;
        for (qint64 at = 0, part = 1; at < bytes.size(); at += partSize, ++part) {
            const QString name = videoTs.filePath(QString("VTS_%1_%2.VOB").arg(titleSet, 2, 10, QChar('0')).arg(part));
            if (!WriteText(name, bytes.mid(at, partSize), error))
                return false;
        }
        return true;
    }

    // The video DVD folder "dvd" (VIDEO_TS and an empty AUDIO_TS), made with ffmpeg, spumux and
    // dvdauthor; PAL, 352x288. Sector numbers are those of the title set's VOB sector space.
    //   Title set 1: audio 0 AC-3 stereo "en", audio 1 MPEG-1 Layer II stereo "de", subpicture 0
    //     "en" (a yellow box 160x48 at 96,200, shown from 0.5 s to 3.5 s, in the clips with a subtitle;
    //     the program chains' palette holds its colour).
    //     PGC 1: 4 s clip with subtitle, 4 chapters, sectors 0..241.
    //     PGC 2: 2 s clip with subtitle, 2 chapters, sectors 242..384.
    //     PGC 3: 0.4 s clip without subtitle, sectors 385..434 (under 100 sectors).
    //     PGC 4: the PGC 2 clip again (dvdauthor shares its cells), 3 chapters.
    //     Titles 1..4 play PGC 1..4 in turn, except title 4, whose three chapters are patched to
    //     PGC 1, PGC 2 and PGC 1 again (ranges 0..241, 242..384, 0..241; 4 + 2 + 4 s).
    //     The VOB data (435 sectors) is split into VTS_01_1.VOB, VTS_01_2.VOB (150 sectors each)
    //     and VTS_01_3.VOB (135 sectors), so title 1 crosses a file boundary.
    //   Title set 2: no audio, no subpicture; title 1 = PGC 1, a 2 s video-only clip.
    bool MakeDvdFolder(const QDir& folder, const QString& name, std::string* error)
    {
        const QString partial = folder.filePath(name + ".part");
        QDir(partial).removeRecursively();
        QDir work(partial);
        if (!work.mkpath("source") || !work.mkpath("disc/AUDIO_TS")) {
            *error = "cannot make " + partial.toStdString();
            return false;
        }
        QDir source(work.filePath("source"));
        const QString box = source.filePath("box.png");
        if (!RunFfmpeg({ "-f", "lavfi", "-i", "color=c=yellow:s=160x48,format=rgba,pad=352:288:96:200:color=black@0.0",
                           "-frames:v", "1", box },
                error)
            || !WriteText(source.filePath("sub.xml"),
                "<subpictures format=\"PAL\"><stream><spu start=\"00:00:00.50\" end=\"00:00:03.50\" image=\"" + box.toUtf8()
                    + "\" force=\"yes\"/></stream></subpictures>\n",
                error))
            return false;
        const QString sub = source.filePath("sub.xml");
        if (!MakeDvdClip(source.filePath("long0.mpg"), "4", false, error) || !MakeDvdClip(source.filePath("short0.mpg"), "2", false, error)
            || !MakeDvdClip(source.filePath("tiny.mpg"), "0.4", false, error) || !MakeDvdClip(source.filePath("silent.mpg"), "2", true, error)
            || !RunProgram({ "spumux", "-s", "0", sub }, source.filePath("long0.mpg"), source.filePath("long.mpg"), error)
            || !RunProgram({ "spumux", "-s", "0", sub }, source.filePath("short0.mpg"), source.filePath("short.mpg"), error))
            return false;
        const QByteArray s = source.path().toUtf8();
        const QByteArray xml = "<dvdauthor dest=\"" + work.filePath("disc").toUtf8() + "\">\n"
            "  <vmgm><menus><video format=\"pal\"/></menus></vmgm>\n"
            "  <titleset><titles>\n"
            "    <video format=\"pal\" resolution=\"352x288\"/>\n"
            "    <audio format=\"ac3\" lang=\"en\"/><audio format=\"mp2\" lang=\"de\"/><subpicture lang=\"en\"/>\n"
            "    <pgc><vob file=\"" + s + "/long.mpg\" chapters=\"0,1,2,3\"/></pgc>\n"
            "    <pgc><vob file=\"" + s + "/short.mpg\" chapters=\"0,1\"/></pgc>\n"
            "    <pgc><vob file=\"" + s + "/tiny.mpg\"/></pgc>\n"
            "    <pgc><vob file=\"" + s + "/short.mpg\" chapters=\"0,0.5,1\"/></pgc>\n"
            "  </titles></titleset>\n"
            "  <titleset><titles>\n"
            "    <video format=\"pal\" resolution=\"352x288\"/>\n"
            "    <pgc><vob file=\"" + s + "/silent.mpg\"/></pgc>\n"
            "  </titles></titleset>\n"
            "</dvdauthor>\n";
        if (!WriteText(source.filePath("dvd.xml"), xml, error) || !RunProgram({ "dvdauthor", "-x", source.filePath("dvd.xml") }, {}, {}, error))
            return false;
        QDir videoTs(work.filePath("disc/VIDEO_TS"));
        // Title 4's chapters: PGC 1, PGC 2, PGC 1 (each entry: 2-byte PGC number, 2-byte program).
        QFile ifo(videoTs.filePath("VTS_01_0.IFO"));
        if (!ifo.open(QIODevice::ReadWrite)) {
            *error = "cannot open VTS_01_0.IFO";
            return false;
        }
        QByteArray info = ifo.readAll();
        auto be = [&info](qint64 at, int size) {
            quint32 v = 0;
            for (int i = 0; i < size && at + i < info.size(); ++i)
                v = v << 8 | quint8(info[at + i]);
            return v;
        };
        const qint64 table = qint64(be(0xC8, 4)) * 2048;
        if (be(table, 2) != 4) {
            *error = "dvdauthor made an unexpected title table";
            return false;
        }
        const qint64 chapters = table + be(table + 8 + 3 * 4, 4);
        const char patched[] = { 0, 1, 0, 1, 0, 2, 0, 1, 0, 1, 0, 1 };
        info.replace(chapters, sizeof patched, patched, sizeof patched);
        if (!ifo.seek(0) || ifo.write(info) != info.size()) {
            *error = "cannot patch VTS_01_0.IFO";
            return false;
        }
        ifo.close();
        // The backup copy tells the same.
        QFile::remove(videoTs.filePath("VTS_01_0.BUP"));
        QFile::copy(videoTs.filePath("VTS_01_0.IFO"), videoTs.filePath("VTS_01_0.BUP"));
        if (!SplitVob(videoTs, 1, 150, error))
            return false;
        const QString target = folder.filePath(name);
        QDir(target).removeRecursively();
        if (!QDir().rename(work.filePath("disc"), target)) {
            *error = "cannot move the DVD folder into place";
            return false;
        }
        work.removeRecursively();
        return true;
    }

    // Makes the named fixture in the folder; false (with the reason) when it cannot.
    bool MakeFixture(const std::string& name, const QDir& folder, std::string* error)
    {
        const QString path = folder.filePath(QString::fromStdString(name));
        if (name == "dvd")
            return MakeDvdFolder(folder, "dvd", error);
        if (name == "dvd.iso") {
            if (!folder.exists("dvd/VIDEO_TS") && !MakeFixture("dvd", folder, error))
                return false;
            const QString partial = path + ".part";
            if (!RunProgram({ "genisoimage", "-quiet", "-dvd-video", "-V", "VIDLUME_DVD", "-o", partial, folder.filePath("dvd") }, {}, {}, error)) {
                QFile::remove(partial);
                return false;
            }
            QFile::remove(path);
            return QFile::rename(partial, path);
        }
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
        "flv1.flv", "hd.mp4", "tone.wav", "tone.mp3", "tone.m4a", "truncated.mp4", "empty.mp4", "text.mp4", "dvd", "dvd.iso" };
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
    // A path inside the DVD folder makes the whole folder.
    const std::string made = name.rfind("dvd/", 0) == 0 ? std::string("dvd") : name;
    std::string error;
    if (!MakeFixture(made, QDir(Folder().path()), &error) || !QFile::exists(path)) {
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
