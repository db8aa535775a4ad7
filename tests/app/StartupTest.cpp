// Start-up's pieces: the command line and the outside decoder's settings.

#include "app/CExCommandLineInfo.h"
#include "app/CQuillmoorApp.h"
#include "app/CQuillmoorDoc.h"
#include "platform/shell/CShell.h"
#include "tests/app/RecordingErrorSink.h"
#include "ui/CRegistry.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace vidlume;

TEST(StartupTest, CommandLineSwitchesAndFiles)
{
    struct Case {
        QStringList arguments;
        QString sendTo;
        QStringList files;
        // Cases are valid unless they say otherwise.
        bool valid = true;
    };
    // After the first "--" every argument is a file, a later "--" too; a lone "-" is a file;
    // "-sendto=" gives an empty name. Items start at 1, and a range must not go backwards.
    const Case cases[] = {
        { { "-sendto=My Computer", "a.avi", "b.mp4" }, "My Computer", { "a.avi", "b.mp4" } },
        { { "a.avi", "--sendto=Apple iPad" }, "Apple iPad", { "a.avi" } },
        { { "-sendto=One", "-xsendto=Two=2" }, "Two=2", {} },   // a later switch replaces an earlier one
        { { "/sendto=x", "b.avi" }, "", { "/sendto=x", "b.avi" } }, // a leading '/' is a path
        { { "-SENDTO=x" }, "", {}, false },                     // the key is case-sensitive: unknown
        { { "-sendto=" }, "", {} },
        { { "-nologo", "a.avi" }, "", {}, false },             // an unknown switch is a usage error
        { { "-sendto=x", "-film.mp4" }, "x", {}, false },      // ... so is a file looking like one
        { { "-sendto=x", "--", "-film.mp4", "--", "-list" }, "x", { "-film.mp4", "--", "-list" } },
        { { "-sendto=x", "-" }, "x", { "-" } },
        { { "-items=1,3-5" }, "", {} },
        { { "-items=0" }, "", {}, false },
        { { "-items=3-1" }, "", {}, false },
        { { "-items=a" }, "", {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        CExCommandLineInfo info;
        EXPECT_EQ(info.Parse(c.arguments), c.valid) << info.m_error.toStdString();
        // For a rejected command line only a non-empty error text is required; the switch and file
        // fields are not checked.
        if (!c.valid) {
            EXPECT_FALSE(info.m_error.isEmpty());
            continue;
        }
        EXPECT_EQ(info.m_sendTo, c.sendTo);
        EXPECT_EQ(info.m_files, c.files);
    }
    CExCommandLineInfo all;
    ASSERT_TRUE(all.Parse({ "-list", "-source=Audio CD", "-drive=F:", "-items=2,1-2,4", "-format=MP3", "-profile=p" }));
    EXPECT_TRUE(all.m_list);
    EXPECT_EQ(all.m_source, "Audio CD");
    EXPECT_EQ(all.m_drive, "F:");
    EXPECT_EQ(all.m_format, "MP3");
    EXPECT_EQ(all.m_profile, "p");
    // Positions are sorted and repeats dropped: "2,1-2,4" gives 2, 1, 2 and 4, which becomes 1, 2,
    // 4.
    EXPECT_EQ(all.m_itemPositions, QList<int>({ 1, 2, 4 }));
}

TEST(StartupTest, OutsideDecoderBlacklistGetsTheProgramOnce)
{
    // Reads the value back, returning "<missing>" when it is absent, so a missing value can be
    // told apart from an empty one.
    auto blacklist = [] {
        CRegistry key;
        key.Open("Software\\GNU\\ffdshow", true);
        return key.ReadString("blacklist", "<missing>");
    };
    auto set = [](const QString& value) {
        CRegistry key;
        ASSERT_EQ(key.Open("Software\\GNU\\ffdshow", false), ERROR_SUCCESS);
        key.WriteString("blacklist", value);
    };
    // The calls run in order against one stored value: missing stays missing, empty stays empty, a
    // list gets the name and ';' appended, and a second call on a list that already holds the name
    // changes nothing.
    CQuillmoorApp::ExcludeFromOutsideDecoder("vidlume");
    EXPECT_EQ(blacklist(), "<missing>") << "a missing value is not created";
    set("");
    CQuillmoorApp::ExcludeFromOutsideDecoder("vidlume");
    EXPECT_EQ(blacklist(), "") << "an empty value is not filled";
    set("game.exe;");
    CQuillmoorApp::ExcludeFromOutsideDecoder("vidlume");
    EXPECT_EQ(blacklist(), "game.exe;vidlume;");
    CQuillmoorApp::ExcludeFromOutsideDecoder("vidlume");
    EXPECT_EQ(blacklist(), "game.exe;vidlume;") << "already listed: unchanged";

    // Written by someone else without quotes: every ';' survives, and the program joins the list.
    QString file;
    {
        CRegistry key;
        key.Open("Software\\GNU\\ffdshow", true);
        // Finds the native settings file behind the key, so the test can write the value itself as
        // another program would.
        file = QSettings(QSettings::NativeFormat, QSettings::UserScope, "GNU", "ffdshow").fileName();
    }
    for (const char* written : { "game.exe;tool.exe;", "a;b;;c" }) {
        SCOPED_TRACE(written);
        QFile raw(file);
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Writes the value raw, without quotes; "game.exe;tool.exe;" must read back unchanged and
        // then become "game.exe;tool.exe;vidlume;".
        raw.write(QByteArray("[General]\nblacklist=") + written + "\n");
        raw.close();
        EXPECT_EQ(blacklist(), written);
        CQuillmoorApp::ExcludeFromOutsideDecoder("vidlume");
        EXPECT_EQ(blacklist(), QString(written) + "vidlume;");
    }
}

// A file named in the normal start becomes the document's path; one that cannot be opened is
// reported and ends the start.
TEST(StartupTest, AFileOfTheNormalStartBecomesTheDocumentsPath)
{
    // Errors are collected by a recording sink instead of being shown; the sink is unset before
    // the test ends.
    test::CRecordingErrorSink errors;
    SetErrorSink(&errors);
    QTemporaryDir dir;
    const QString readable = dir.filePath("clip.mp4"), unreadable = dir.filePath("locked.mp4");
    for (const QString& path : { readable, unreadable }) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Empty permissions make the file unreadable for any user but root, which is why the expected
    // result of that case depends on the user.
    QFile::setPermissions(unreadable, QFileDevice::Permissions());
    const bool root = ::geteuid() == 0; // root reads any file
    struct Case {
        QString path;
        bool opens;
    };
    const Case cases[] = { { readable, true }, { dir.filePath("missing.mp4"), false }, { dir.path(), false }, { unreadable, root } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Cleared for each case, so each one must report exactly one error when the file fails to
        // open and none when it opens.
        errors.errors.clear();
        CQuillmoorDoc document;
        EXPECT_EQ(CQuillmoorApp::OpenDocumentFile(document, c.path), c.opens);
        // A file that fails to open leaves the document without a path.
        EXPECT_EQ(document.GetPathName(), c.opens ? c.path : QString());
        EXPECT_EQ(errors.errors.size(), c.opens ? 0 : 1);
    }
    SetErrorSink(nullptr);
}

// The video editor that is not installed is no silent no-op: the user is told what is missing.
TEST(StartupTest, AMissingVideoEditorIsReported)
{
    // The test needs a machine where the editor cannot be found; otherwise it stops here.
    ASSERT_TRUE(CShell::FindProgram("Trimwell.exe").isEmpty()) << "this machine has the editor";
    test::CRecordingErrorSink errors;
    SetErrorSink(&errors);
    EXPECT_FALSE(CQuillmoorApp::LaunchCompanionEditor(QString()));
    SetErrorSink(nullptr);
    ASSERT_EQ(errors.errors.size(), 1);
    // The single report has to name the missing editor in lower case.
    EXPECT_TRUE(errors.errors.front().contains("trimwell")) << errors.errors.front().toStdString();
}
