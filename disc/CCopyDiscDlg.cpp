#include "CCopyDiscDlg.h"

#include "devices/CBurnerDevice.h"
#include "devices/CVideoDVDSrcDev.h"
#include "disc/DiscCommands.h"
#include "platform/com/CClassRegistry.h"
#include "platform/disc/CDvdVolume.h"
#include "platform/disc/IDvdTitleRanges.h"
#include "platform/drives/CDriveTable.h"
#include "platform/errors/ErrorReporting.h"
#include "platform/files/CFileDescriptor.h"
#include "platform/files/CPartialFiles.h"
#include "platform/graph/GraphInterfaces.h"
#include "res/CStringTable.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vidlume {

namespace {
    constexpr unsigned IDD_COPY_DISC = 380;
    constexpr unsigned IDS_ABORT = 285, IDS_INSERT_BLANK = 286, IDS_READ_ERROR = 302, IDS_NOT_VIDEO_DVD = 305;
    constexpr int IDC_SOURCE = 1091, IDC_TARGET = 1092, IDC_PROGRESS = 1089;
    constexpr int kTimerMs = 100;
    constexpr uint32_t kBlockSize = 1024 * 1024;

    // VOB files the DVD title source reads: the menus' VIDEO_TS.VOB and the title sets' parts.
    bool IsVobName(const QString& name)
    {
        static const QRegularExpression vob(QStringLiteral("^(?:VIDEO_TS|VTS_\\d\\d_\\d)\\.VOB$"), QRegularExpression::CaseInsensitiveOption);
        return vob.match(name).hasMatch();
    }

    bool IsVideoTsFolder(const QString& relative)
    {
        return relative.compare(QLatin1String("VIDEO_TS"), Qt::CaseInsensitive) == 0;
    }

    bool HasVideoTsFolder(const QString& root)
    {
        const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return std::any_of(folders.begin(), folders.end(), IsVideoTsFolder);
    }

    bool IsDeviceNode(const QString& path)
    {
        struct stat info {};
        return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0 && (S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode));
    }

    QString Megabytes(uint64_t bytes, bool roundUp)
    {
        constexpr uint64_t kMega = 1024 * 1024;
        return QString::number(roundUp ? (bytes + kMega - 1) / kMega : bytes / kMega);
    }

    // Whether the two paths (the first need not exist yet) are on one file system.
    bool OnOneFileSystem(const QString& file, const QString& folder)
    {
        struct stat a {}, b {};
        return ::stat(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &a) == 0
            && ::stat(QFile::encodeName(folder).constData(), &b) == 0 && a.st_dev == b.st_dev;
    }

    QString DescribeReadError(HRESULT hr)
    {
        if (hr == kErrorScrambledDvd)
            return QStringLiteral("its video data is scrambled (CSS) and cannot be copied");
        return QStringLiteral("error %1").arg(QString::fromStdString(HResultToString(hr)));
    }
} // namespace

struct CCopyDiscDlg::Entry {
    enum Kind {
        Folder,
        File,     // read as it is
        TitleVob, // read through the DVD title source
        InfoFile, // an information file of a volume that is no folder, read through the volume
    };
    Kind kind;
    QString relative; // below the source root, and below the staging folder
    uint64_t size;
};

