// Shared main of the test programs: an offscreen QApplication, and for every test a fresh home of
// its own - HOME, the XDG folders and the settings pointed into a new temporary folder - so no
// test reads or writes the user's settings, nor what an earlier test left in its own.

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class CFreshHome final : public testing::EmptyTestEventListener {
public:
    // Also before the first test: whatever runs before it (a test suite's set-up) has a home.
    CFreshHome() { Move(); }

    void OnTestStart(const testing::TestInfo&) override { Move(); }

private:
    void Move()
    {
        auto home = std::make_unique<QTemporaryDir>();
        if (!home->isValid()) {
            ADD_FAILURE() << "no temporary home: " << home->errorString().toStdString();
            return;
        }
        const QByteArray root = home->path().toLocal8Bit();
        setenv("HOME", root.constData(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
        unsetenv("VIDLUME_DRIVES");
        // QSettings reads the XDG folder once per process; its user folder is set anew instead.
        for (QSettings::Format format : { QSettings::NativeFormat, QSettings::IniFormat })
            QSettings::setPath(format, QSettings::UserScope, home->path() + QStringLiteral("/config"));
        m_home = std::move(home); // the last test's home goes
    }

    std::unique_ptr<QTemporaryDir> m_home;
};

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    unsetenv("VIDLUME_DRIVES");
    auto home = std::make_unique<CFreshHome>();
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    // The listeners' owner deletes it after the last test.
    testing::UnitTest::GetInstance()->listeners().Append(home.release());
    return RUN_ALL_TESTS();
}
