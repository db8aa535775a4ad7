// The check for a newer build and its dialog, against a web server on this machine.

#include "tests/app/LocalHttpServer.h"
#include "tests/app/RecordingErrorSink.h"

#include "tests/components/Fixtures.h"

#include "app/CCloseAppDlg.h"
#include "app/CQuillmoorApp.h"
#include "app/CQuillmoorDoc.h"
#include "app/CUpdateDlg.h"
#include "devices/CComputerSrcDev.h"
#include "devices/CComputerTgtDev.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/net/CHttpFetcher.h"
#include "platform/settings/CSettingsStore.h"
#include "res/CStringTable.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

using namespace vidlume;
using namespace vidlume::test;

namespace {

const QByteArray kNotice = R"(<?xml version="1.0" encoding="UTF-8"?>
<builds>
  <build language="DE" number="40" date="2026-11-01"><setupurl>http://127.0.0.1:1/de.deb</setupurl></build>
  <build language="us" number="33" date="2026-11-02"><setupurl>SETUP</setupurl></build>
  <other language="US" date="2026-11-03"><setupurl>http://127.0.0.1:1/no-number.deb</setupurl></other>
</builds>)";

// A notice that offers build 33 for the program's language.
QByteArray NoticeFor(const QString& setupAddress, const QString& sha256 = {})
{
    const QString hash = sha256.isEmpty() ? QString() : QStringLiteral(" sha256=\"%1\"").arg(sha256);
    // An empty checksum leaves the sha256 attribute out entirely, so a notice without one can be
    // told apart from one with a bad value; otherwise the attribute starts with a space so it
    // joins the element's other attributes.
    return QStringLiteral("<builds><build language=\"US\" number=\"33\"%1><setupurl>%2</setupurl></build></builds>").arg(hash, setupAddress).toUtf8();
}