CCopyDiscDlg::CCopyDiscDlg(CVideoDVDSrcDev* dvd, CBurnerDevice* burner, QWidget* parent)
    : CBaseDialog(parent)
    , m_dvd(dvd)
    , m_burner(burner)
{
    setWindowTitle(CStringTable::DialogText(IDD_COPY_DISC, 0));
    m_sourceBox = new QComboBox;
    m_sourceBox->setObjectName(QString::number(IDC_SOURCE));
    m_sourceBox->addItems(m_dvd->GetDriveList());
    m_sourceBox->setCurrentIndex(m_sourceBox->count() > 0 ? 0 : -1);
    m_targetBox = new QComboBox;
    m_targetBox->setObjectName(QString::number(IDC_TARGET));
    m_targetBox->addItems(GetBurnerNames(m_burner->GetEngine().Get()));
    m_targetBox->setCurrentIndex(m_targetBox->count() > 0 ? 0 : -1);
    for (QComboBox* box : { m_sourceBox, m_targetBox })
        box->setMinimumContentsLength(28);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QString::number(IDC_PROGRESS));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);

    m_start = new QPushButton(CStringTable::DialogText(IDD_COPY_DISC, 1));
    m_start->setObjectName(QStringLiteral("1"));
    m_start->setDefault(true);
    // A copy that no burner could take would be for nothing.
    m_start->setEnabled(m_targetBox->count() > 0);
    m_cancelButton = new QPushButton(CStringTable::DialogText(IDD_COPY_DISC, 2));
    m_cancelButton->setObjectName(QStringLiteral("2"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(CStringTable::DialogLabel(IDD_COPY_DISC, 0)), 0, 0);
    grid->addWidget(m_sourceBox, 0, 1);
    grid->addWidget(new QLabel(CStringTable::DialogLabel(IDD_COPY_DISC, 1)), 1, 0);
    grid->addWidget(m_targetBox, 1, 1);
    grid->addWidget(new QLabel(CStringTable::DialogLabel(IDD_COPY_DISC, 2)), 2, 0);
    grid->addWidget(m_progress, 2, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_start);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(m_start, &QPushButton::clicked, this, &CCopyDiscDlg::OnStart);
    connect(m_cancelButton, &QPushButton::clicked, this, &CCopyDiscDlg::reject);
    m_timer = new QTimer(this);
    m_timer->setInterval(kTimerMs);
    connect(m_timer, &QTimer::timeout, this, &CCopyDiscDlg::OnTimer);
}

CCopyDiscDlg::~CCopyDiscDlg()
{
    m_timer->stop();
    m_cancel.store(true);
    if (m_worker.joinable())
        m_worker.join();
}

void CCopyDiscDlg::OnStart()
{
    if (m_state != State::Idle || m_worker.joinable())
        return;
    // The staging folder still being burnt must not be emptied under the engine.
    float total = 0, current = 0;
    QString step;
    bool finished = true;
    const ComPtr<IBurnEngine>& engine = m_burner->GetEngine();
    if (engine && SUCCEEDED(engine->QueryBurnProgress(&total, &current, &step, &finished)) && !finished) {
        ShowError(DescribeBurnStartError(m_targetBox->currentText().left(2), VFW_E_WRONG_STATE), true);
        return;
    }

    // The source root: a disc's mount point, a folder or image given as the drive, else the
    // drive's device (a disc that is not mounted).
    const QString entry = m_sourceBox->currentText();
    const std::optional<Drive> drive = entry.isEmpty() ? std::nullopt : CDriveTable::FindByLetter(entry[0]);
    const QString root = !drive ? QString() : drive->root.isEmpty() ? drive->device : drive->root;
    if (root.isEmpty()) {
        ShowError(CStringTable::Text(IDS_NOT_VIDEO_DVD), true);
        return;
    }
    // The copy empties the staging folder and the burn writes its disc from the first byte: a
    // disc that is a file among what is read would be lost.
    const QString targetDrive = m_targetBox->currentText().left(2);
    const QString conflict = m_burner->CheckBurnTarget(targetDrive, { root });
    if (!conflict.isEmpty()) {
        ShowError(conflict, true);
        return;
    }
    const std::optional<Drive> target = targetDrive.isEmpty() ? std::nullopt : CDriveTable::FindByLetter(targetDrive[0]);
    m_targetDrive = targetDrive;
    m_targetFile = target && target->type == DriveType::Burner ? target->device : QString();
    m_volumeName = drive->label;
    m_sourceRoot = root;
    m_sourceIsFolder = QFileInfo(root).isDir();
    m_stagingPath = m_burner->GetVideoTsPath();
    m_volume.reset();
    m_errorDetail.clear();
    m_refusal.clear();
    m_total.store(0);
    m_copied.store(0);
    m_result.store(S_OK);
    m_cancel.store(false);
    m_finished.store(false);
    m_closing = false;
    m_worker = std::thread([this] { CopyThread(); });

    m_state = State::Copying;
    m_progress->setValue(0);
    m_timer->start();
    m_start->setEnabled(false);
    m_sourceBox->setEnabled(false);
    m_targetBox->setEnabled(false);
    m_cancelButton->setText(CStringTable::Text(IDS_ABORT));
}

