/*
 * Implements the burner device's staging folder and its questions to the burning engine.
 * GetVideoTsPath remakes the folder on each call, and both EmptyStagingFolder and CheckBurnTarget
 * go through it. IsAvailable and IsBurning ask the engine, and count a null engine or a failed
 * query as no burner and no burn.
 */
#include "CBurnerDevice.h"

#include "platform/disc/BurnOverlap.h"
#include "platform/drives/CDriveTable.h"
#include "platform/shell/CShell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vidlume {

CBurnerDevice::CBurnerDevice(IDeviceDocument* document, ComPtr<IBurnEngine> engine)
    : CBaseDevice(document)
    , m_engine(std::move(engine))
{
    // Only the identifier is set here, with no SetIdentity call, so the name, kind and picture
    // keep their defaults.
    m_id = DEVICE_Burner;
}

CBurnerDevice::~CBurnerDevice() = default;

QString CBurnerDevice::GetVideoTsPath() const
{
    const QString folder = CShell::GetAppDataFolder() + QStringLiteral("/Norvex/Disc Copy");
    QDir dir;
    // mkpath also makes any missing parents, so the first call makes the staging folder itself.
    for (const char* sub : { "VIDEO_TS", "AUDIO_TS" })
        dir.mkpath(folder + QLatin1Char('/') + QLatin1String(sub));
    return folder;
}

bool CBurnerDevice::EmptyStagingFolder(QString* error) const
{
    const QString folder = GetVideoTsPath();
    QDir staging(folder);
    bool emptied = true;
    for (const QFileInfo& entry : staging.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // A folder is removed with its contents, but a link to a folder is removed as a file, so
        // the folder it points at is left alone.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath());
        // One failure makes the result false without stopping the loop, so everything that can be
        // removed still is.
        emptied = emptied && removed;
    }
    for (const char* sub : { "VIDEO_TS", "AUDIO_TS" })
        emptied = staging.mkpath(QLatin1String(sub)) && emptied;
    if (!emptied)
        *error = QStringLiteral("The staging folder %1 could not be emptied.").arg(folder);
    return emptied;
}

bool CBurnerDevice::IsBurning() const
{
    float total = 0, current = 0;
    QString step;
    bool finished = true;
    // finished starts true, and a null engine or a failed query reads as not burning.
    return m_engine && SUCCEEDED(m_engine->QueryBurnProgress(&total, &current, &step, &finished)) && !finished;
}

QString CBurnerDevice::CheckBurnTarget(const QString& drive, const QStringList& sources) const
{
    // Only a drive whose disc is a file can write into what is read.
    const std::optional<Drive> target = drive.isEmpty() ? std::nullopt : CDriveTable::FindByLetter(drive[0]);
    // Only the first character of drive is looked up, so "H:" and "H" name the same drive. A drive
    // not of the Burner type never conflicts.
    if (!target || target->type != DriveType::Burner)
        return QString();
    for (const QString& source : sources) {
        if (!BurnWouldOverwriteSource(target->device, source))
            continue;
        // The message depends on the source: a folder that the file lies inside, or the very file.
        if (QFileInfo(source).isDir())
            return QStringLiteral("Drive %1 burns into the file %2, which lies inside %3: the burn would write into what it reads. Choose another burner drive.")
                .arg(drive, target->device, source);
        return QStringLiteral("Drive %1 burns into the file %2, which is %3 itself: the burn would destroy it. Choose another burner drive.")
            .arg(drive, target->device, source);
    }
    // The staging folder is checked after the sources, so a conflict with a source is reported
    // first.
    const QString staging = GetVideoTsPath();
    if (BurnWouldOverwriteSource(target->device, staging))
        return QStringLiteral("Drive %1 burns into the file %2, which lies inside the staging folder %3 that the disc copy empties. Choose another burner drive.")
            .arg(drive, target->device, staging);
    return QString();
}

bool CBurnerDevice::IsAvailable()
{
    uint16_t count = 0;
    return m_engine && SUCCEEDED(m_engine->GetBurnerCount(&count)) && count > 0;
}

} // namespace vidlume
