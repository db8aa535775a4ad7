// The check for a newer build and its dialog, against a web server on this machine.

#include "tests/app/LocalHttpServer.h"
#include "tests/app/RecordingErrorSink.h"

#include "app/CUpdateDlg.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/settings/CSettingsStore.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace vidlume;
using namespace vidlume::test;

namespace {

const QByteArray kNotice = R"(<?xml version="1.0" encoding="UTF-8"?>
<builds>
  <build language="DE" number="40" date="2026-11-01"><setupurl>http://127.0.0.1:1/de.deb</setupurl></build>
  <build language="us" number="33" date="2026-11-02"><setupurl>SETUP</setupurl></build>
  <other language="US" date="2026-11-03"><setupurl>http://127.0.0.1:1/no-number.deb</setupurl></other>
</builds>)";

// Runs the check and waits for its answer.
std::optional<bool> Check(CUpdateDlg& dialog, int runningBuild)
{
    std::optional<bool> result;
    dialog.CheckForUpdate(runningBuild, [&](bool newer) { result = newer; });
    for (int i = 0; i < 500 && !result; ++i)
        QTest::qWait(20);
    return result;
}

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetErrorSink(&errors);
        server.Serve("/setup.deb", { QByteArray(1000, 'x') });
        QByteArray notice = kNotice;
        server.Serve("/vidlume.xml", { notice.replace("SETUP", server.Address("/setup.deb").toUtf8()) });
        CSettingsStore::WriteProfileString("General", "UpdateAddress", server.Address("/vidlume.xml"));
        CUpdateDlg::SetTimeouts(1000, 1000);
    }
    void TearDown() override
    {
        SetErrorSink(nullptr);
        CUpdateDlg::SetTimeouts(10'000, 30'000);
    }

    CRecordingErrorSink errors;
    CLocalHttpServer server;
};

} // namespace

TEST(UpdateNoticeTest, TheLastBuildOfTheLanguageCounts)
{
    CUpdateDlg::Notice notice;
    ASSERT_TRUE(CUpdateDlg::ParseNotice(kNotice, "US", &notice));
    EXPECT_EQ(notice.buildNumber, 33) << "case is ignored; an element without a number is passed over";
    EXPECT_EQ(notice.setupAddress, "SETUP");
    EXPECT_EQ(notice.date, "2026-11-02");
    CUpdateDlg::Notice none;
    EXPECT_TRUE(CUpdateDlg::ParseNotice(kNotice, "FR", &none));
    EXPECT_EQ(none.buildNumber, -1);
    EXPECT_FALSE(CUpdateDlg::ParseNotice("no XML at all", "US", &none));
    EXPECT_FALSE(CUpdateDlg::ParseNotice("", "US", &none));
}

TEST_F(UpdateCheckTest, ANewerBuildIsDownloadedWhole)
{
    CUpdateDlg older;
    EXPECT_EQ(Check(older, 33), false) << "the same build is no update";
    CUpdateDlg dialog;
    ASSERT_EQ(Check(dialog, 32), true);
    EXPECT_TRUE(errors.errors.isEmpty());

    QTimer::singleShot(0, &dialog, [&] { dialog.OnDownloadNow(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetProgressBar()->value(), 1000 * 100 / 4096) << "a small file counts against 4096 bytes";
    QFile downloaded(dialog.GetDownloadPath());
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), QByteArray(1000, 'x'));
    EXPECT_EQ(QFileInfo(dialog.GetDownloadPath()).fileName(), "setup.deb");
    QFile::remove(dialog.GetDownloadPath());
}

TEST_F(UpdateCheckTest, FailuresEndTheDialogAndLeaveNoFile)
{
    struct Case {
        const char* what;
        CLocalHttpServer::Answer setup;
        bool saysWhy;
    };
    const Case cases[] = {
        { "no length announced", { QByteArray(5000, 'x'), false }, false },
        { "a server that hangs", { {}, true, true }, true },
        { "no such file", { "gone", true, false, 404 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.errors.clear();
        server.Serve("/setup.deb", c.setup);
        CUpdateDlg dialog;
        ASSERT_EQ(Check(dialog, 1), true);
        QTimer::singleShot(0, &dialog, [&] { dialog.OnDownloadNow(); });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        EXPECT_FALSE(QFile::exists(dialog.GetDownloadPath()));
        EXPECT_EQ(!errors.errors.isEmpty(), c.saysWhy) << errors.errors.join("; ").toStdString();
    }
}

TEST_F(UpdateCheckTest, NoConnectionSaysSoAndCancelKeepsTheChoice)
{
    CSettingsStore::WriteProfileString("General", "UpdateAddress", server.Address("/missing.xml"));
    CUpdateDlg dialog;
    EXPECT_EQ(Check(dialog, 1), false);
    ASSERT_EQ(errors.errors.size(), 1);
    EXPECT_TRUE(errors.errors[0].startsWith("Could not establish a connection over the internet."));

    // A server that never answers the notice: the check ends after its time-out all the same.
    server.Serve("/slow.xml", { {}, true, true });
    CSettingsStore::WriteProfileString("General", "UpdateAddress", server.Address("/slow.xml"));
    EXPECT_EQ(Check(dialog, 1), false);

    QTimer::singleShot(0, &dialog, [&] {
        dialog.GetCheckBox()->setChecked(false);
        dialog.reject();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(CSettingsStore::GetProfileInt("General", "UpdateCheck", 1), 0);
    CSettingsStore::WriteProfileInt("General", "UpdateCheck", 1);
}
