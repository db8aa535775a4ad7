#pragma once
// One run of the video extractor program, on the event loop of the thread that owns the object:
// nothing waits for it, its end comes to a callback. The program is started from an argument
// list (never through a shell), in a process group of its own that dies with us, so that Kill
// ends it and whatever it started (ffmpeg, merging) at once. A run that prints nothing, on
// either stream, for the idle time-out is killed and fails; so does one whose standard output
// grows past kMaxOutput.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;
class QTimer;

namespace vidlume {

struct ExtractorResult {
    bool ok = false;    // the program ran and ended with status 0
    QByteArray output;  // its standard output, whole
    // Why not, in words: the program's own last ERROR line when it printed one. A run that ended
    // well may have one too (a search whose service could not be reached still prints its empty
    // answer).
    QString error;
};

class CExtractorProcess final : public QObject {
public:
    static constexpr qint64 kMaxOutput = 16 * 1024 * 1024;

    explicit CExtractorProcess(QObject* parent = nullptr);
    // Kills a run still under way; no callback runs after this.
    ~CExtractorProcess() override;

    // Starts the program and returns at once. done runs exactly once, later, on this thread -
    // unless the run is killed first. line, when given, gets each line of standard output as it
    // comes (without its end). A program that cannot be started fails through done, too.
    void Start(const QString& program, const QStringList& arguments, std::function<void(const ExtractorResult&)> done,
        std::function<void(const QByteArray& line)> line = {});
    // Ends the run and everything it started at once, without calling back.
    void Kill();
    bool IsRunning() const { return m_process != nullptr; }
    // The process group of the run under way (its leader's id), 0 when none.
    qint64 GetProcessGroup() const { return m_group; }

    // The idle bound of runs started from now on, in milliseconds (tests).
    static void SetIdleTimeout(int milliseconds);
    static int GetIdleTimeout();

private:
    void OnOutput();
    void Finish(ExtractorResult result);

    QProcess* m_process = nullptr;
    QTimer* m_idle = nullptr;
    qint64 m_group = 0;
    QByteArray m_output;
    QByteArray m_pendingLine;
    QByteArray m_errors; // the last kMaxErrors bytes of standard error
    std::function<void(const ExtractorResult&)> m_done;
    std::function<void(const QByteArray&)> m_line;
};

} // namespace vidlume
