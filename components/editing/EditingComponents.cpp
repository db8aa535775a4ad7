/*
 * Registers the timeline and the render engine with the process-wide class registry, each under
 * its class ID with a display name and a factory that creates that class.
 */
#include "components/ComponentGroups.h"

#include "CAMTimeline.h"
#include "CRenderEngine.h"
#include "platform/com/CClassRegistry.h"

namespace vidlume {

void RegisterEditingComponents()
{
    CClassRegistry& registry = CClassRegistry::Instance();
    registry.Register({ CLSID_AMTimeline, "Timeline", {}, 0, CClassRegistry::FactoryOf<CAMTimeline>() });
    registry.Register({ CLSID_RenderEngine, "Render Engine", {}, 0, CClassRegistry::FactoryOf<CRenderEngine>() });
}

} // namespace vidlume