// What the process writes to its standard error while it lives.
class CCapturedStandardError {
public:
    // Flushes buffered stderr text first so that earlier output stays out of the capture. It then
    // keeps a duplicate of descriptor 2 in m_saved and points descriptor 2 at the temporary file,
    // so later writes to stderr in this process land in the file.
    CCapturedStandardError()
    {
        std::fflush(stderr);
        m_file.open();
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    // Restores on destruction too, so a capture whose Text is never read still gives stderr back.
    ~CCapturedStandardError() { Restore(); }
    // Text ends the capture before reading, so anything printed after it goes to the real stderr.
    // A second call returns the same text, because Restore then does nothing.
    QString Text()
    {
        Restore();
        // Reads from the start whatever was written through the descriptor.
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    void Restore()
    {
        // m_saved is -1 once restored, so Text and the destructor can both call this without
        // undoing each other.
        if (m_saved < 0)
            return;
        // Flushes stdio while descriptor 2 still points at the file, so text written just before
        // lands in the capture and not on the real stderr.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// Runs the check and waits for its answer.
std::optional<bool> Check(CUpdateDlg& dialog, int runningBuild)
{
    // Empty until the callback fires. If no answer comes within 500 waits of 20 ms (about 10 s),
    // the empty optional fails the caller's comparison with true or false instead of hanging the
    // test.
    std::optional<bool> result;
    dialog.CheckForUpdate(runningBuild, [&](bool newer) { result = newer; });
    // qWait processes events, which is what lets the check's replies and its callback run at all.
    for (int i = 0; i < 500 && !result; ++i)
        QTest::qWait(20);
    return result;
}

// Each test gets a plain server for the notice and a TLS server for the setup program. The stored
// update address points at the notice.
class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Errors meant for the user are recorded in errors, so tests can count and read them.
        SetErrorSink(&errors);
        // 1000 bytes of 'x', the setup program that the first download test expects to get whole.
        secure.Serve("/setup.deb", { QByteArray(1000, 'x') });
        QByteArray notice = kNotice;
        // replace changes notice in place, putting the TLS server's address where SETUP stood, so
        // build 33's setup program is fetched from the secure server.
        server.Serve("/vidlume.xml", { notice.replace("SETUP", secure.Address("/setup.deb").toUtf8()) });
        CSettingsStore::WriteProfileString("General", "UpdateAddress", server.Address("/vidlume.xml"));
        // Short timeouts let hanging-server cases end within the tests' waits. The 3000 ms fetch
        // timeout stays under the roughly 10 s that Check waits. TearDown puts back 30 s and 10 s.
        CUpdateDlg::SetDownloadTimeout(1000);
        CHttpFetcher::SetTimeout(3000);
    }
    void TearDown() override
    {
        // Detaches the sink before errors is destroyed with the fixture.
        SetErrorSink(nullptr);
        CUpdateDlg::SetDownloadTimeout(30'000);
        CHttpFetcher::SetTimeout(10'000);
    }

    // Runs the download the dialog offers to its end.
    int Download(CUpdateDlg& dialog)
    {
        // exec runs a modal loop and returns only when the dialog ends. The download is therefore
        // started from a zero timer that fires inside that loop. The result is Accepted when the
        // file is kept and Rejected otherwise.
        QTimer::singleShot(0, &dialog, [&] { dialog.OnDownloadNow(); });
        return dialog.exec();
    }

    CRecordingErrorSink errors;
    CLocalHttpServer server;
    CLocalHttpServer secure { CLocalHttpServer::kTls };
};

} // namespace

TEST(UpdateNoticeTest, TheLastBuildOfTheLanguageCounts)
{
    CUpdateDlg::Notice notice;
    // kNotice is used unchanged here, so the address is still the SETUP placeholder. The DE
    // element is another language and the element without a number is skipped, which leaves build
    // 33 with language "us" matched against "US".
    ASSERT_TRUE(CUpdateDlg::ParseNotice(kNotice, "US", &notice));
    EXPECT_EQ(notice.buildNumber, 33) << "case is ignored; an element without a number is passed over";
    EXPECT_EQ(notice.setupAddress, "SETUP");
    EXPECT_EQ(notice.date, "2026-11-02");
    CUpdateDlg::Notice none;
    EXPECT_TRUE(CUpdateDlg::ParseNotice(kNotice, "FR", &none));
    EXPECT_EQ(none.buildNumber, -1);
    EXPECT_FALSE(CUpdateDlg::ParseNotice("no XML at all", "US", &none));
    EXPECT_FALSE(CUpdateDlg::ParseNotice("", "US", &none));

    // A later element replaces all an earlier one said: its number never goes with the other
    // build's setup program or checksum.
    CUpdateDlg::Notice later;
    // Build 5 carries a checksum and a padded address, and build 6 carries neither. Taking build 6
    // must clear both fields rather than keep build 5's.
    ASSERT_TRUE(CUpdateDlg::ParseNotice(R"(<b><build language="US" number="5" sha256="AB12"><setupurl> https://h/5.deb </setupurl></build>
        <build language="US" number="6"/></b>)",
        "US", &later));
    EXPECT_EQ(later.buildNumber, 6);
    EXPECT_EQ(later.setupAddress, "");
    EXPECT_EQ(later.sha256, "");
    // Reusing later shows that a fresh parse fills every field anew. The lower-case language "us"
    // still matches, and the checksum comes back as written.
    ASSERT_TRUE(CUpdateDlg::ParseNotice(NoticeFor("https://h/7.deb", "ab12"), "us", &later));
    EXPECT_EQ(later.setupAddress, "https://h/7.deb");
    EXPECT_EQ(later.sha256, "ab12");
}

TEST_F(UpdateCheckTest, ANewerBuildIsDownloadedWhole)
{
    CUpdateDlg older;
    // A running build equal to the offered 33 is no update.
    EXPECT_EQ(Check(older, 33), false) << "the same build is no update";
    // The notice's address may have moved: the server's redirect is followed.
    server.Serve("/old.xml", { {}, true, false, 302, "/vidlume.xml" });
    CSettingsStore::WriteProfileString("General", "UpdateAddress", server.Address("/old.xml"));
    CUpdateDlg dialog;
    // Running build 32 is below 33. Because the setup address is https, the download button is
    // enabled.
    ASSERT_EQ(Check(dialog, 32), true);
    EXPECT_TRUE(errors.errors.isEmpty());
    EXPECT_TRUE(dialog.GetDownloadButton()->isEnabled());

    EXPECT_EQ(Download(dialog), QDialog::Accepted);
    // Integer division gives 1000 * 100 / 4096 = 24, so after a 1000-byte file the bar shows 24,
    // not 100.
    EXPECT_EQ(dialog.GetProgressBar()->value(), 1000 * 100 / 4096) << "a small file counts against 4096 bytes";
    QFile downloaded(dialog.GetDownloadPath());
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), QByteArray(1000, 'x'));
    // The saved file takes the last path segment of the setup address as its name.
    EXPECT_EQ(QFileInfo(dialog.GetDownloadPath()).fileName(), "setup.deb");
    QFile::remove(dialog.GetDownloadPath());
}

