/*
 * An output pin whose media types are fixed when it is made and whose IMediaSeeking is answered
 * from its source filter: duration and stop from Length, current position from CurrentPosition,
 * and start positions passed to SetStart.
 */
#include "CTimelineGroupPin.h"

#include "CTimelineGroupSource.h"

#include <algorithm>

namespace vidlume {

namespace {
    // The capabilities that GetCapabilities reports and CheckCapabilities tests against.
    constexpr uint32_t kCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards
        | AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
} // namespace

CTimelineGroupPin::CTimelineGroupPin(CTimelineGroupSource* filter, std::string id, std::vector<CMediaType> types)
    : CBaseOutputPin(filter, std::move(id)), m_source(filter), m_types(std::move(types))
{
}

HRESULT CTimelineGroupPin::QueryPinInterface(REFIID iid, void** ppv)
{
    if (iid == IMediaSeeking::kIid)
        return GetInterface<IMediaSeeking>(this, ppv);
    return CBaseOutputPin::QueryPinInterface(iid, ppv);
}

HRESULT CTimelineGroupPin::CheckMediaType(const CMediaType& type)
{
    return std::find(m_types.begin(), m_types.end(), type) != m_types.end() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTimelineGroupPin::GetMediaType(int index, CMediaType* type)
{
    if (!type)
        return E_POINTER;
    // An index past the list gives S_FALSE, which ends the enumeration of types.
    if (index < 0 || size_t(index) >= m_types.size())
        return S_FALSE;
    *type = m_types[size_t(index)];
    return S_OK;
}

HRESULT CTimelineGroupPin::GetCapabilities(uint32_t* capabilities)
{
    return GetSeekingCapabilities(kCapabilities, capabilities);
}

HRESULT CTimelineGroupPin::CheckCapabilities(uint32_t* capabilities)
{
    return CheckSeekingCapabilities(kCapabilities, capabilities);
}

HRESULT CTimelineGroupPin::GetDuration(REFERENCE_TIME* duration)
{
    if (!duration)
        return E_POINTER;
    *duration = m_source->Length();
    return S_OK;
}

HRESULT CTimelineGroupPin::GetStopPosition(REFERENCE_TIME* stop)
{
    return GetDuration(stop);
}

HRESULT CTimelineGroupPin::GetCurrentPosition(REFERENCE_TIME* current)
{
    if (!current)
        return E_POINTER;
    *current = m_source->CurrentPosition();
    return S_OK;
}

// Every check runs before the seek, so a refused stop leaves the position unchanged. With a length
// of 60 s, an absolute stop of 60 s or any negative value is accepted as no change, and 30 s is
// refused; a relative stop must be 0. A relative start adds the current position: 5 s at 10 s
// seeks to 15 s.
HRESULT CTimelineGroupPin::SetPositions(REFERENCE_TIME* current, uint32_t currentFlags, REFERENCE_TIME* stop, uint32_t stopFlags)
{
    const uint32_t startHow = currentFlags & AM_SEEKING_PositioningBitsMask;
    const uint32_t stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
    if ((startHow != AM_SEEKING_NoPositioning && !current) || (stopHow != AM_SEEKING_NoPositioning && !stop))
        return E_POINTER;
    // The value with both positioning bits set is refused for either position.
    if (startHow == AM_SEEKING_PositioningBitsMask || stopHow == AM_SEEKING_PositioningBitsMask)
        return E_INVALIDARG;
    // The stop is the end of the render range; asking for it again is no change.
    if (stopHow == AM_SEEKING_AbsolutePositioning && *stop != m_source->Length() && *stop >= 0)
        return E_INVALIDARG;
    if (stopHow == AM_SEEKING_RelativePositioning && *stop != 0)
        return E_INVALIDARG;
    if (startHow == AM_SEEKING_NoPositioning)
        return S_OK;
    REFERENCE_TIME start = *current;
    if (startHow == AM_SEEKING_RelativePositioning)
        start += m_source->CurrentPosition();
    return m_source->SetStart(start);
}

HRESULT CTimelineGroupPin::GetPositions(REFERENCE_TIME* current, REFERENCE_TIME* stop)
{
    return GetSeekingPositions(*this, current, stop);
}

} // namespace vidlume
