// The command-line transfer, as a script runs it: the real program, no display, a private home.

#include "tests/app/PlayerDatabase.h"
#include "tests/components/Fixtures.h"
#include "tests/components/Probe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

using namespace vidlume::test;

namespace {

// One run's outcome as Finish builds it: the exit code the checks compare with 0, 1 or 2, and both
// streams as text to search for the program's messages.
struct RunResult {
    int exitCode;
    QString errors;
    QString output;
};

// Starts from this test process's own environment, so the program still finds its libraries and
// tools, then moves HOME and the XDG settings and data folders into the private home; with
// XDG_VIDEOS_DIR gone the tests find converted files under <home>/Videos, and with the display
// variables gone the program runs as from a terminal without a screen.
QProcessEnvironment Environment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.remove("XDG_VIDEOS_DIR");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    return env;
}

// Each extra entry is split at its first '=' only, so a value that itself holds '=' survives
// whole: "VIDLUME_DRIVES=G=removable:/p" gives the name VIDLUME_DRIVES and the value
// "G=removable:/p". Start returns without waiting; Finish must follow, which lets a test run two
// programs at once.
void Start(QProcess& vidlume, const QString& home, const QStringList& arguments, const QStringList& extraEnvironment = {})
{
    QProcessEnvironment env = Environment(home);
    for (const QString& pair : extraEnvironment)
        env.insert(pair.section('=', 0, 0), pair.section('=', 1));
    vidlume.setProcessEnvironment(env);
    vidlume.start(QStringLiteral(VIDLUME_EXECUTABLE), arguments);
}

// Waits at most 300000 ms, five minutes; a program ended by a signal or a crash gives -1 instead
// of its exit code, so such a run never passes a check for 0. Both streams are read only after the
// end, so each is taken whole.
RunResult Finish(QProcess& vidlume)
{
    EXPECT_TRUE(vidlume.waitForFinished(300000));
    return { vidlume.exitStatus() == QProcess::NormalExit ? vidlume.exitCode() : -1, QString::fromLocal8Bit(vidlume.readAllStandardError()),
        QString::fromLocal8Bit(vidlume.readAllStandardOutput()) };
}

// Arguments go to the program as given, with no shell in between, so names with spaces or a
// leading dash need no quoting.
RunResult SendTo(const QString& home, const QStringList& arguments, const QStringList& extraEnvironment = {})
{
    QProcess vidlume;
    Start(vidlume, home, arguments, extraEnvironment);
    return Finish(vidlume);
}

} // namespace

