#pragma once
// The burner device: the staging folder a video DVD is copied into before it is burnt, and the
// burning engine that writes folders and ISO images onto blank discs. Neither a source nor a
// target: the document keeps it apart from the devices of the strips, and only the disc tools
// find it, by its identifier.

#include "devices/CBaseDevice.h"
#include "platform/com/ComPtr.h"
#include "platform/disc/IBurnEngine.h"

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
    const ComPtr<IBurnEngine>& GetEngine() const { return m_engine; }
    // Whether the engine knows at least one burner drive now.
    bool IsAvailable() override;

private:
    ComPtr<IBurnEngine> m_engine;
};

} // namespace vidlume
