#pragma once
// The render engine (CLSID_RenderEngine) on the timeline of CAMTimeline: its front end is one
// source per group in a graph of its own - CQtPictureTrackSource for a video group (the sources
// of every track of the group, a later track's over an earlier one's where they overlap),
// CLavfMusicTrackSource for a sound group (the first source found in the group, its tracks in
// priority order). See IRenderEngine in EditingInterfaces.h for the contract.

#include "platform/com/CComObject.h"
#include "platform/graph/EditingInterfaces.h"

#include <vector>

namespace vidlume {

class CRenderEngine final : public CComObject<IRenderEngine> {
public:
    HRESULT SetTimelineObject(IAMTimeline* timeline) override;
    HRESULT GetTimelineObject(IAMTimeline** timeline) override;
    HRESULT SetRenderRange(REFERENCE_TIME start, REFERENCE_TIME stop) override;
    HRESULT ConnectFrontEnd() override;
    HRESULT GetFilterGraph(IGraphBuilder** graph) override;
    HRESULT GetGroupOutputPin(long group, IPin** pin) override;
    HRESULT RenderOutputPins() override;

private:
    struct Group {
        ComPtr<IBaseFilter> source;
        ComPtr<IPin> output;
        bool video = false;
    };

    ComPtr<IAMTimeline> m_timeline;
    REFERENCE_TIME m_rangeStart = 0;
    REFERENCE_TIME m_rangeStop = -1; // -1: the timeline's duration
    ComPtr<IGraphBuilder> m_graph;
    std::vector<Group> m_groups;
};

} // namespace vidlume
