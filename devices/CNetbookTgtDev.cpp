/*
 * Sends converted files to a removable drive and puts a player and its decoders beside them. The
 * device owns a single MPEG-4 handler. FixDestination writes the folder and profile index into the
 * task when it is queued. AddTargetPart later checks that this folder is still a removable root,
 * reserves the output and builds the encoders through WithTaskProfile. FinishGraph copies the
 * companion files into the folder of the task's output before completing the graph the same way.
 */
#include "CNetbookTgtDev.h"

#include "conversion/CMPEG4TargetHandler.h"
#include "conversion/CTranscodeTask.h"
#include "devices/IDevicePage.h"
#include "platform/drives/CDriveTable.h"
#include "platform/files/FileNames.h"
#include "platform/shell/CShell.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidlume {

namespace {
    const char* const kPlayer = "Glintar.exe";
    const char* const kDecoders[] = { "mc_demux_mp4_ds.ax", "mc_dec_avc_ds.ax", "mc_dec_avc.dll", "mc_dec_aac_ds.ax", "mc_dec_aac.dll" };

    // Copies without ever replacing: the new file is made exclusively, and one that could not
    // be written whole is removed again. False when nothing was copied.
    bool CopyIfAbsent(const QString& from, const QString& to)
    {
        const int in = ::open(FileNameBytes(from).c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return false;
        struct stat info {};
        // Only a regular file is copied; a folder or device at the source path copies nothing.
        if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(in);
            return false;
        }
        const std::string target = FileNameBytes(to);
        // O_EXCL makes the open fail when the target exists, so a file already on the stick is
        // left untouched and is never reached by the unlink below.
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (out < 0) {
            ::close(in);
            return false;
        }
        char buffer[65536];
        bool ok = true;
        for (;;) {
            ssize_t got = ::read(in, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                // A count of 0 is the end of the file and counts as success; a negative count
                // other than EINTR is a read error.
                ok = got == 0;
                break;
            }
            // write may take only part of the chunk, so it is called until the whole chunk is
            // written. For example, with got 65536, a first write of 40000 leaves 25536 for the
            // next. A write of 0 ends the copy as failed instead of looping forever.
            for (ssize_t done = 0; ok && done < got;) {
                const ssize_t n = ::write(out, buffer + done, size_t(got - done));
                if (n < 0 && errno == EINTR)
                    continue;
                ok = n > 0;
                done += n > 0 ? n : 0;
            }
            if (!ok)
                break;
        }
        ::close(in);
        // On the stick before the task says "done".
        if (ok && ::fsync(out) != 0)
            ok = false;
        if (::close(out) != 0)
            ok = false;
        // Reached only once this call has created the target, so what is removed is always its own
        // partial copy.
        if (!ok)
            ::unlink(target.c_str());
        return ok;
    }
} // namespace

CNetbookTgtDev::CNetbookTgtDev(IDeviceDocument* document) : CTargetDevice(document)
{
    SetIdentity(309, DEVICE_NetbookTarget, kTargetDevice, 399);
    // The netbook's player and its decoders play MPEG-4 (H.264 and AAC) and nothing else.
    m_formats.push_back(std::make_unique<CMPEG4TargetHandler>());
    m_page = CreateDevicePage(this);
    // Points into m_formats; the unique_ptr keeps the handler's address fixed.
    m_currentFormat = m_formats.front().get();
}

CNetbookTgtDev::~CNetbookTgtDev()
{
    // m_page is not declared in this class, so without this it would outlive the formats this
    // class destroys first.
    m_page.reset();
}

void CNetbookTgtDev::GetRemovableDrives(QStringList* roots)
{
    for (const Drive& drive : CDriveTable::RemovableDrives())
        roots->append(drive.root);
}

bool CNetbookTgtDev::IsAvailable()
{
    QStringList roots;
    GetRemovableDrives(&roots);
    return !roots.isEmpty();
}

QStringList CNetbookTgtDev::GetCompanionFiles()
{
    QStringList files { QLatin1String(kPlayer) };
    for (const char* name : kDecoders)
        files << QLatin1String(name);
    return files;
}

QString CNetbookTgtDev::GetTargetFolder() const
{
    if (m_page) {
        const QString shown = m_page->GetFolderPath();
        if (!shown.isEmpty())
            return shown;
    }
    QStringList roots;
    GetRemovableDrives(&roots);
    // A chosen drive counts only while it is still listed; once that stick is gone, the first
    // removable drive is used.
    if (!m_selectedDrive.isEmpty() && roots.contains(m_selectedDrive))
        return m_selectedDrive;
    return roots.isEmpty() ? QString() : roots.front();
}

bool CNetbookTgtDev::SelectDrive(const QString& drive, QString* error)
{
    // "g:" becomes "g" and is matched uppercased against each letter. Input longer than one letter
    // never matches and gets the error that lists the drives.
    QString letter = drive.trimmed();
    if (letter.endsWith(QLatin1Char(':')))
        letter.chop(1);
    QStringList roots;
    for (const Drive& found : CDriveTable::RemovableDrives()) {
        roots << QStringLiteral("%1: %2").arg(found.letter, found.root);
        if (letter.size() == 1 && found.letter == letter[0].toUpper()) {
            m_selectedDrive = found.root;
            return true;
        }
    }
    *error = QStringLiteral("\"%1\" is no removable drive; the removable drives are:\n  %2")
                 .arg(drive, roots.isEmpty() ? QStringLiteral("(none)") : roots.join(QStringLiteral("\n  ")));
    return false;
}