void CCopyDiscDlg::BackToIdle()
{
    m_state = State::Idle;
    m_progress->setValue(0);
    m_start->setEnabled(true);
    m_sourceBox->setEnabled(true);
    m_targetBox->setEnabled(true);
    m_cancelButton->setEnabled(true);
    m_cancelButton->setText(CStringTable::DialogText(IDD_COPY_DISC, 2));
}

void CCopyDiscDlg::reject()
{
    m_cancel.store(true);
    if (m_state == State::Burning) {
        // The timer ends the dialog once the engine has stopped, with the engine's words on it.
        if (!m_closing) {
            m_closing = true;
            m_cancelButton->setEnabled(false);
            m_burner->GetEngine()->AbortBurn();
        }
        return;
    }
    if (m_state == State::Copying || m_state == State::WaitingForMedium) {
        // The timer (or the question for a blank disc) ends the dialog once that is over; the
        // window's thread never waits for the copy here.
        m_closing = true;
        m_start->setEnabled(false);
        m_cancelButton->setEnabled(false);
        return;
    }
    m_timer->stop();
    m_state = State::Idle;
    CBaseDialog::reject();
}

void CCopyDiscDlg::OnTimer()
{
    if (m_state == State::Copying) {
        if (!m_finished.load(std::memory_order_acquire)) {
            const uint64_t total = m_total.load();
            m_progress->setValue(total ? int(std::min<uint64_t>(m_copied.load() * 50 / total, 50)) : 0);
            return;
        }
        // The thread has said its last word: joining returns at once.
        m_worker.join();
        m_volume.reset();
        m_timer->stop();
        if (m_closing) {
            m_state = State::Idle;
            CBaseDialog::reject();
            return;
        }
        if (!m_refusal.isEmpty()) {
            BackToIdle();
            ShowError(m_refusal, true);
            return;
        }
        const HRESULT hr = m_result.load();
        if (hr != S_OK) {
            if (FAILED(hr))
                ShowError(CStringTable::Text(IDS_READ_ERROR) + (m_errorDetail.isEmpty() ? QString() : QStringLiteral("\n\n") + m_errorDetail), true);
            m_state = State::Idle;
            CBaseDialog::reject();
            return;
        }
        m_progress->setValue(50);
        StartBurn();
        return;
    }
    if (m_state != State::Burning)
        return;
    const ComPtr<IBurnEngine>& engine = m_burner->GetEngine();
    float total = 0, current = 0;
    QString step;
    bool finished = false;
    if (FAILED(engine->QueryBurnProgress(&total, &current, &step, &finished)))
        return;
    m_progress->setValue(50 + std::clamp(int(total * 50), 0, 50));
    if (!finished)
        return;
    m_timer->stop();
    m_state = State::Idle;
    bool failed = true;
    QString error;
    if (FAILED(engine->QueryBurnResult(&failed, &error)))
        failed = true;
    if (failed) {
        ShowError(error.isEmpty() ? QStringLiteral("The burn failed.") : error, true);
        CBaseDialog::reject();
        return;
    }
    // The disc holds it all now; the copy in the staging folder is of no further use.
    QString done = QStringLiteral("The video DVD was copied onto the disc in drive %1.").arg(m_targetDrive);
    QString left;
    if (!m_burner->EmptyStagingFolder(&left))
        done += QStringLiteral("\n\n") + left;
    QMessageBox::information(this, CStringTable::AppName(), done);
    accept();
}

