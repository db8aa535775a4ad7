/*
 * Registers the three service classes with the class registry, each under its CLSID and a display
 * name, with a factory that creates the matching class.
 */
#include "CDecoderPreferences.h"
#include "CGpodMediaLibrary.h"
#include "CLavfMediaInfo.h"

#include "components/ComponentGroups.h"
#include "platform/com/CClassRegistry.h"

namespace vidlume {

void RegisterServiceComponents()
{
    // Services, not filters: created by CLSID, never found by intelligent connect.
    auto& registry = CClassRegistry::Instance();
    registry.Register({ CLSID_DecoderPreferences, "Decoder Preferences", {}, 0, CClassRegistry::FactoryOf<CDecoderPreferences>() });
    registry.Register({ CLSID_MediaInfo, "Media Information", {}, 0, CClassRegistry::FactoryOf<CLavfMediaInfo>() });
    registry.Register({ CLSID_MediaLibrary, "Media Library", {}, 0, CClassRegistry::FactoryOf<CGpodMediaLibrary>() });
}

} // namespace vidlume
