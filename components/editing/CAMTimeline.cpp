/*
 * Creates timeline nodes and keeps the groups added to it, each held by a strong reference in a
 * vector in the order added. The duration is the latest stop over those groups. A group can be
 * added only once, because AddGroup marks it placed and refuses a node that is already marked.
 */
#include "CAMTimeline.h"

#include <algorithm>

namespace vidlume {

HRESULT CAMTimeline::CreateEmptyNode(long type, IAMTimelineObj** node)
{
    if (!node)
        return E_POINTER;
    *node = nullptr;
    // Unknown types are refused before anything is allocated, and *node is left null.
    if (!CTimelineObj::IsKnownType(type))
        return E_INVALIDARG;
    ComPtr<CTimelineObj> created = MakeComObject<CTimelineObj>(type);
    if (!created)
        return E_OUTOFMEMORY;
    return ComPtr<IAMTimelineObj>(created.Get()).CopyTo(node);
}

HRESULT CAMTimeline::AddGroup(IAMTimelineObj* group)
{
    CTimelineObj* node = CTimelineObj::From(group);
    if (!node)
        return group ? E_INVALIDARG : E_POINTER;
    // A node that is already placed is refused, so one group never appears twice.
    if (node->Type() != TIMELINE_MAJOR_TYPE_GROUP || node->IsPlaced())
        return E_INVALIDARG;
    m_groups.emplace_back(node);
    node->SetPlaced();
    return S_OK;
}

HRESULT CAMTimeline::GetGroupCount(long* count)
{
    if (!count)
        return E_POINTER;
    *count = long(m_groups.size());
    return S_OK;
}

HRESULT CAMTimeline::GetGroup(long index, IAMTimelineObj** group)
{
    if (!group)
        return E_POINTER;
    *group = nullptr;
    if (index < 0 || size_t(index) >= m_groups.size())
        return E_INVALIDARG;
    return ComPtr<IAMTimelineObj>(m_groups[size_t(index)].Get()).CopyTo(group);
}

HRESULT CAMTimeline::GetDuration(REFERENCE_TIME* duration)
{
    if (!duration)
        return E_POINTER;
    // With no groups the duration is 0. For example, groups ending at 5 s and 8 s give 8 s.
    REFERENCE_TIME latest = 0;
    for (const ComPtr<CTimelineObj>& group : m_groups)
        latest = std::max(latest, group->LatestStop());
    *duration = latest;
    return S_OK;
}

} // namespace vidlume