void CCopyDiscDlg::StartBurn()
{
    m_state = State::WaitingForMedium;
    const QString drive = m_targetDrive;
    if (!WaitForBlankMedium(drive) || m_closing) {
        m_state = State::Idle;
        CBaseDialog::reject();
        return;
    }
    const HRESULT hr = m_burner->GetEngine()->BurnVideoFolder(m_stagingPath, drive, m_volumeName);
    if (FAILED(hr)) {
        ShowError(DescribeBurnStartError(drive, hr), true);
        m_state = State::Idle;
        CBaseDialog::reject();
        return;
    }
    m_state = State::Burning;
    m_timer->start();
}

bool CCopyDiscDlg::WaitForBlankMedium(const QString& drive)
{
    // A burner that writes into a file has no tray and always its medium; so has a drive the
    // table does not know (the engine then says what is wrong).
    const std::optional<Drive> entry = drive.isEmpty() ? std::nullopt : CDriveTable::FindByLetter(drive[0]);
    if (!entry || !IsDeviceNode(entry->device))
        return true;
    // Without waiting for the drive: the tray and status requests answer at once.
    const CFileDescriptor fd(::open(QFile::encodeName(entry->device).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0)
        return true;
    ::ioctl(fd.Get(), CDROMEJECT, 0);
    for (;;) {
        const int status = ::ioctl(fd.Get(), CDROM_DRIVE_STATUS, CDSL_CURRENT);
        // A drive that cannot tell is taken as ready.
        if (status < 0 || status == CDS_DISC_OK || status == CDS_NO_INFO)
            return true;
        QMessageBox box(QMessageBox::Information, CStringTable::AppName(), CStringTable::Text(IDS_INSERT_BLANK), QMessageBox::Ok | QMessageBox::Cancel, this);
        if (box.exec() != QMessageBox::Ok || m_closing)
            return false;
    }
}

void CCopyDiscDlg::CopyThread()
{
    HRESULT hr = E_FAIL;
    // Nothing may leave the thread but its result.
    try {
        hr = CopyDisc();
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
        hr = E_FAIL;
    }
    m_result.store(hr);
    m_finished.store(true, std::memory_order_release);
}

HRESULT CCopyDiscDlg::CopyDisc()
{
    if (m_sourceIsFolder ? !HasVideoTsFolder(m_sourceRoot) : !(m_volume = CDvdVolume::Open(m_sourceRoot + QStringLiteral("/VIDEO_TS"), nullptr))) {
        m_refusal = CStringTable::Text(IDS_NOT_VIDEO_DVD);
        return S_FALSE;
    }
    if (m_volume && !m_volume->GetLabel().isEmpty())
        m_volumeName = m_volume->GetLabel();
    // What an earlier copy left, a disc's further folders included, would be burnt along: the
    // staging folder starts again from nothing (and its room is then measured whole).
    if (!m_burner->EmptyStagingFolder(&m_errorDetail))
        return E_FAIL;
    QDir staging(m_stagingPath);

    std::vector<Entry> entries;
    ListSource(&entries);
    uint64_t total = 0;
    for (const Entry& entry : entries)
        total += entry.size;
    m_total.store(total);
    if (total == 0)
        return E_FAIL;
    if (!CheckRoom(entries))
        return S_FALSE;

    std::vector<uint8_t> buffer(kBlockSize);
    for (const Entry& entry : entries) {
        if (m_cancel.load())
            return S_FALSE;
        if (entry.kind == Entry::Folder) {
            // A disc may hold folders of its own beside VIDEO_TS and AUDIO_TS.
            if (!staging.mkpath(entry.relative)) {
                m_errorDetail = QStringLiteral("%1 cannot be made.").arg(staging.filePath(entry.relative));
                return E_FAIL;
            }
            continue;
        }
        const HRESULT hr = CopyFile(entry, &buffer);
        if (hr != S_OK)
            return hr;
    }
    return S_OK;
}

void CCopyDiscDlg::ListSource(std::vector<Entry>* entries)
{
    if (m_volume) {
        entries->push_back({ Entry::Folder, QStringLiteral("VIDEO_TS"), 0 });
        for (const CDvdVolume::VideoTsFile& file : m_volume->ListVideoTsFiles()) {
            const Entry::Kind kind = IsVobName(file.name) ? Entry::TitleVob : Entry::InfoFile;
            entries->push_back({ kind, QStringLiteral("VIDEO_TS/") + file.name, uint64_t(std::max<int64_t>(file.size, 0)) });
        }
        return;
    }
    // Depth first, as the copy goes: a folder is made before what it holds.
    std::function<void(const QString&)> list = [&](const QString& relative) {
        const QDir dir(relative.isEmpty() ? m_sourceRoot : m_sourceRoot + QLatin1Char('/') + relative);
        const QFileInfoList found = dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& info : found) {
            const QString name = relative.isEmpty() ? info.fileName() : relative + QLatin1Char('/') + info.fileName();
            if (info.isDir()) {
                // A link to a folder could lead back up into the disc.
                if (info.isSymLink())
                    continue;
                entries->push_back({ Entry::Folder, name, 0 });
                list(name);
                continue;
            }
            const bool vob = IsVideoTsFolder(relative) && IsVobName(info.fileName()) && info.size() > 0;
            entries->push_back({ vob ? Entry::TitleVob : Entry::File, name, uint64_t(info.size()) });
        }
    };
    list(QString());
}