TEST_F(UpdateCheckTest, OnlyAWholeAndRightSetupProgramIsKept)
{
    const QByteArray program(5000, 'p');
    // The right digest is given in upper-case hex while the file's digest is compared regardless
    // of case. The wrong one is a real digest of other bytes, in lower case.
    const QString rightHash = QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex().toUpper();
    const QString wrongHash = QCryptographicHash::hash("another", QCryptographicHash::Sha256).toHex();
    // The TLS copy is the target of the redirect case, and the plain copy is the http target of
    // the downgrade case.
    secure.Serve("/program.deb", { program });
    server.Serve("/program.deb", { program });
    struct Case {
        const char* what;
        CLocalHttpServer::Answer setup;
        QString sha256;
        bool kept;
        bool saysWhy;
    };
    // kept means the dialog accepts and the file stays; saysWhy means an error reached the sink.
    // The case without an announced length is rejected without a message. The cut-short case
    // announces 5000 bytes but sends 1000.
    const Case cases[] = {
        { "the right checksum (any case)", { program }, rightHash, true, false },
        { "a redirect to the program", { {}, true, false, 302, "/program.deb" }, rightHash, true, false },
        { "a wrong checksum", { program }, wrongHash, false, true },
        { "a checksum that is no hex", { program }, "not a checksum", false, true },
        { "a redirect down to http", { {}, true, false, 302, server.Address("/program.deb") }, {}, false, true },
        { "cut short", { program.left(1000), true, false, 200, {}, 5000 }, {}, false, true },
        { "no length announced", { program, false }, {}, false, false },
        { "a server that hangs", { {}, true, true }, {}, false, true },
        { "no such file", { "gone", true, false, 404 }, {}, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.errors.clear();
        // Each case replaces both the setup answer and the notice, so the checksum belongs to this
        // case alone.
        secure.Serve("/setup.deb", c.setup);
        server.Serve("/vidlume.xml", { NoticeFor(secure.Address("/setup.deb"), c.sha256) });
        CUpdateDlg dialog;
        // A running build of 1 is always below the offered 33.
        ASSERT_EQ(Check(dialog, 1), true);
        EXPECT_EQ(Download(dialog), c.kept ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(QFile::exists(dialog.GetDownloadPath()), c.kept);
        // A dropped file must take its private folder with it. A kept one is cleaned up by the
        // test below.
        EXPECT_FALSE(QDir(QFileInfo(dialog.GetDownloadPath()).path()).exists() && !c.kept) << "the private folder goes too";
        EXPECT_EQ(!errors.errors.isEmpty(), c.saysWhy) << errors.errors.join("; ").toStdString();
        if (c.kept) {
            QFile kept(dialog.GetDownloadPath());
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), program);
            QFile::remove(dialog.GetDownloadPath());
            // rmdir removes the folder only when it is empty, which the remove above has just made
            // it.
            QDir().rmdir(QFileInfo(dialog.GetDownloadPath()).path());
        }
    }
}

TEST_F(UpdateCheckTest, APlainHttpSetupProgramIsOnlyOfferedThroughTheBrowser)
{
    server.Serve("/setup.deb", { "x" });
    // This notice offers a setup program at a plain http address.
    server.Serve("/vidlume.xml", { NoticeFor(server.Address("/setup.deb")) });
    CUpdateDlg dialog;
    ASSERT_EQ(Check(dialog, 1), true) << "the build is still announced";
    // The build is offered, but the button stays disabled for an address that is not https.
    EXPECT_FALSE(dialog.GetDownloadButton()->isEnabled());

    // OnDownloadNow is called anyway, as a click would do. The dialog is then closed by hand,
    // since nothing else ends it.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.OnDownloadNow();
        dialog.reject();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    // The refusal comes before any request, before any download path is chosen, and with one error
    // that names https.
    EXPECT_EQ(server.Requests("/setup.deb"), 0);
    EXPECT_TRUE(dialog.GetDownloadPath().isEmpty());
    ASSERT_EQ(errors.errors.size(), 1);
    EXPECT_TRUE(errors.errors[0].contains("https")) << errors.errors[0].toStdString();
}

