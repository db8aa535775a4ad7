#pragma once
// The output pin of a render engine's group source: offers its source's media types, best first,
// takes a connection with exactly one of them, and
// answers IMediaSeeking for its filter - the render range's length as the duration and the stop
// position, the end of what was delivered as the current position, and absolute start positions
// (see CTimelineGroupSource::SetStart).

#include "platform/graph/CBaseOutputPin.h"

#include <vector>

namespace vidlume {

class CTimelineGroupSource;

class CTimelineGroupPin final : public CBaseOutputPin, public IMediaSeeking {
public:
    CTimelineGroupPin(CTimelineGroupSource* filter, std::string id, std::vector<CMediaType> types);

    HRESULT QueryInterface(REFIID iid, void** ppv) override { return CBasePin::QueryInterface(iid, ppv); }
    ULONG AddRef() override { return CBasePin::AddRef(); }
    ULONG Release() override { return CBasePin::Release(); }

    // IMediaSeeking
    HRESULT GetCapabilities(uint32_t* capabilities) override;
    HRESULT CheckCapabilities(uint32_t* capabilities) override;
    HRESULT GetDuration(REFERENCE_TIME* duration) override;
    HRESULT GetStopPosition(REFERENCE_TIME* stop) override;
    HRESULT GetCurrentPosition(REFERENCE_TIME* current) override;
    // Absolute or relative (to the current position) start positions; a stop position other
    // than the range's end is refused (E_INVALIDARG): the range is the engine's.
    HRESULT SetPositions(REFERENCE_TIME* current, uint32_t currentFlags, REFERENCE_TIME* stop, uint32_t stopFlags) override;
    HRESULT GetPositions(REFERENCE_TIME* current, REFERENCE_TIME* stop) override;

protected:
    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT GetMediaType(int index, CMediaType* type) override;
    HRESULT QueryPinInterface(REFIID iid, void** ppv) override;

private:
    CTimelineGroupSource* m_source;
    std::vector<CMediaType> m_types;
};

} // namespace vidlume
