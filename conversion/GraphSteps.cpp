/*
 * Small graph-building helpers that the format handlers, the devices and the transcode task share.
 * FiltersOf collects the graph's filters into owning pointers, yielding an empty list for a null
 * graph or a failed enumeration. ConfigureModule applies settings through the module interface in
 * the order given and commits only when every step succeeded.
 */
#include "GraphSteps.h"

#include "platform/com/CClassRegistry.h"

namespace vidlume {

HRESULT CreateFilter(const CLSID& clsid, ComPtr<IBaseFilter>* filter)
{
    return CoCreateInstance(clsid, filter);
}

std::vector<ComPtr<IBaseFilter>> FiltersOf(IGraphBuilder* graph)
{
    std::vector<ComPtr<IBaseFilter>> filters;
    ComPtr<IEnumFilters> e;
    if (!graph || FAILED(graph->EnumFilters(e.ReleaseAndGetAddressOf())))
        return filters;
    IBaseFilter* raw = nullptr;
    // Next hands out a counted reference; Attach stores it in the new entry, and the vector's
    // pointers release them.
    while (e->Next(1, &raw, nullptr) == S_OK) {
        filters.emplace_back();
        filters.back().Attach(raw);
    }
    return filters;
}

HRESULT ConfigureModule(IBaseFilter* filter, bool reset, std::initializer_list<std::pair<Guid, VARIANT>> values)
{
    if (!filter)
        return E_POINTER;
    ComPtr<IModuleConfig> config;
    if (FAILED(ComPtr<IBaseFilter>(filter).As(&config)))
        return E_FAIL;
    if (reset) {
        HRESULT hr = config->SetDefState();
        if (FAILED(hr))
            return hr;
    }
    // The first SetValue failure returns at once, leaving earlier values set but uncommitted.
    for (const auto& [parameter, value] : values) {
        HRESULT hr = config->SetValue(parameter, value);
        if (FAILED(hr))
            return hr;
    }
    return config->CommitChanges();
}

} // namespace vidlume
