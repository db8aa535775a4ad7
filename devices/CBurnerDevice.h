#pragma once
// The burner device: the staging folder a video DVD is copied into before it is burnt, and the
// burning engine that writes folders and ISO images onto blank discs. Neither a source nor a
// target: the document keeps it apart from the devices of the strips, and only the disc tools
// find it, by its identifier.

#include "devices/CBaseDevice.h"
#include "platform/com/ComPtr.h"
#include "platform/disc/IBurnEngine.h"

#include <QStringList>

namespace vidlume {

constexpr Guid DEVICE_Burner = MakeGuid("0C35DAEC-D568-4809-B69E-9233D5D06DE6");

class CBurnerDevice final : public CBaseDevice {
public:
    // engine may be null: the device then has no burner drive.
    CBurnerDevice(IDeviceDocument* document, ComPtr<IBurnEngine> engine);
    ~CBurnerDevice() override;

    // The staging folder ("Norvex/Disc Copy" in the application data folder), made with its
    // VIDEO_TS and AUDIO_TS folders when any of them is missing. Named as the video DVD device's
    // accessor is, since both answer where a disc's files are.
    QString GetVideoTsPath() const;
    // Removes everything the staging folder holds, leaving its VIDEO_TS and AUDIO_TS empty. False,
    // with the reason for the user in *error, when something stays. Touches only the file system:
    // any thread.
    bool EmptyStagingFolder(QString* error) const;
    const ComPtr<IBurnEngine>& GetEngine() const { return m_engine; }
    // Whether the engine knows at least one burner drive now.
    bool IsAvailable() override;
    // Whether a burn of the engine's is running now.
    bool IsBurning() const;
    // Why nothing may be burnt from these sources (an image, a folder, a disc's root) onto the disc
    // of the drive ("H:"): the drive writes into a file that is one of them or lies inside one, or
    // inside the staging folder, which the disc copy empties. Empty when the burn may go ahead.
    QString CheckBurnTarget(const QString& drive, const QStringList& sources) const;

private:
    ComPtr<IBurnEngine> m_engine;
};

} // namespace vidlume
