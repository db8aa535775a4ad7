/*
 * Registers every component group with the class registry, together with the graph and queue
 * filters, exactly once per process.
 */
#include "ComponentGroups.h"

#include "platform/graph/CFilterGraph.h"
#include "platform/graph/CQueueFilter.h"

#include <mutex>

namespace vidlume {

void RegisterComponents()
{
    static std::once_flag once;
    // Concurrent first callers wait until the one running registration has finished; if a
    // registrar throws, a later call runs the whole list again.
    std::call_once(once, [] {
        CFilterGraph::Register();
        CQueueFilter::Register();
        RegisterSourceComponents();
        RegisterDecoderComponents();
        RegisterEncoderComponents();
        RegisterWriterComponents();
        RegisterAsfComponents();
        RegisterServiceComponents();
        RegisterRendererComponents();
        RegisterCddaComponents();
        RegisterEditingComponents();
    });
}

} // namespace vidlume
