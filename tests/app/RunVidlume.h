#pragma once
// Runs the program as a user starts it from a terminal, with a home of the test's own and the
// drive table given, and keeps what it said.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace vidlume::test {

struct ProcessRun {
    int exitCode = -1;
    QString errors, output;
};

inline ProcessRun RunVidlume(const QString& home, const QString& drives, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("VIDLUME_DRIVES", drives);
    env.remove("XDG_VIDEOS_DIR");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    QProcess vidlume;
    vidlume.setProcessEnvironment(env);
    vidlume.start(QStringLiteral(VIDLUME_EXECUTABLE), arguments);
    EXPECT_TRUE(vidlume.waitForFinished(300000));
    return { vidlume.exitStatus() == QProcess::NormalExit ? vidlume.exitCode() : -1, QString::fromLocal8Bit(vidlume.readAllStandardError()),
        QString::fromLocal8Bit(vidlume.readAllStandardOutput()) };
}

} // namespace vidlume::test
