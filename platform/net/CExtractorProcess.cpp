/*
 * Runs an external program asynchronously through QProcess. It collects the program's standard
 * output whole and the tail of its standard error, and can split the standard output into lines as
 * they arrive. A run ends in one of three ways: the finished signal, a failure to start, or a kill
 * after idleness or oversized output. Start wires the process and a single-shot idle timer to
 * handlers on this object. Finish clears the run and then hands a result to done, while Kill tears
 * the run down without calling back. Every handler checks whether m_process is null to tell that
 * the run is already over.
 */
#include "CExtractorProcess.h"

#include "platform/net/ExtractorOutput.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <atomic>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace vidlume {

namespace {
    // Standard error keeps at most this many of its last bytes for the error reader.
    constexpr qsizetype kMaxErrors = 64 * 1024;
    // This value is shared by all instances and read each time the idle timer is started or
    // restarted, so a change also reaches runs under way at their next output.
    std::atomic<int> g_idleTimeout { 60'000 };
} // namespace

CExtractorProcess::CExtractorProcess(QObject* parent) : QObject(parent) { }

CExtractorProcess::~CExtractorProcess()
{
    Kill();
}

void CExtractorProcess::SetIdleTimeout(int milliseconds)
{
    g_idleTimeout.store(milliseconds);
}

int CExtractorProcess::GetIdleTimeout()
{
    return g_idleTimeout.load();
}

void CExtractorProcess::Start(const QString& program, const QStringList& arguments, std::function<void(const ExtractorResult&)> done,
    std::function<void(const QByteArray&)> line)
{
    // Any previous run is ended first without its callback, and the buffers are reset so that
    // nothing of it enters this result.
    Kill();
    m_done = std::move(done);
    m_line = std::move(line);
    m_output.clear();
    m_pendingLine.clear();
    m_errors.clear();

    m_process = new QProcess(this);
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lines as they are printed, in UTF-8 whatever the locale: progress is read as it comes and
    // titles in any script survive.
    environment.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    environment.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
    m_process->setProcessEnvironment(environment);
    // Standard input is the null device, so a program that reads it sees end of input at once
    // instead of waiting.
    m_process->setStandardInputFile(QProcess::nullDevice());
    // A group of its own, so that a kill reaches the helpers it starts; and it goes when we go,
    // whatever ends us.
    m_process->setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    connect(m_process, &QProcess::readyReadStandardOutput, this, &CExtractorProcess::OnOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, &CExtractorProcess::OnOutput);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failure to start is handled here, and crashes and nonzero exits arrive through
        // finished. The m_process check keeps a run that has already ended from finishing twice.
        if (error != QProcess::FailedToStart || !m_process)
            return;
        const QString reason = QStringLiteral("The extractor \"%1\" could not be started: %2").arg(m_process->program(), m_process->errorString());
        Finish({ false, {}, reason });
    });
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        // Output still buffered when the process ends is drained first. If that pushed the output
        // past kMaxOutput, the run is already over and m_process is null.
        OnOutput();
        if (!m_process)
            return;
        // A last line without a line end is still delivered.
        if (!m_pendingLine.isEmpty() && m_line)
            m_line(std::exchange(m_pendingLine, {}));
        ExtractorResult result;
        result.output = m_output;
        result.ok = status == QProcess::NormalExit && code == 0;
        result.error = ReadExtractorError(m_errors);
        if (!result.ok) {
            if (result.error.isEmpty())
                result.error = status == QProcess::NormalExit ? QStringLiteral("The extractor ended with status %1.").arg(code)
                                                              : QStringLiteral("The extractor crashed.");
        }
        Finish(std::move(result));
    });
    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    connect(m_idle, &QTimer::timeout, this, [this] {
        // The time-out is rounded up to whole seconds, so 60000 ms gives 60 and 1500 ms gives 2.
        const int seconds = (GetIdleTimeout() + 999) / 1000;
        // The output and done are taken before Kill, which clears the callbacks, so the caller
        // still receives the partial output.
        const QByteArray output = m_output;
        auto done = std::exchange(m_done, {});
        Kill();
        if (done)
            done({ false, output, QStringLiteral("The extractor made no progress for %1 seconds.").arg(seconds) });
    });
    m_idle->start(GetIdleTimeout());
    m_process->start(QIODevice::ReadOnly);
    // If the run has already ended by the time start returns, m_process is null and no group is
    // recorded. Because of setpgid(0, 0) the child leads its own group, so its process id is the
    // group id that Kill signals.
    if (m_process)
        m_group = m_process->processId();
}

void CExtractorProcess::OnOutput()
{
    if (!m_process)
        return;
    // Output on either stream restarts the idle timer.
    m_idle->start(GetIdleTimeout());
    m_errors += m_process->readAllStandardError();
    // Only the tail is kept, so 70 KiB of standard error leaves its last 64 KiB.
    if (m_errors.size() > kMaxErrors)
        m_errors.remove(0, m_errors.size() - kMaxErrors);
    const QByteArray chunk = m_process->readAllStandardOutput();
    m_output += chunk;
    // The run fails with empty output, and the size in the message is kMaxOutput in MiB, which is
    // 16.
    if (m_output.size() > kMaxOutput) {
        auto done = std::exchange(m_done, {});
        Kill();
        if (done)
            done({ false, {}, QStringLiteral("The extractor's answer is larger than %1 MB.").arg(kMaxOutput / (1024 * 1024)) });
        return;
    }
    if (!m_line)
        return;
    // Incomplete text waits in m_pendingLine until a later chunk brings its line end. A '\r'
    // before the '\n' is dropped, so CRLF lines come out the same as LF lines.
    m_pendingLine += chunk;
    for (qsizetype end; (end = m_pendingLine.indexOf('\n')) >= 0;) {
        QByteArray line = m_pendingLine.left(end);
        m_pendingLine.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        m_line(line);
        if (!m_process)
            return; // the line's reader ended the run
    }
}

void CExtractorProcess::Finish(ExtractorResult result)
{
    // The run is marked over before any callback, and done is moved out before it is called, so
    // done may start a new run on this object. Disconnecting first keeps a later signal from
    // ending the run a second time. deleteLater is used because Finish runs inside the process's
    // own signal handlers.
    QProcess* process = std::exchange(m_process, nullptr);
    m_group = 0;
    if (m_idle)
        m_idle->stop();
    if (process) {
        process->disconnect(this);
        process->deleteLater();
    }
    if (m_done)
        std::exchange(m_done, {})(result);
}

void CExtractorProcess::Kill()
{
    if (m_idle)
        m_idle->stop();
    QProcess* process = std::exchange(m_process, nullptr);
    if (!process)
        return;
    // Disconnecting before the kill keeps the finished signal emitted during the wait away from
    // the handlers. The negative id sends SIGKILL to every process in the group.
    process->disconnect(this);
    if (m_group > 0)
        ::kill(pid_t(-m_group), SIGKILL);
    m_group = 0;
    // Killed, it is gone in a moment; the wait only collects it.
    process->kill();
    process->waitForFinished(2000);
    delete process;
    // Clearing the callbacks is what keeps Kill from calling back.
    m_done = nullptr;
    m_line = nullptr;
}

} // namespace vidlume
