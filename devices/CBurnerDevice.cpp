#include "CBurnerDevice.h"

#include "platform/shell/CShell.h"

#include <QDir>

namespace vidlume {

CBurnerDevice::CBurnerDevice(IDeviceDocument* document, ComPtr<IBurnEngine> engine)
    : CBaseDevice(document)
    , m_engine(std::move(engine))
{
    m_id = DEVICE_Burner;
}

CBurnerDevice::~CBurnerDevice() = default;

QString CBurnerDevice::GetVideoTsPath() const
{
    const QString folder = CShell::GetAppDataFolder() + QStringLiteral("/Norvex/Disc Copy");
    QDir dir;
    for (const char* sub : { "VIDEO_TS", "AUDIO_TS" })
        dir.mkpath(folder + QLatin1Char('/') + QLatin1String(sub));
    return folder;
}

bool CBurnerDevice::IsAvailable()
{
    uint16_t count = 0;
    return m_engine && SUCCEEDED(m_engine->GetBurnerCount(&count)) && count > 0;
}

} // namespace vidlume
