/*
 * Fetches a web video by running the extractor program into a fresh temporary folder, and reports
 * the outcome through End. End sets the path or the failure, marks the download done and calls the
 * news callback. Start checks the address and the program, makes the folder, then starts the
 * process with two callbacks: one for its end and one for each output line. It then registers the
 * folder with CPartialFiles together with the extractor's process group. End registers the folder
 * again without a process group once the extractor is over, and the destructor drops the process
 * before the folder is unregistered and deleted.
 */
#include "CExtractorDownload.h"

#include "platform/files/CPartialFiles.h"
#include "platform/files/FileNames.h"
#include "platform/net/CExtractorProcess.h"
#include "platform/net/CVideoExtractor.h"
#include "platform/net/ExtractorOutput.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace vidlume {

CExtractorDownload::CExtractorDownload(QString address) : m_address(std::move(address)) { }

CExtractorDownload::~CExtractorDownload()
{
    // The extractor first: nothing may write into the folder while it goes.
    m_process.reset();
    // ForgetFolder comes after the process reset, so the folder is unregistered and deleted only
    // once nothing can still write into it.
    ForgetFolder();
}

QString CExtractorDownload::GetFolder() const
{
    return m_folder ? m_folder->path() : QString();
}

void CExtractorDownload::ForgetFolder()
{
    // std::exchange leaves -1 in the slot, so End's test of m_cleanupSlot >= 0 finds no
    // registration afterwards.
    CPartialFiles::UnregisterFolder(std::exchange(m_cleanupSlot, -1));
    m_folder.reset(); // removes it with all in it
}

void CExtractorDownload::Start(std::function<void()> news)
{
    m_news = std::move(news);
    // Every early failure goes through End, so the caller hears of it through news even though no
    // process was started.
    if (!CVideoExtractor::IsWebAddress(m_address)) {
        End({}, QStringLiteral("Only http:// and https:// addresses are downloaded, not \"%1\".").arg(m_address));
        return;
    }
    QString why;
    const QString program = CVideoExtractor::FindProgram(&why);
    if (program.isEmpty()) {
        End({}, why);
        return;
    }
    m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vidlume-download-XXXXXX"));
    if (!m_folder->isValid()) {
        const QString reason = m_folder->errorString();
        // The unusable folder is dropped, so GetFolder returns empty and nothing is registered for
        // cleanup.
        m_folder.reset();
        End({}, QStringLiteral("No folder for the download could be made in %1: %2").arg(QDir::tempPath(), reason));
        return;
    }
    m_process = std::make_unique<CExtractorProcess>();
    m_process->Start(
        program, CVideoExtractor::DownloadArguments(m_address, m_folder->path()),
        [this](const ExtractorResult& result) {
            // The file it names must be a file in our folder; anything else is not converted.
            QString file;
            // The last "[file] " line wins; what follows those seven characters is the encoded
            // file name.
            for (const QByteArray& line : result.output.split('\n'))
                if (line.startsWith("[file] "))
                    file = DecodeFileName(line.mid(7).trimmed());
            const QFileInfo info(file);
            if (!result.ok)
                End({}, result.error);
            else if (file.isEmpty() || !info.isFile() || info.canonicalPath() != QFileInfo(m_folder->path()).canonicalFilePath())
                End({}, QStringLiteral("The extractor did not say which file it downloaded."));
            else
                End(info.canonicalFilePath(), {});
        },
        [this](const QByteArray& line) {
            const double fraction = ReadExtractorProgress(line);
            // Output lines that carry no progress give a negative fraction and are skipped without
            // news.
            if (fraction < 0)
                return;
            m_progress = float(fraction);
            if (m_news)
                m_news();
        });
    // A terminal's or a service manager's signal kills the extractor and empties the folder.
    struct stat info {};
    // The folder is registered only when the process is running and lstat can read the folder's
    // device and inode, which go along with the path.
    if (m_process->IsRunning() && ::lstat(EncodeFileName(m_folder->path()).constData(), &info) == 0)
        m_cleanupSlot = CPartialFiles::RegisterFolder(m_folder->path(), info.st_dev, info.st_ino, pid_t(m_process->GetProcessGroup()));
}

void CExtractorDownload::End(const QString& path, const QString& failure)
{
    // The extractor has ended: a signal from now on only empties the folder.
    if (m_cleanupSlot >= 0 && m_folder) {
        CPartialFiles::UnregisterFolder(m_cleanupSlot);
        struct stat info {};
        // When lstat fails at this point the slot becomes -1, and the folder is left to the
        // destructor alone.
        m_cleanupSlot = ::lstat(EncodeFileName(m_folder->path()).constData(), &info) == 0
            ? CPartialFiles::RegisterFolder(m_folder->path(), info.st_dev, info.st_ino, 0)
            : -1;
    }
    m_path = path;
    // For example, End({}, "") stores the general message, while End(path, anything) clears the
    // failure.
    m_failure = path.isEmpty() ? (failure.isEmpty() ? QStringLiteral("The video could not be downloaded.") : failure) : QString();
    m_done = true;
    if (!path.isEmpty())
        m_progress = 1;
    if (m_news)
        m_news();
}

} // namespace vidlume