// Four inputs in one run: a good clip, a sound file, an empty MP4 and a text file; one failure
// makes the whole run fail while the others are still converted.
TEST(SendToTest, ConvertsWhatItCanAndSaysWhatItCannot)
{
    QTemporaryDir home;
    // ScratchFolder gives a std::string; its c_str() becomes a QString through the const char*
    // constructor, which reads it as UTF-8.
    const QString folder = ScratchFolder().c_str();
    const QString video = folder + "/clip.mp4", audio = folder + "/song.mp3", text = folder + "/notes.txt";
    const QString broken = folder + "/broken.mp4";
    QFile::copy(QString::fromStdString(FixturePath("h264_aac.mp4")), video);
    QFile::copy(QString::fromStdString(FixturePath("tone.mp3")), audio);
    QFile::copy(QString::fromStdString(FixturePath("empty.mp4")), broken);
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not media\n");
    notes.close();

    // The same private home is used by both runs below, so the second one meets the first one's
    // output in Videos.
    RunResult first = SendTo(home.path(), { "-sendto=My Computer", video, audio, broken, text });
    EXPECT_NE(first.exitCode, 0);
    EXPECT_TRUE(first.errors.contains("An error occured during the transfer. The source item was not transferred to the target."))
        << first.errors.toStdString();
    // The text file is named in the message by the full path it was given as.
    EXPECT_TRUE(first.errors.contains(QString("The format of %1 is not supported.").arg(text))) << first.errors.toStdString();

    const QString videos = home.path() + "/Videos";
    // The converted clip keeps its base name and its streams as the checks expect them: H.264 at
    // 320x240 and AAC at 44100 Hz.
    ProbedFile out = Probe((videos + "/clip.mp4").toStdString());
    ASSERT_TRUE(out.opened) << first.errors.toStdString();
    ASSERT_NE(out.Video(), nullptr);
    EXPECT_EQ(out.Video()->codec, "h264");
    EXPECT_EQ(out.Video()->width, 320);
    EXPECT_EQ(out.Video()->height, 240);
    ASSERT_NE(out.Audio(), nullptr);
    EXPECT_EQ(out.Audio()->codec, "aac");
    EXPECT_EQ(out.Audio()->sampleRate, 44100);
    // The sound file, sent to a video format, gives a file with only its sound; the broken one
    // leaves nothing behind.
    EXPECT_EQ(QDir(videos).entryList(QDir::Files, QDir::Name), QStringList({ "clip.mp4", "song.mp4" }));
    ProbedFile song = Probe((videos + "/song.mp4").toStdString());
    EXPECT_EQ(song.Video(), nullptr);
    ASSERT_NE(song.Audio(), nullptr);
    EXPECT_EQ(song.Audio()->codec, "aac");

    // A second run never overwrites: the new file gets the next free name.
    const QByteArray before = [&] { QFile f(videos + "/clip.mp4"); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // Only the clip this time; clip.mp4 already exists, so the new output must be "clip (2).mp4",
    // and the first file's bytes, kept in before, must come back unchanged.
    RunResult second = SendTo(home.path(), { "-sendto=My Computer", video });
    EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
    EXPECT_TRUE(QFile::exists(videos + "/clip (2).mp4"));
    QFile again(videos + "/clip.mp4");
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), before);
}

// A name no target has and a known name in another case are both refused, so target names are
// matched exactly.
TEST(SendToTest, UnknownTargetIsRefused)
{
    QTemporaryDir home;
    for (const char* name : { "-sendto=Apple Watch", "-sendto=my computer" }) {
        RunResult run = SendTo(home.path(), { name, "clip.mp4" });
        EXPECT_NE(run.exitCode, 0);
        // mid(8) cuts the eight characters of "-sendto=" off, so the message must quote the name
        // just as it was typed.
        EXPECT_TRUE(run.errors.contains(QString("Unable to send files to %1.").arg(QString(name).mid(8)))) << run.errors.toStdString();
    }
}