TEST_F(UpdateCheckTest, NothingOutlivesTheDialog)
{
    // A download under way when the dialog goes: the request ends, the partial file goes.
    secure.Serve("/setup.deb", { {}, true, true });
    // Declared outside the scope so that the path can still be checked after the dialog is
    // destroyed.
    QString path;
    {
        CUpdateDlg dialog;
        ASSERT_EQ(Check(dialog, 1), true);
        // Called directly, without exec. The download path already exists once the download
        // starts, before any byte arrives.
        dialog.OnDownloadNow();
        path = dialog.GetDownloadPath();
        ASSERT_TRUE(QFile::exists(path));
        // Waits until the server has seen the request, so the dialog is destroyed mid-transfer
        // rather than before the transfer began.
        for (int i = 0; i < 500 && secure.Requests("/setup.deb") == 0; ++i)
            QTest::qWait(20);
    }
    // The dialog's destructor removed both the partial file and its folder.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QDir(QFileInfo(path).path()).exists());

    // A check still waiting for the notice never reports to a dialog that is gone.
    server.Serve("/vidlume.xml", { {}, true, true });
    bool called = false;
    {
        CUpdateDlg dialog;
        // The flag would turn true if the callback were called after the dialog's destruction.
        dialog.CheckForUpdate(1, [&](bool) { called = true; });
        for (int i = 0; i < 500 && server.Requests("/vidlume.xml") == 0; ++i)
            QTest::qWait(20);
    }
    // Lets any reply or callback that is still queued run before the flag is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    // A check ended by the dialog's destruction also reports no error.
    EXPECT_TRUE(errors.errors.isEmpty()) << errors.errors.join("; ").toStdString();
}

