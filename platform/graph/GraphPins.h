#pragma once
// Walking a filter's pins and a pin's types: the one set of helpers the graph manager, the
// graph-building steps and the devices share. Every interface handed out carries its own
// reference.

#include "platform/com/ComPtr.h"
#include "platform/graph/GraphInterfaces.h"

#include <string>
#include <vector>

namespace vidlume {

// The filter's pins of a direction, in the filter's order.
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter, PIN_DIRECTION direction);
// The types a pin offers (output) or prefers (input), best first.
std::vector<CMediaType> TypesOf(IPin* pin);
// The filter a pin belongs to; null for a pin outside any filter.
ComPtr<IBaseFilter> FilterOf(IPin* pin);

// S_OK when the major type is GUID_NULL or one of the pin's types has the major type and the
// subtype (GUID_NULL: any); S_FALSE otherwise.
HRESULT PinAcceptsType(IPin* pin, const Guid& majorType, const Guid& subtype);
// The index-th pin (from 0) of the filter with the direction whose types PinAcceptsType accepts;
// E_FAIL when there is none.
HRESULT FindPin(IBaseFilter* filter, PIN_DIRECTION direction, const Guid& majorType, const Guid& subtype, int index, ComPtr<IPin>* pin);
// The first pin of a direction, whatever its types; E_FAIL when there is none.
HRESULT FirstPin(IBaseFilter* filter, PIN_DIRECTION direction, ComPtr<IPin>* pin);
// The pin with this identifier; VFW_E_NOT_FOUND when the filter has none.
HRESULT FindPinById(IBaseFilter* filter, const std::string& id, ComPtr<IPin>* pin);

} // namespace vidlume
