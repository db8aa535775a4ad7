#pragma once
// Runs the program as a user starts it from a terminal without a screen, and keeps what it said:
// in a home of the test's own with the drive table given, or in any environment made from
// TerminalEnvironment.

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

namespace vidlume::test {

struct ProcessRun {
    int exitCode = -1;
    QString errors, output;
};

// This process's environment without a screen; with a home, the settings and data folders are
// that home's, otherwise the test's own.
inline QProcessEnvironment TerminalEnvironment(const QString& home = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!home.isEmpty()) {
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
    }
    env.remove("XDG_VIDEOS_DIR");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    return env;
}

// With serving, this thread's event loop runs while the program does, so that a server of the
// test on this thread answers it. Five minutes at most either way.
inline ProcessRun RunVidlumeIn(const QProcessEnvironment& env, const QStringList& arguments, bool serving = false)
{
    constexpr int kLongest = 300'000;
    QProcess vidlume;
    vidlume.setProcessEnvironment(env);
    QEventLoop loop;
    QObject::connect(&vidlume, &QProcess::finished, &loop, &QEventLoop::quit);
    vidlume.start(QStringLiteral(VIDLUME_EXECUTABLE), arguments);
    EXPECT_TRUE(vidlume.waitForStarted());
    if (serving) {
        QTimer::singleShot(kLongest, &loop, &QEventLoop::quit);
        if (vidlume.state() != QProcess::NotRunning)
            loop.exec();
        EXPECT_EQ(vidlume.state(), QProcess::NotRunning);
    } else {
        EXPECT_TRUE(vidlume.waitForFinished(kLongest));
    }
    return { vidlume.exitStatus() == QProcess::NormalExit ? vidlume.exitCode() : -1, QString::fromLocal8Bit(vidlume.readAllStandardError()),
        QString::fromLocal8Bit(vidlume.readAllStandardOutput()) };
}

inline ProcessRun RunVidlume(const QString& home, const QString& drives, const QStringList& arguments)
{
    QProcessEnvironment env = TerminalEnvironment(home);
    env.insert("VIDLUME_DRIVES", drives);
    return RunVidlumeIn(env, arguments);
}

} // namespace vidlume::test
