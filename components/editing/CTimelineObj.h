#pragma once
// A node of a timeline: group, composition, track or source, as IAMTimelineObj and the
// interfaces of its kind (see EditingInterfaces.h). The render engine reads the nodes through
// the accessors below when it builds its front end.

#include "platform/com/CComObject.h"
#include "platform/graph/EditingInterfaces.h"

#include <optional>
#include <vector>

namespace vidlume {

class CTimelineObj final : public CComObject<IAMTimelineObj, IAMTimelineGroup, IAMTimelineComp, IAMTimelineTrack, IAMTimelineSrc> {
public:
    explicit CTimelineObj(long type) : m_type(type) { }

    static bool IsKnownType(long type);
    // The node behind an interface pointer of a node, or null for any other object.
    static CTimelineObj* From(IAMTimelineObj* node);

    HRESULT QueryInterface(REFIID iid, void** ppv) override;

    // IAMTimelineObj
    HRESULT SetStartStop(REFERENCE_TIME start, REFERENCE_TIME stop) override;
    HRESULT GetStartStop(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT GetTimelineType(long* type) override;
    // IAMTimelineGroup
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(CMediaType* type) override;
    HRESULT SetOutputFPS(double fps) override;
    HRESULT GetOutputFPS(double* fps) override;
    // IAMTimelineComp
    HRESULT VTrackInsBefore(IAMTimelineObj* trackOrComp, long priority) override;
    HRESULT VTrackGetCount(long* count) override;
    HRESULT GetVTrack(long index, IAMTimelineObj** trackOrComp) override;
    // IAMTimelineTrack
    HRESULT SrcAdd(IAMTimelineObj* source) override;
    HRESULT GetSourcesCount(long* count) override;
    HRESULT GetSource(long index, IAMTimelineObj** source) override;
    // IAMTimelineSrc
    HRESULT SetMediaTimes(REFERENCE_TIME start, REFERENCE_TIME stop) override;
    HRESULT GetMediaTimes(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT SetMediaName(const std::string& path) override;
    HRESULT GetMediaName(std::string* path) override;
    HRESULT SetStretchMode(int mode) override;
    HRESULT GetStretchMode(int* mode) override;

    long Type() const { return m_type; }
    REFERENCE_TIME Start() const { return m_start; }
    REFERENCE_TIME Stop() const { return m_stop; }
    REFERENCE_TIME MediaStart() const { return m_mediaStart; }
    REFERENCE_TIME MediaStop() const { return m_mediaStop; }
    const std::string& MediaName() const { return m_mediaName; }
    int StretchMode() const { return m_stretchMode; }
    const std::optional<CMediaType>& GroupType() const { return m_groupType; }
    double OutputFps() const { return m_fps; }
    // Of a group or composition: its tracks and compositions in priority order; of a track: its
    // sources in time order.
    const std::vector<ComPtr<CTimelineObj>>& Children() const { return m_children; }
    // The end of the latest source at or below this node (0 for none).
    REFERENCE_TIME LatestStop() const;

    // Set when the node is inserted or added somewhere (a node has one parent).
    bool IsPlaced() const { return m_placed; }
    void SetPlaced() { m_placed = true; }

private:
    bool IsComposition() const { return m_type == TIMELINE_MAJOR_TYPE_GROUP || m_type == TIMELINE_MAJOR_TYPE_COMPOSITE; }

    long m_type;
    REFERENCE_TIME m_start = 0, m_stop = 0;
    REFERENCE_TIME m_mediaStart = 0, m_mediaStop = 0;
    std::string m_mediaName;
    int m_stretchMode = RESIZEF_STRETCH;
    std::optional<CMediaType> m_groupType;
    double m_fps = 15.0;
    std::vector<ComPtr<CTimelineObj>> m_children;
    bool m_placed = false;
};

} // namespace vidlume