TEST_F(UpdateCheckTest, ASetupProgramThatCannotBeSavedEndsTheDialog)
{
    // A temporary folder that is a file: nothing can be made in it, not even as root.
    const QByteArray saved = qgetenv("TMPDIR");
    // TMPDIR is changed only around creating the dialog and the download, and it is restored
    // before the assertions so that a failure cannot leave it changed.
    QTemporaryFile notAFolder;
    ASSERT_TRUE(notAFolder.open());
    qputenv("TMPDIR", notAFolder.fileName().toLocal8Bit());
    CUpdateDlg dialog;
    ASSERT_EQ(Check(dialog, 1), true);
    EXPECT_EQ(Download(dialog), QDialog::Rejected);
    // isNull tells an unset variable apart from one set to empty, so the environment is left as it
    // was found.
    if (saved.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
    // Failing to save ends the dialog before the setup program is ever requested.
    EXPECT_EQ(secure.Requests("/setup.deb"), 0);
    ASSERT_EQ(errors.errors.size(), 1);
    EXPECT_TRUE(errors.errors[0].contains("cannot be saved")) << errors.errors[0].toStdString();
}

TEST_F(UpdateCheckTest, TheNoticeIsReadWithinTheFetchersBounds)
{
    // Notices that would announce a newer build if they were read to their end.
    const QByteArray notice = NoticeFor(secure.Address("/setup.deb"));
    struct Case {
        const char* what;
        CLocalHttpServer::Answer answer;
    };
    // The first answer trickles in, as its label says, so reading it whole would outlast the 3000
    // ms fetch timeout. The second hides kMaxBody dashes in an XML comment after the notice, 7
    // bytes of comment marks besides, and is sent in chunks without a length, so only a limit
    // enforced while reading can stop it.
    const Case cases[] = {
        { "a notice that trickles past the deadline", { notice, true, false, 200, {}, -1, false, 40 } },
        { "a notice over the size bound, in chunks", { notice + "<!--" + QByteArray(CHttpFetcher::kMaxBody, '-') + "-->", false, false, 200, {}, -1, true } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.Serve("/bounded.xml", c.answer);
        CSettingsStore::WriteProfileString("General", "UpdateAddress", server.Address("/bounded.xml"));
        CUpdateDlg dialog;
        // The network counts as up, so a failed fetch is not blamed on a missing connection and
        // shows nothing.
        dialog.SetNetworkCheck([] { return true; });
        EXPECT_EQ(Check(dialog, 1), false);
        EXPECT_TRUE(errors.errors.isEmpty()) << errors.errors.join("; ").toStdString();
    }
}

TEST_F(UpdateCheckTest, OnlyAComputerWithoutNetworkIsToldToConnect)
{
    server.Serve("/slow.xml", { {}, true, true });
    struct Case {
        const char* what;
        QString address;
        bool network;
        bool told;
    };
    // Only the last case reports no network. The first three fail with the network up and say
    // nothing. The no-network case is the first of its kind in this test, so its message is shown.
    const Case cases[] = {
        { "a notice that is not there", server.Address("/missing.xml"), true, false },
        { "a server that refuses the connection", "http://127.0.0.1:1/vidlume.xml", true, false },
        { "a server that never answers", server.Address("/slow.xml"), true, false },
        // The last: said once a day at most.
        { "no network", server.Address("/missing.xml"), false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.errors.clear();
        CSettingsStore::WriteProfileString("General", "UpdateAddress", c.address);
        CUpdateDlg dialog;
        dialog.SetNetworkCheck([&] { return c.network; });
        EXPECT_EQ(Check(dialog, 1), false);
        ASSERT_EQ(errors.errors.size(), c.told ? 1 : 0) << errors.errors.join("; ").toStdString();
        if (c.told) {
            EXPECT_TRUE(errors.errors[0].startsWith("Could not establish a connection over the internet."));
        }
    }

    // Without a network, the message said once today is not said again; a day later, or with a
    // clock set back, it is.
    CUpdateDlg dialog;
    // The no-network case above has just shown the message today, so this second check stays
    // silent.
    dialog.SetNetworkCheck([] { return false; });
    errors.errors.clear();
    EXPECT_EQ(Check(dialog, 1), false);
    EXPECT_TRUE(errors.errors.isEmpty());
    // A stored time two days ahead stands for a clock set back, and one two days behind for a day
    // gone by. Each iteration overwrites the stored time, so the message shown in the first
    // iteration cannot silence the second.
    for (int days : { -2, 2 }) {
        SCOPED_TRACE(days);
        errors.errors.clear();
        CSettingsStore::WriteProfileString("General", "LastConnectionNotice", QDateTime::currentDateTimeUtc().addDays(days).toString(Qt::ISODate));
        EXPECT_EQ(Check(dialog, 1), false);
        EXPECT_EQ(errors.errors.size(), 1);
    }

    // Cancel keeps the choice of checking at start-up.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.GetCheckBox()->setChecked(false);
        dialog.reject();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(CSettingsStore::GetProfileInt("General", "UpdateCheck", 1), 0);
}

TEST_F(UpdateCheckTest, ARunWithoutWindowsSaysItOnStandardError)
{
    CUpdateDlg dialog;
    // Console report sends results to standard error instead of windows. With the network up, a
    // failure does not add the advice to connect.
    dialog.SetConsoleReport(true);
    dialog.SetNetworkCheck([] { return true; });
    // Each capture starts before its check and ends when Text is read, so each one holds only its
    // own check's output.
    CCapturedStandardError newer;
    EXPECT_EQ(Check(dialog, 1), true);
    EXPECT_TRUE(newer.Text().contains("build 33 is available: " + secure.Address("/setup.deb")));

    // A failure with the network up: one line with the reason, and no advice to connect.
    CSettingsStore::WriteProfileString("General", "UpdateAddress", server.Address("/missing.xml"));
    // The notice address now gives 404, so the line must name the address and the status text.
    CCapturedStandardError failed;
    EXPECT_EQ(Check(dialog, 1), false);
    const QString line = failed.Text();
    EXPECT_EQ(line.count('\n'), 1) << line.toStdString();
    EXPECT_TRUE(line.contains(server.Address("/missing.xml")) && line.contains("Not Found")) << line.toStdString();
    EXPECT_FALSE(line.contains("Could not establish")) << line.toStdString();

    dialog.SetNetworkCheck([] { return false; });
    // The first offline check prints the advice to connect. The second, the same day, does not, so
    // the once-a-day rule holds on the console too.
    for (bool firstToday : { true, false }) {
        CCapturedStandardError offline;
        EXPECT_EQ(Check(dialog, 1), false);
        EXPECT_EQ(offline.Text().contains("Could not establish a connection over the internet."), firstToday);
    }
    // Console mode leaves the error sink empty.
    EXPECT_TRUE(errors.errors.isEmpty()) << "no window: " << errors.errors.join("; ").toStdString();
}

TEST_F(UpdateCheckTest, AcceptingAnUpdateAsksFirstWhenTransfersWouldEnd)
{
    // The file need not exist: the opener passed to InstallUpdate only records the path.
    const QString setup = QString::fromStdString(ScratchFolder()) + "/setup.deb";
    struct Case {
        const char* what;
        bool transfers;
        int choice; // what the close prompt says
        bool asked;
        bool ends; // the setup program opened and the program ending
    };
    const Case cases[] = {
        { "no transfers", false, CCloseAppDlg::kNo, false, true },
        { "transfers waiting, and the user stays", true, CCloseAppDlg::kNo, true, false },
        { "transfers waiting, and the user ends them", true, CCloseAppDlg::kYes, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.errors.clear();
        CQuillmoorDoc document;
        bool asked = false;
        // The first callback answers the close prompt with the case's choice and records that it
        // was asked.
        document.SetDialogs(
            [&] {
                asked = true;
                return c.choice;
            },
            [] {});
        if (c.transfers) {
            // Queueing a clip from the computer source to the computer target makes the document
            // busy. Only a busy document makes InstallUpdate ask.
            auto* source = static_cast<CSourceDevice*>(document.FindDeviceById(DEVICE_ComputerSource));
            auto* target = static_cast<CTargetDevice*>(document.FindDeviceById(DEVICE_ComputerTarget));
            const QStringList clip { QString::fromStdString(FixturePath("h264_aac.mp4")) };
            document.QueueTransfer(source, &clip, target);
            ASSERT_TRUE(document.IsBusy());
        }
        QStringList opened;
        // InstallUpdate returns whether the program ends. The opener records each path it is
        // handed and reports success.
        EXPECT_EQ(CQuillmoorApp::InstallUpdate(document, setup,
                      [&](const QString& path) {
                          opened << path;
                          return true;
                      }),
            c.ends);
        EXPECT_EQ(asked, c.asked);
        // The setup program is opened only when the program ends. Staying opens nothing and leaves
        // one error naming the path.
        EXPECT_EQ(opened, c.ends ? QStringList { setup } : QStringList {});
        // Staying, the user learns where the setup program waits.
        EXPECT_EQ(errors.errors.size(), c.ends ? 0 : 1);
        if (!c.ends && !errors.errors.isEmpty()) {
            EXPECT_TRUE(errors.errors[0].contains(setup)) << errors.errors[0].toStdString();
        }
    }
}

TEST_F(UpdateCheckTest, ACommandLineTransferNeverWaitsForTheCheck)
{
    // The real program, no display, this test's home: its notice never answers.
    server.Serve("/slow.xml", { {}, true, true });
    // Writes straight into the settings that the child process reads, and syncs so the value is on
    // disk before the child starts.
    auto general = CSettingsStore::Open({ "Norvex", CStringTable::AppName(), "General" });
    general->setValue("UpdateAddress", server.Address("/slow.xml"));
    general->sync();
    const QString clip = QString::fromStdString(ScratchFolder()) + "/clip.mp4";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(FixturePath("h264_aac.mp4")), clip));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With every display variable removed, the child runs as a command-line program would.
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");

    struct Case {
        QStringList arguments;
        int checks;
    };
    // -sendto starts one update check and must still finish while the notice hangs. -list starts
    // none.
    const Case cases[] = {
        { { "-sendto=My Computer", clip }, 1 },
        { { "-list", QFileInfo(clip).path() }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const int before = server.Requests("/slow.xml");
        QProcess vidlume;
        vidlume.setProcessEnvironment(environment);
        vidlume.start(VIDLUME_EXECUTABLE, c.arguments);
        // The test's own server answers on this thread's events, so the wait lets them run.
        for (int i = 0; i < 15000 && vidlume.state() != QProcess::NotRunning; ++i)
            QTest::qWait(20);
        // After up to 15000 waits of 20 ms (300 s), the child must have exited. A transfer that
        // waited for the hanging notice would fail here.
        ASSERT_EQ(vidlume.state(), QProcess::NotRunning);
        EXPECT_EQ(vidlume.exitCode(), 0) << vidlume.readAllStandardError().toStdString();
        // Subtracting the earlier count leaves only this run's requests.
        EXPECT_EQ(server.Requests("/slow.xml") - before, c.checks);
    }
}
