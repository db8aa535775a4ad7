#pragma once
// The timeline (CLSID_AMTimeline): creates the nodes and holds the groups, in the order added.

#include "CTimelineObj.h"

namespace vidlume {

class CAMTimeline final : public CComObject<IAMTimeline> {
public:
    HRESULT CreateEmptyNode(long type, IAMTimelineObj** node) override;
    HRESULT AddGroup(IAMTimelineObj* group) override;
    HRESULT GetGroupCount(long* count) override;
    HRESULT GetGroup(long index, IAMTimelineObj** group) override;
    HRESULT GetDuration(REFERENCE_TIME* duration) override;

    const std::vector<ComPtr<CTimelineObj>>& Groups() const { return m_groups; }

private:
    std::vector<ComPtr<CTimelineObj>> m_groups;
};

} // namespace vidlume