bool CCopyDiscDlg::CheckRoom(const std::vector<Entry>& entries)
{
    // Each file takes whole sectors on the disc.
    uint64_t needed = 0;
    for (const Entry& entry : entries)
        needed += (entry.size + CDvdVolume::kSectorSize - 1) / CDvdVolume::kSectorSize * CDvdVolume::kSectorSize;
    const QStorageInfo staging(m_stagingPath);
    const int64_t free = staging.isValid() && staging.isReady() ? staging.bytesAvailable() : -1;
    if (free >= 0 && needed > uint64_t(free)) {
        m_refusal = QStringLiteral("The staging folder %1 has %2 MB free; the video DVD needs %3 MB.")
                        .arg(m_stagingPath, Megabytes(uint64_t(free), false), Megabytes(needed, true));
        return false;
    }
    int64_t capacity = -1;
    const ComPtr<IBurnEngine>& engine = m_burner->GetEngine();
    // A drive that cannot tell now (no blank disc in it yet) is measured by the engine when the
    // burn starts.
    if (!engine || engine->GetDiscCapacity(m_targetDrive, &capacity) != S_OK || capacity < 0)
        return true;
    // A disc that is a file beside the staging folder shares its room with the copy.
    if (!m_targetFile.isEmpty() && OnOneFileSystem(m_targetFile, m_stagingPath))
        capacity = std::max<int64_t>(capacity - int64_t(needed), 0);
    if (uint64_t(capacity) < needed) {
        m_refusal = QStringLiteral("The disc in drive %1 has room for %2 MB; the video DVD needs %3 MB.")
                        .arg(m_targetDrive, Megabytes(uint64_t(capacity), false), Megabytes(needed, true));
        return false;
    }
    return true;
}

void CCopyDiscDlg::CountBlock(uint32_t size)
{
    m_copied.fetch_add(size);
    if (m_blockHook)
        m_blockHook();
}

