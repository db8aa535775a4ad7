/*
 * Finds pins on a filter by direction, by media type or by identifier, and lists the media types a
 * pin offers. PinsOf and TypesOf read an enumerator one item at a time into a vector. Each answers
 * with an empty vector when the filter or pin is null or the enumeration cannot be obtained.
 * PinAcceptsType looks through the types from TypesOf. FindPin walks the pins from PinsOf through
 * PinAcceptsType and counts the matches, and FirstPin and FindPinById check their arguments before
 * passing the work on.
 */
#include "GraphPins.h"

namespace vidlume {

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter, PIN_DIRECTION direction)
{
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> e;
    if (!filter || FAILED(filter->EnumPins(e.ReleaseAndGetAddressOf())))
        return pins;
    IPin* raw = nullptr;
    // Next hands over a reference with each pin, and Attach takes that reference over, so the pin
    // is released when the loop moves on unless the vector keeps a copy. A pin whose direction
    // cannot be read is skipped.
    while (e->Next(1, &raw, nullptr) == S_OK) {
        ComPtr<IPin> pin;
        pin.Attach(raw);
        PIN_DIRECTION dir;
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == direction)
            pins.push_back(pin);
    }
    return pins;
}

std::vector<CMediaType> TypesOf(IPin* pin)
{
    std::vector<CMediaType> types;
    ComPtr<IEnumMediaTypes> e;
    if (!pin || FAILED(pin->EnumMediaTypes(e.ReleaseAndGetAddressOf())))
        return types;
    CMediaType mt;
    while (e->Next(1, &mt, nullptr) == S_OK)
        types.push_back(mt);
    return types;
}

ComPtr<IBaseFilter> FilterOf(IPin* pin)
{
    PIN_INFO info;
    if (!pin || FAILED(pin->QueryPinInfo(&info)) || !info.pFilter)
        return nullptr;
    return ComPtr<IBaseFilter>(info.pFilter);
}

HRESULT PinAcceptsType(IPin* pin, const Guid& majorType, const Guid& subtype)
{
    // A null major type accepts without enumerating anything, so FirstPin matches any pin of the
    // direction, even one that offers no types.
    if (majorType == GUID_NULL)
        return S_OK;
    for (const CMediaType& mt : TypesOf(pin))
        if (mt.majortype == majorType && (subtype == GUID_NULL || mt.subtype == subtype))
            return S_OK;
    return S_FALSE;
}

HRESULT FindPin(IBaseFilter* filter, PIN_DIRECTION direction, const Guid& majorType, const Guid& subtype, int index, ComPtr<IPin>* pin)
{
    if (!pin)
        return E_POINTER;
    pin->Reset();
    for (ComPtr<IPin>& candidate : PinsOf(filter, direction)) {
        if (PinAcceptsType(candidate.Get(), majorType, subtype) != S_OK)
            continue;
        // Only accepted pins count down. With index 1 the second accepted pin is returned, and a
        // negative index never reaches zero, so the search ends in E_FAIL.
        if (index-- == 0) {
            *pin = candidate;
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT FirstPin(IBaseFilter* filter, PIN_DIRECTION direction, ComPtr<IPin>* pin)
{
    if (!filter || !pin)
        return E_POINTER;
    return FindPin(filter, direction, GUID_NULL, GUID_NULL, 0, pin);
}

HRESULT FindPinById(IBaseFilter* filter, const std::string& id, ComPtr<IPin>* pin)
{
    if (!filter || !pin)
        return E_POINTER;
    return filter->FindPin(id, pin->ReleaseAndGetAddressOf());
}

} // namespace vidlume