void CNetbookTgtDev::SetCurrentFormat(CTargetHandler* handler)
{
    for (const auto& format : m_formats) {
        // A handler that is not in m_formats is ignored, so m_currentFormat always points into
        // this device's own list.
        if (format.get() == handler)
            m_currentFormat = handler;
    }
}

void CNetbookTgtDev::FixDestination(CTranscodeTask* task)
{
    // -1 without a format; WithTaskProfile treats any index out of range as "use the settings
    // selected now".
    task->SetDestination(GetTargetFolder(), m_currentFormat ? m_currentFormat->GetCurrentProfileIndex() : -1);
}

HRESULT CNetbookTgtDev::WithTaskProfile(CTranscodeTask* task, const std::function<HRESULT()>& step)
{
    const int profile = task->GetDestinationProfile();
    // m_currentFormat must be non-null; both callers check it first.
    if (profile < 0 || profile >= m_currentFormat->GetProfileCount())
        return step();
    const int index = m_currentFormat->GetCurrentProfileIndex();
    // These edits are put back after SelectProfile(index), so the page's changes to the current
    // settings survive a task that used another profile.
    const CVideoSettings video = m_currentFormat->m_video;
    const CAudioSettings audio = m_currentFormat->m_audio;
    const std::vector<uint8_t>* options = m_currentFormat->m_options;
    m_currentFormat->SelectProfile(profile);
    const HRESULT hr = step();
    m_currentFormat->SelectProfile(index);
    m_currentFormat->m_video = video;
    m_currentFormat->m_audio = audio;
    m_currentFormat->m_options = options;
    return hr;
}

HRESULT CNetbookTgtDev::AddTargetPart(ITranscodeSource*, CTranscodeTask* task)
{
    if (!m_currentFormat)
        return E_FAIL;
    const QString extension = m_currentFormat->GetExtension();
    // A task queued for a stick that has gone since writes nowhere else (its empty mount
    // point is no stick).
    const QString folder = task->GetDestinationFolder().isEmpty() ? GetTargetFolder() : task->GetDestinationFolder();
    QStringList roots;
    GetRemovableDrives(&roots);
    // The folder must be exactly a drive root; a subfolder of a stick is refused as well.
    if (folder.isEmpty() || !roots.contains(folder) || !QFileInfo(folder).isDir())
        return HResultFromWin32(ERROR_PATH_NOT_FOUND);
    HRESULT hr = task->ReserveOutput(folder, extension);
    if (FAILED(hr))
        return hr;
    IGraphBuilder* graph = task->GetGraph();
    if (!graph)
        return E_FAIL;
    ComPtr<IPin> videoIn, audioIn;
    // AddEncoders fills videoIn and audioIn, which are handed to the task as the pins the source
    // connects to.
    hr = WithTaskProfile(task, [&] { return m_currentFormat->AddEncoders(task->GetWritePath(), graph, &videoIn, &audioIn); });
    if (FAILED(hr))
        return hr;
    task->SetInputPins(videoIn.Get(), audioIn.Get());
    return S_OK;
}

void CNetbookTgtDev::CopyCompanionFiles(const QString& targetFolder) const
{
    if (targetFolder.isEmpty())
        return;
    const QString program = m_programFolder.isEmpty() ? CShell::GetExecutableFolder() : m_programFolder;
    // The results are ignored: a companion file that cannot be copied does not stop the transfer.
    CopyIfAbsent(program + QLatin1Char('/') + QLatin1String(kPlayer), targetFolder + QLatin1Char('/') + QLatin1String(kPlayer));
    const QString codecs = targetFolder + QStringLiteral("/Codecs");
    for (const char* name : kDecoders) {
        const QString from = program + QLatin1Char('/') + QLatin1String(name);
        // A program delivered without its decoders leaves no empty folder behind.
        if (QFileInfo(from).isFile())
            QDir().mkpath(codecs);
        CopyIfAbsent(from, codecs + QLatin1Char('/') + QLatin1String(name));
    }
    if (QFileInfo(codecs).isDir())
        SyncToDisk(FileNameBytes(codecs));
}

HRESULT CNetbookTgtDev::FinishGraph(ITranscodeSource*, CTranscodeTask* task)
{
    // Where this task writes, whatever the page shows by now.
    CopyCompanionFiles(QFileInfo(task->GetOutputPath()).absolutePath());
    if (!m_currentFormat)
        return E_FAIL;
    // The graph is completed under the same task profile its encoders were added with.
    HRESULT hr = WithTaskProfile(task, [this] { return m_currentFormat->CompleteGraph(); });
    if (FAILED(hr))
        return hr;
    return task->InsertTimeGrabber();
}

} // namespace vidlume