// What scripts do with the command line: list a folder's items, pick some, choose the format by
// its name, name a file that looks like a switch - also where a display is named but unreachable.
TEST(SendToTest, ThePlayersAndTheNetbookTakeFilesFromScripts)
{
    QTemporaryDir home;
    const QString folder = ScratchFolder().c_str();
    // Two folders given to the program as removable drives through VIDLUME_DRIVES: player is laid
    // out by MakePlayer as the library expects a player, stick stays an empty folder.
    const QString video = folder + "/clip.mp4", player = folder + "/player", stick = folder + "/stick";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("h264_aac.mp4")), video));
    ASSERT_TRUE(QDir().mkpath(player));
    ASSERT_TRUE(QDir().mkpath(stick));
    ASSERT_TRUE(MakePlayer(player));
    // One "NAME=value" string for Start to split at its first '='; the value maps each letter to a
    // folder, comma-separated.
    const QString drives = "VIDLUME_DRIVES=G=removable:" + player + ",H=removable:" + stick;

    // The iPad target converts into Videos/iTunes in the home and adds the file to the player on
    // G:; ReadPlayer then reads its database back and must find exactly one track, titled after
    // the file's base name, whose copy is on the player.
    RunResult run = SendTo(home.path(), { "-sendto=Apple iPad", video }, { drives });
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/Videos/iTunes/clip.mp4"));
    const std::vector<PlayerTrack> tracks = ReadPlayer(player);
    ASSERT_EQ(tracks.size(), 1u) << run.errors.toStdString();
    EXPECT_EQ(tracks[0].title, "clip");
    EXPECT_TRUE(QFileInfo(tracks[0].file).isFile());

    // No player: the file is converted and stays, the script is told where and that it is on no
    // player, and the run fails.
    run = SendTo(home.path(), { "-sendto=Apple iPod", video }, { "VIDLUME_DRIVES=H=removable:" + stick });
    // In these tests 1 follows a run that went ahead but could not finish, while 2 follows a
    // command line the program refused before converting anything.
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("The files were copied to " + home.path() + "/Videos/iTunes and")) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("They are not on a player: no player is connected.")) << run.errors.toStdString();
    // The file converted this time is "clip (2).mp4" because the first run's clip.mp4 is still in
    // Videos/iTunes.
    EXPECT_TRUE(run.errors.contains("  failed: clip (2).mp4 stays in " + home.path() + "/Videos/iTunes.")) << run.errors.toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/Videos/iTunes/clip (2).mp4"));

    // -drive=H: picks the stick by its letter from the drive table, and the file lands at the
    // stick's top level.
    run = SendTo(home.path(), { "-sendto=Netbook", "-drive=H:", video }, { drives });
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(QFileInfo::exists(stick + "/clip.mp4"));
    // Q: is not in the table: the run is refused with 2, and the message lists the drives there
    // are, each as "letter: folder".
    run = SendTo(home.path(), { "-sendto=Netbook", "-drive=Q:", video }, { drives });
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.errors.contains("H: " + stick)) << run.errors.toStdString();
    // The netbook's player plays MPEG-4 alone: no other format goes onto its stick.
    run = SendTo(home.path(), { "-sendto=Netbook", "-drive=H:", "-format=Wave Audio (WAV)", video }, { drives });
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.errors.contains("unknown format")) << run.errors.toStdString();
    // Only the earlier netbook run's file is on the stick, so neither refused run wrote anything
    // there.
    EXPECT_EQ(QDir(stick).entryList(QDir::Files), QStringList { "clip.mp4" });
}

