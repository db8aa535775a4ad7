/*
 * Finds the yt-dlp program to run and builds its command lines. FindProgram resolves the program
 * from the "Extractor" setting or PATH, and Describe runs it once with --version to report it.
 * IsWebAddress screens addresses before they reach the program. The list, search and download
 * builders all start from the same CommonArguments prefix and end with "--" followed by the
 * address or search. What the program prints back is read by the functions of ExtractorOutput.
 */
#include "CVideoExtractor.h"

#include "platform/net/ExtractorOutput.h"
#include "platform/settings/CSettingsStore.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace vidlume {

namespace {
    // Shared prefix of every run: --socket-timeout 30 bounds each network wait of the program at
    // 30 seconds. --no-colors keeps escape codes out of the lines that the progress and error
    // readers split.
    QStringList CommonArguments()
    {
        return { QStringLiteral("--ignore-config"), QStringLiteral("--no-exec"), QStringLiteral("--no-colors"), QStringLiteral("--no-cache-dir"),
            QStringLiteral("--socket-timeout"), QStringLiteral("30") };
    }

    // Builds a --playlist-items range from a 1-based start and a count, each clamped to at least
    // 1: Range(21, 20) gives "21:40", and Range(0, 0) gives "1:1". The end is computed in qint64
    // so a start of 2147483647 with a count of 2 gives 2147483648 instead of wrapping.
    QString Range(int start, int count)
    {
        start = std::max(start, 1);
        return QStringLiteral("%1:%2").arg(start).arg(qint64(start) + std::max(count, 1) - 1);
    }
} // namespace

// A setting holding a '/' is taken as a path and must be an existing executable file, which is
// returned made absolute; any other non-empty setting is looked up on PATH; an empty one means
// yt-dlp on PATH. The reason is written to *why only on failure and only when why is given.
QString CVideoExtractor::FindProgram(QString* why)
{
    // Trimmed so that a setting of only spaces counts as unset and falls back to yt-dlp.
    const QString named = CSettingsStore::GetProfileString(QStringLiteral("General"), QStringLiteral("Extractor"), {}).trimmed();
    QString program;
    if (named.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
    else if (named.contains(QLatin1Char('/')))
        program = QFileInfo(named).isFile() && QFileInfo(named).isExecutable() ? QFileInfo(named).absoluteFilePath() : QString();
    else
        program = QStandardPaths::findExecutable(named);
    if (program.isEmpty() && why) {
        *why = named.isEmpty()
            ? QStringLiteral("Searching needs yt-dlp, which is not installed. Install it with \"sudo apt install yt-dlp\" (or a current one from "
                             "https://github.com/yt-dlp/yt-dlp on PATH) and search again.")
            : QStringLiteral("The extractor \"%1\" (the setting Extractor in \"General\") is not a program that can be run.").arg(named);
    }
    return program;
}

// Returns "none: " plus FindProgram's reason when there is no program; otherwise it runs the
// program, waiting at most 5 seconds for it to finish.
QString CVideoExtractor::Describe()
{
    QString why;
    const QString program = FindProgram(&why);
    if (program.isEmpty())
        return QStringLiteral("none: ") + why;
    QProcess process;
    // Standard input is the null device, so a program that reads input sees end of file at once
    // instead of waiting out the 5 seconds.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, { QStringLiteral("--version") }, QIODevice::ReadOnly);
    QString version;
    // A version is taken only from a normal exit with code 0, collapsed to one line and cut to 80
    // characters; otherwise the process is killed and given 1 second to end before QProcess is
    // destroyed.
    if (process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        version = QString::fromUtf8(process.readAllStandardOutput()).simplified().left(80);
    else
        process.kill(), process.waitForFinished(1000);
    return version.isEmpty() ? program + QStringLiteral(" (its version could not be read)") : program + QLatin1Char(' ') + version;
}

bool CVideoExtractor::IsWebAddress(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// --flat-playlist lists a playlist's entries without resolving each of them, and
// --dump-single-json prints everything as one JSON document for ReadExtractorListing.
QStringList CVideoExtractor::ListArguments(const QString& address, int start, int count)
{
    return CommonArguments()
        + QStringList { QStringLiteral("--dump-single-json"), QStringLiteral("--flat-playlist"), QStringLiteral("--playlist-items"), Range(start, count),
              QStringLiteral("--"), address.trimmed() };
}

// For start 21 and count 20, last is 40, giving "ytsearch40:query" with items "21:40".
// simplified() folds the query's newlines and runs of spaces into single spaces.
QStringList CVideoExtractor::SearchArguments(const QString& query, int start, int count)
{
    // "ytsearchN:" takes the first N results; the range picks the page out of them.
    const qint64 last = qint64(std::max(start, 1)) + std::max(count, 1) - 1;
    return CommonArguments()
        + QStringList { QStringLiteral("--dump-single-json"), QStringLiteral("--flat-playlist"), QStringLiteral("--playlist-items"), Range(start, count),
              QStringLiteral("--"), QStringLiteral("ytsearch%1:%2").arg(last).arg(query.simplified()) };
}

// --newline puts each progress report on a line of its own, so ReadExtractorProgress can read the
// output line by line. Temporary and final files both go into folder, named "video.<ext>". The
// --print after_move template prints the final path only once the file has been moved into place.
QStringList CVideoExtractor::DownloadArguments(const QString& address, const QString& folder)
{
    // One file our reader takes: a progressive MP4 when the site has one, else the best picture
    // and sound, merged by the extractor (with ffmpeg) into Matroska, which holds any codec.
    return CommonArguments()
        + QStringList { QStringLiteral("--no-playlist"), QStringLiteral("--newline"), QStringLiteral("--progress"), QStringLiteral("--no-mtime"),
              QStringLiteral("-f"), QStringLiteral("b[ext=mp4]/bv*+ba/b"), QStringLiteral("--merge-output-format"), QStringLiteral("mkv"),
              // Folders given as paths, not in the name template, whose % they might hold.
              QStringLiteral("-P"), QStringLiteral("home:") + folder, QStringLiteral("-P"), QStringLiteral("temp:") + folder, QStringLiteral("-o"),
              QStringLiteral("video.%(ext)s"), QStringLiteral("--progress-template"), QString::fromLatin1(DownloadProgressTemplate()),
              QStringLiteral("--print"), QStringLiteral("after_move:[file] %(filepath)s"), QStringLiteral("--"), address.trimmed() };
}

} // namespace vidlume
