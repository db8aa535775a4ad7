#pragma once
// A USB stick for a netbook as the target: converted files go into the root of the removable
// drive the page shows, and every transfer first puts the companion player ("Glintar.exe") and
// its decoder files from the program's folder onto the stick, never replacing what is there.
// The format is MPEG-4, the only one the netbook's player plays and the page offers; the page
// picks among its profiles. A task writes onto the stick and with the profile chosen when it was
// queued (FixDestination), whatever the page shows when its turn comes.

#include "devices/CTargetDevice.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace vidlume {

constexpr Guid DEVICE_NetbookTarget = MakeGuid("0E94312A-5B2A-4226-80FD-773843C159B0");

class CNetbookTgtDev final : public CTargetDevice {
public:
    explicit CNetbookTgtDev(IDeviceDocument* document);
    ~CNetbookTgtDev() override;

    // The roots of the removable drives (D to Z, in letter order) that are there now.
    static void GetRemovableDrives(QStringList* roots);
    // Only while a stick is there.
    bool IsAvailable() override;

    // Notes the stick (GetTargetFolder) and the profile chosen now in the task.
    void FixDestination(CTranscodeTask* task) override;
    // The task's stick: the one fixed when it was queued (it fails when that stick is gone),
    // else the one chosen now.
    HRESULT AddTargetPart(ITranscodeSource* source, CTranscodeTask* task) override;
    // Copies the companion files onto the stick (failures change nothing and stop nothing),
    // then completes the encoders.
    HRESULT FinishGraph(ITranscodeSource* source, CTranscodeTask* task) override;

    // The folder the files go to: the drive the page shows; while it shows none, the drive
    // chosen with SelectDrive, else the first removable drive. Empty without a stick.
    QString GetTargetFolder() const;
    // Picks the stick by its letter ("G" or "G:"), for when no page shows one (the command line).
    // False, with the reason, when that letter is no removable drive now.
    bool SelectDrive(const QString& drive, QString* error);

    // Where the companion files are taken from; the program's folder unless set.
    void SetProgramFolder(const QString& folder) { m_programFolder = folder; }
    // The companion files: the player, then the decoders that go into "Codecs".
    static QStringList GetCompanionFiles();

    // MPEG-4 alone, which is current.
    int GetFormatCount() const override { return int(m_formats.size()); }
    CTargetHandler* GetFormat(int index) const override { return m_formats[size_t(index)].get(); }
    CTargetHandler* GetCurrentFormat() const override { return m_currentFormat; }
    // Only a format of this device's list.
    void SetCurrentFormat(CTargetHandler* handler) override;

private:
    void CopyCompanionFiles(const QString& targetFolder) const;
    // Runs step with the task's profile in the current format, then gives the format back the
    // settings it had.
    HRESULT WithTaskProfile(CTranscodeTask* task, const std::function<HRESULT()>& step);

    std::vector<std::unique_ptr<CTargetHandler>> m_formats;
    CTargetHandler* m_currentFormat = nullptr;
    QString m_selectedDrive;
    QString m_programFolder;
};

} // namespace vidlume