TEST(SendToTest, ScriptsListPickAndChooseTheFormat)
{
    QTemporaryDir home;
    const QString folder = ScratchFolder().c_str();
    // The names fix the listing order, since '-' sorts before letters: item 1 is "-dash.mp3", 2 "a
    // tone.wav", 3 "b clip.mp4"; the empty text file is no media and gets no number.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("tone.wav")), folder + "/a tone.wav"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("h264_aac.mp4")), folder + "/b clip.mp4"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("tone.mp3")), folder + "/-dash.mp3"));
    QFile notes(folder + "/c notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    const QString videos = home.path() + "/Videos";

    // A list prints one line per media item on standard output: its number, a tab, then the name
    // and its details joined by " | ".
    RunResult list = SendTo(home.path(), { "-list", "-source=My Computer", folder });
    EXPECT_EQ(list.exitCode, 0) << list.errors.toStdString();
    const QStringList lines = list.output.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << list.output.toStdString();
    EXPECT_TRUE(lines[0].startsWith("1\t-dash.mp3 | Duration: 0:02")) << lines[0].toStdString();
    EXPECT_TRUE(lines[2].startsWith("3\tb clip.mp4 | Duration: 0:02 | Resolution: 320 x 240")) << lines[2].toStdString();
    EXPECT_TRUE(QDir(videos).isEmpty()) << "a list converts nothing";

    // All cases share one home, so written lists everything in Videos after that case, files of
    // earlier cases included; the cases must stay in this order.
    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
        QStringList written; // in the videos folder afterwards
        QString said;        // on standard error
        QStringList environment = {};
    };
    // Case 1 picks item 2 by its listed number and names the format in another case than the
    // program lists it, so format names match regardless of case, and runs with a display named
    // that nobody serves. Case 2 uses "--" so "-dash.mp3" is a file. Case 3 lacks it, so the whole
    // run is refused and even "b clip.mp4" is not converted. Cases 4 to 6 are refused with the
    // valid choices or the bad number named.
    const Case cases[] = {
        { "the second item as MP3, with an unreachable display", { "-sendto=My Computer", "-format=lame mp3 encoded audio (mp3)", "-items=2", folder },
            0, { "a tone.mp3" }, "", { "DISPLAY=:97" } },
        { "a file named like a switch, after --", { "-sendto=My Computer", "-format=Wave Audio (WAV)", "--", folder + "/-dash.mp3" }, 0,
            { "-dash.wav", "a tone.mp3" }, "" },
        { "a file named like a switch, without --", { "-sendto=My Computer", folder + "/b clip.mp4", "-dash.mp3" }, 2,
            { "-dash.wav", "a tone.mp3" }, "unknown switch \"-dash.mp3\"" },
        { "an unknown format lists the formats", { "-sendto=My Computer", "-format=OGG", folder }, 2, { "-dash.wav", "a tone.mp3" },
            "LAME MP3 Encoded Audio (MP3)" },
        { "an item past the end", { "-sendto=My Computer", "-items=4", folder }, 2, { "-dash.wav", "a tone.mp3" }, "there is no item 4" },
        { "an unknown source lists the sources", { "-list", "-source=Floppy" }, 2, { "-dash.wav", "a tone.mp3" }, "My Computer" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run = SendTo(home.path(), c.arguments, c.environment);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors.toStdString();
        EXPECT_EQ(QDir(videos).entryList(QDir::Files, QDir::Name), c.written);
        // An empty said checks no message, only the exit code and the folder.
        if (!c.said.isEmpty()) {
            EXPECT_TRUE(run.errors.contains(c.said)) << run.errors.toStdString();
        }
    }
}

// Two programs converting the same file into the same folder at the same time: each gets its own
// name, and both files are complete.
TEST(SendToTest, TwoProgramsAtOnceNeverShareAName)
{
    QTemporaryDir home;
    // The fixture itself is the source, so both programs read one file and both want the name
    // "h264_aac.mp4".
    const QString clip = QString::fromStdString(FixturePath("h264_aac.mp4"));
    QProcess first, second;
    // Both are started before either is waited on, so their conversions overlap in time.
    Start(first, home.path(), { "-sendto=My Computer", clip });
    Start(second, home.path(), { "-sendto=My Computer", clip });
    RunResult one = Finish(first), two = Finish(second);
    EXPECT_EQ(one.exitCode, 0) << one.errors.toStdString();
    EXPECT_EQ(two.exitCode, 0) << two.errors.toStdString();
    const QString videos = home.path() + "/Videos";
    // Hidden entries and folders are listed too, so a temporary or partial file left behind fails
    // the check, not only a wrong final name.
    ASSERT_EQ(QDir(videos).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
        QStringList({ "h264_aac (2).mp4", "h264_aac.mp4" }));
    for (const char* name : { "/h264_aac.mp4", "/h264_aac (2).mp4" }) {
        ProbedFile out = Probe((videos + name).toStdString());
        EXPECT_TRUE(out.opened && out.Video() && out.Audio()) << name;
    }
}

// A script that reads only the first line of standard error and closes it: the conversion still
// ends normally.
TEST(SendToTest, AClosedStandardErrorDoesNotEndTheProgram)
{
    QTemporaryDir home;
    // Once the read end is closed, a write to the pipe raises SIGPIPE, whose default action ends
    // the process, or fails with EPIPE where that signal is ignored.
    int errors[2];
    ASSERT_EQ(::pipe(errors), 0);
    ::close(errors[0]); // nobody reads
    // fork and exec give direct control over the child's descriptor 2, which here is only the
    // pipe's write end.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Only in the child: descriptor 2 becomes the pipe, the environment is rebuilt for the private
    // home and execl replaces the process; _exit(127) runs only if exec fails and skips this test
    // process's exit handlers.
    if (child == 0) {
        ::dup2(errors[1], STDERR_FILENO);
        const QProcessEnvironment env = Environment(home.path());
        // setenv with overwrite 1 copies the whole map into the child's own environment, but it
        // only adds and replaces, so the display variables inherited from the test still need
        // unsetenv below.
        for (const QString& key : env.keys())
            ::setenv(key.toLocal8Bit().constData(), env.value(key).toLocal8Bit().constData(), 1);
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_VIDEOS_DIR" })
            ::unsetenv(name);
        const std::string clip = FixturePath("tone.wav");
        ::execl(VIDLUME_EXECUTABLE, VIDLUME_EXECUTABLE, "-sendto=My Computer", clip.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(errors[1]);
    // waitpid blocks until the child ends; WIFEXITED is false if a signal such as SIGPIPE ended
    // it, and the message then gives that signal's number.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // A WAV source sent with no format comes out as tone.mp4 in the home's Videos folder.
    EXPECT_TRUE(QFile::exists(home.path() + "/Videos/tone.mp4"));
}

// A file name that is not UTF-8 (a Latin-1 "café") is listed, converted and named after as the
// bytes it is; a lossy reading of the name would not find the file.
TEST(SendToTest, NamesThatAreNotTextAreTakenAsTheirBytes)
{
    QTemporaryDir home;
    const std::string folder = ScratchFolder();
    // A std::string keeps the byte as it is; the source file is then written with fopen on those
    // bytes.
    const std::string name = "caf\xe9";
    {
        QFile source(QString::fromStdString(FixturePath("tone.wav")));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        FILE* copy = std::fopen((folder + "/" + name + ".wav").c_str(), "wb");
        ASSERT_NE(copy, nullptr);
        const QByteArray bytes = source.readAll();
        ASSERT_EQ(std::fwrite(bytes.constData(), 1, bytes.size(), copy), size_t(bytes.size()));
        std::fclose(copy);
    }
    // Runs the program with byte arguments through execv, its standard output going to a mkstemp
    // file; arguments come by value so argv can point into their writable data(). Returns the exit
    // status, or -1 when a signal ended the child.
    const auto run = [&](std::vector<std::string> arguments, std::string* output) {
        // mkstemp writes the six X's over in place, so the name must be a writable array, not a
        // literal.
        char outputPath[] = "/tmp/vidlume-output-XXXXXX";
        const int outputFile = ::mkstemp(outputPath);
        EXPECT_GE(outputFile, 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(outputFile, STDOUT_FILENO);
            const QProcessEnvironment env = Environment(home.path());
            for (const QString& key : env.keys())
                ::setenv(key.toLocal8Bit().constData(), env.value(key).toLocal8Bit().constData(), 1);
            for (const char* unset : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_VIDEOS_DIR" })
                ::unsetenv(unset);
            std::vector<char*> argv { const_cast<char*>(VIDLUME_EXECUTABLE) };
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(VIDLUME_EXECUTABLE, argv.data());
            ::_exit(127);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        // The output is read by path after the child ended; a new ifstream starts at offset 0,
        // wherever the child's writes left the shared descriptor's offset.
        output->assign(std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(outputPath)), {});
        ::close(outputFile);
        ::unlink(outputPath);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string listed;
    EXPECT_EQ(run({ "-list", folder }, &listed), 0);
    // Everything before the first " | " must be the number, a tab and the name byte for byte, so
    // the name was printed without being re-encoded.
    EXPECT_EQ(listed.substr(0, listed.find(" | ")), "1\t" + name + ".wav");

    std::string said;
    EXPECT_EQ(run({ "-sendto=My Computer", "-format=LAME MP3 Encoded Audio (MP3)", folder + "/" + name + ".wav" }, &said), 0);
    // The converted file keeps the source's name bytes and takes the .mp3 extension of the chosen
    // format.
    const std::string converted = home.path().toStdString() + "/Videos/" + name + ".mp3";
    const ProbedFile out = Probe(converted);
    EXPECT_TRUE(out.opened && out.Audio());
    // Qt's own clean-up cannot name these files.
    ::unlink(converted.c_str());
    ::unlink((folder + "/" + name + ".wav").c_str());
}
