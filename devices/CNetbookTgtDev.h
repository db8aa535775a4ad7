#pragma once
// A USB stick for a netbook as the target: converted files go into the root of the removable
// drive the page shows, and every transfer first puts the companion player ("Glintar.exe") and
// its decoder files from the program's folder onto the stick, never replacing what is there.
// The format stays MPEG-4; the page picks among its profiles.

#include "devices/CTargetDevice.h"

#include <QStringList>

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

    // MPEG-4, Windows Media, Wave, MPEG-4 audio, MP3; the current one is MPEG-4.
    int GetFormatCount() const override { return int(m_formats.size()); }
    CTargetHandler* GetFormat(int index) const override { return m_formats[size_t(index)].get(); }
    CTargetHandler* GetCurrentFormat() const override { return m_currentFormat; }
    void SetCurrentFormat(CTargetHandler* handler) override { m_currentFormat = handler; }

private:
    void CopyCompanionFiles(const QString& targetFolder) const;

    std::vector<std::unique_ptr<CTargetHandler>> m_formats;
    CTargetHandler* m_currentFormat = nullptr;
    QString m_selectedDrive;
    QString m_programFolder;
};

} // namespace vidlume