HRESULT CCopyDiscDlg::CopyFile(const Entry& entry, std::vector<uint8_t>* buffer)
{
    const QString sourcePath = m_sourceRoot + QLatin1Char('/') + entry.relative;
    const QString targetPath = m_stagingPath + QLatin1Char('/') + entry.relative;
    QFile target(targetPath);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_errorDetail = QStringLiteral("%1 cannot be written: %2").arg(targetPath, target.errorString());
        return E_FAIL;
    }
    // Gone with the process too when it is ended by a signal while the file is half written.
    struct stat info {};
    const int slot = ::fstat(target.handle(), &info) == 0 ? CPartialFiles::Register(targetPath, info.st_dev, info.st_ino, false) : -1;

    const HRESULT hr = [&]() -> HRESULT {
        uint64_t length = 0;
        std::function<HRESULT(uint8_t*, uint32_t)> read;
        ComPtr<IDvdTitleRanges> ranges;
        QFile source(sourcePath);
        QByteArray whole;
        HRESULT hr = S_OK;
        switch (entry.kind) {
        case Entry::TitleVob: {
            ComPtr<IFileSourceFilter> filter;
            int64_t bytes = 0;
            if (FAILED(hr = CoCreateInstance(CLSID_DVDTitleSource, &filter)) || FAILED(hr = filter->Load(sourcePath.toStdString(), nullptr))
                || FAILED(hr = filter.As(&ranges)) || FAILED(hr = ranges->SetRanges(nullptr, 0)) || FAILED(hr = ranges->GetLength(&bytes))) {
                m_errorDetail = QStringLiteral("%1 cannot be read: %2").arg(sourcePath, DescribeReadError(hr));
                return hr;
            }
            length = uint64_t(std::max<int64_t>(bytes, 0));
            // The last block is asked for with its exact size: a longer one reads nothing.
            read = [&ranges](uint8_t* data, uint32_t size) { return ranges->Read(data, size); };
            break;
        }
        case Entry::InfoFile:
            if (!m_volume || !m_volume->ReadVideoTsInfoFile(QFileInfo(entry.relative).fileName(), &whole)) {
                m_errorDetail = QStringLiteral("%1 cannot be read.").arg(sourcePath);
                return E_FAIL;
            }
            length = uint64_t(whole.size());
            read = [&whole, done = qsizetype(0)](uint8_t* data, uint32_t size) mutable {
                std::memcpy(data, whole.constData() + done, size);
                done += size;
                return S_OK;
            };
            break;
        case Entry::File:
            if (!source.open(QIODevice::ReadOnly)) {
                m_errorDetail = QStringLiteral("%1 cannot be read: %2").arg(sourcePath, source.errorString());
                return E_FAIL;
            }
            length = uint64_t(source.size());
            read = [&source](uint8_t* data, uint32_t size) { return source.read(reinterpret_cast<char*>(data), size) == qint64(size) ? S_OK : E_FAIL; };
            break;
        case Entry::Folder:
            return E_UNEXPECTED;
        }
        for (uint64_t done = 0; done < length;) {
            if (m_cancel.load())
                return S_FALSE;
            const uint32_t block = uint32_t(std::min<uint64_t>(kBlockSize, length - done));
            if (FAILED(hr = read(buffer->data(), block))) {
                m_errorDetail = QStringLiteral("%1 cannot be read: %2").arg(sourcePath,
                    entry.kind == Entry::File ? source.errorString() : DescribeReadError(hr));
                return hr;
            }
            if (target.write(reinterpret_cast<const char*>(buffer->data()), block) != qint64(block)) {
                m_errorDetail = QStringLiteral("%1 cannot be written: %2").arg(targetPath, target.errorString());
                return E_FAIL;
            }
            done += block;
            CountBlock(block);
        }
        if (!target.flush()) {
            m_errorDetail = QStringLiteral("%1 cannot be written: %2").arg(targetPath, target.errorString());
            return E_FAIL;
        }
        return S_OK;
    }();
    target.close();
    // A file stopped half way is of no use to a burn: only whole files stay.
    if (hr != S_OK)
        QFile::remove(targetPath);
    CPartialFiles::Unregister(slot);
    return hr;
}

} // namespace vidlume
