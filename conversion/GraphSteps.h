#pragma once
// Small steps that building a conversion graph is made of, shared by the format handlers, the
// devices and the transcode task. Each returns the first failing result unchanged.

#include "platform/com/ComPtr.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/graph/GraphPins.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace vidlume {

// Creates a filter by class identifier.
HRESULT CreateFilter(const CLSID& clsid, ComPtr<IBaseFilter>* filter);
// The filters of the graph, in the graph's order.
std::vector<ComPtr<IBaseFilter>> FiltersOf(IGraphBuilder* graph);

// Sets values through the module configuration interface (E_FAIL when the filter has none),
// after a reset to defaults when asked, then commits.
HRESULT ConfigureModule(IBaseFilter* filter, bool reset, std::initializer_list<std::pair<Guid, VARIANT>> values);

} // namespace vidlume
