// The renderers of the previews: created by their class identifiers, never found by intelligent
// connect (a conversion has no use for them).

#include "components/ComponentGroups.h"
#include "components/renderers/CAudioRenderer.h"
#include "components/renderers/CVideoRenderer.h"
#include "platform/com/CClassRegistry.h"

namespace vidlume {

void RegisterRendererComponents()
{
    CClassRegistry& registry = CClassRegistry::Instance();
    registry.Register({ CLSID_VideoRenderer, "Video Renderer", {}, 0, CClassRegistry::FactoryOf<CVideoRenderer>() });
    registry.Register({ CLSID_DSoundRender, "Audio Renderer", {}, 0, CClassRegistry::FactoryOf<CAudioRenderer>() });
}

} // namespace vidlume
