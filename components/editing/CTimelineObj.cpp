/*
 * One class serves all four node kinds. The kind fixed at construction decides which interfaces
 * QueryInterface hands out, while the methods of every interface exist on every node. Setters
 * check their arguments and keep earlier values on refusal. Inserting a track or composition, or
 * adding a source, marks the node placed; that refuses a second parent and freezes a source's
 * start and stop. A composition's children stay in priority order, and a track's sources stay in
 * start order without overlaps.
 */
#include "CTimelineObj.h"

#include "components/ffmpeg/CodecMediaTypes.h"

#include <algorithm>

namespace vidlume {

bool CTimelineObj::IsKnownType(long type)
{
    return type == TIMELINE_MAJOR_TYPE_COMPOSITE || type == TIMELINE_MAJOR_TYPE_TRACK || type == TIMELINE_MAJOR_TYPE_SOURCE
        || type == TIMELINE_MAJOR_TYPE_GROUP;
}

CTimelineObj* CTimelineObj::From(IAMTimelineObj* node)
{
    // Null for null or for an IAMTimelineObj implemented by any other class.
    return dynamic_cast<CTimelineObj*>(node);
}

HRESULT CTimelineObj::QueryInterface(REFIID iid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Each kind answers for its own interfaces only, so a caller finds out what a node is.
    const bool refused = (iid == IAMTimelineGroup::kIid && m_type != TIMELINE_MAJOR_TYPE_GROUP)
        || (iid == IAMTimelineComp::kIid && !IsComposition()) || (iid == IAMTimelineTrack::kIid && m_type != TIMELINE_MAJOR_TYPE_TRACK)
        || (iid == IAMTimelineSrc::kIid && m_type != TIMELINE_MAJOR_TYPE_SOURCE);
    if (refused)
        return E_NOINTERFACE;
    return CComObject::QueryInterface(iid, ppv);
}

HRESULT CTimelineObj::SetStartStop(REFERENCE_TIME start, REFERENCE_TIME stop)
{
    // A stop equal to the start is allowed: a source of no length.
    if (start < 0 || stop < start)
        return E_INVALIDARG;
    // A source in a track keeps the track's order and its place free of overlaps only if it
    // does not move afterwards.
    if (m_type == TIMELINE_MAJOR_TYPE_SOURCE && m_placed)
        return VFW_E_WRONG_STATE;
    m_start = start;
    m_stop = stop;
    return S_OK;
}

HRESULT CTimelineObj::GetStartStop(REFERENCE_TIME* start, REFERENCE_TIME* stop)
{
    if (!start || !stop)
        return E_POINTER;
    *start = m_start;
    *stop = m_stop;
    return S_OK;
}

HRESULT CTimelineObj::GetTimelineType(long* type)
{
    if (!type)
        return E_POINTER;
    *type = m_type;
    return S_OK;
}

HRESULT CTimelineObj::SetMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    VideoFormat video;
    AudioFormat audio;
    // Only 32-bit RGB video, or audio with a positive sample rate and channel count, can be a
    // group's type.
    const bool rgb = VideoFormatFromMediaType(*type, &video) && video.pixelFormat == AV_PIX_FMT_BGRA;
    const bool pcm = AudioFormatFromMediaType(*type, &audio) && audio.sampleRate > 0 && audio.channels > 0;
    if (!rgb && !pcm)
        return E_INVALIDARG;
    m_groupType = *type;
    return S_OK;
}

HRESULT CTimelineObj::GetMediaType(CMediaType* type)
{
    if (!type)
        return E_POINTER;
    if (!m_groupType)
        return VFW_E_NOT_FOUND;
    *type = *m_groupType;
    return S_OK;
}

HRESULT CTimelineObj::SetOutputFPS(double fps)
{
    // Written as a negation so that NaN is refused as well.
    if (!(fps > 0 && fps <= 1000))
        return E_INVALIDARG;
    m_fps = fps;
    return S_OK;
}

HRESULT CTimelineObj::GetOutputFPS(double* fps)
{
    if (!fps)
        return E_POINTER;
    *fps = m_fps;
    return S_OK;
}

HRESULT CTimelineObj::VTrackInsBefore(IAMTimelineObj* trackOrComp, long priority)
{
    CTimelineObj* node = From(trackOrComp);
    if (!node)
        return trackOrComp ? E_INVALIDARG : E_POINTER;
    if ((node->m_type != TIMELINE_MAJOR_TYPE_TRACK && node->m_type != TIMELINE_MAJOR_TYPE_COMPOSITE) || node->m_placed || node == this)
        return E_INVALIDARG;
    // A negative priority or one past the count appends: with two children, priority 5 inserts at
    // 2 and priority 0 at the front.
    const size_t at = priority < 0 || size_t(priority) > m_children.size() ? m_children.size() : size_t(priority);
    m_children.insert(m_children.begin() + long(at), ComPtr<CTimelineObj>(node));
    node->m_placed = true;
    return S_OK;
}

HRESULT CTimelineObj::VTrackGetCount(long* count)
{
    if (!count)
        return E_POINTER;
    *count = long(m_children.size());
    return S_OK;
}

HRESULT CTimelineObj::GetVTrack(long index, IAMTimelineObj** trackOrComp)
{
    if (!trackOrComp)
        return E_POINTER;
    *trackOrComp = nullptr;
    if (index < 0 || size_t(index) >= m_children.size())
        return E_INVALIDARG;
    return ComPtr<IAMTimelineObj>(m_children[size_t(index)].Get()).CopyTo(trackOrComp);
}

HRESULT CTimelineObj::SrcAdd(IAMTimelineObj* source)
{
    CTimelineObj* node = From(source);
    if (!node)
        return source ? E_INVALIDARG : E_POINTER;
    if (node->m_type != TIMELINE_MAJOR_TYPE_SOURCE || node->m_placed)
        return E_INVALIDARG;
    // upper_bound puts the source after any with the same start. Ends may touch: with sources at 0
    // to 10 and 20 to 30, one at 10 to 20 fits and one at 5 to 15 overlaps the first. A source of
    // no length skips the overlap test.
    auto at = std::upper_bound(m_children.begin(), m_children.end(), node->m_start, [](REFERENCE_TIME t, const ComPtr<CTimelineObj>& s) { return t < s->m_start; });
    const bool overlapsBefore = at != m_children.begin() && (*(at - 1))->m_stop > node->m_start;
    const bool overlapsAfter = at != m_children.end() && (*at)->m_start < node->m_stop;
    if (node->m_stop > node->m_start && (overlapsBefore || overlapsAfter))
        return E_INVALIDARG;
    m_children.insert(at, ComPtr<CTimelineObj>(node));
    node->m_placed = true;
    return S_OK;
}

HRESULT CTimelineObj::GetSourcesCount(long* count)
{
    // Sources live in the same children list as tracks, so these share the track methods.
    return VTrackGetCount(count);
}

HRESULT CTimelineObj::GetSource(long index, IAMTimelineObj** source)
{
    return GetVTrack(index, source);
}

HRESULT CTimelineObj::SetMediaTimes(REFERENCE_TIME start, REFERENCE_TIME stop)
{
    // Media times are checked like start and stop but may still change after the source is placed.
    if (start < 0 || stop < start)
        return E_INVALIDARG;
    m_mediaStart = start;
    m_mediaStop = stop;
    return S_OK;
}

HRESULT CTimelineObj::GetMediaTimes(REFERENCE_TIME* start, REFERENCE_TIME* stop)
{
    if (!start || !stop)
        return E_POINTER;
    *start = m_mediaStart;
    *stop = m_mediaStop;
    return S_OK;
}

HRESULT CTimelineObj::SetMediaName(const std::string& path)
{
    // The path is not checked here; CRenderEngine checks pictures when it builds its front end.
    m_mediaName = path;
    return S_OK;
}

HRESULT CTimelineObj::GetMediaName(std::string* path)
{
    if (!path)
        return E_POINTER;
    *path = m_mediaName;
    return S_OK;
}

HRESULT CTimelineObj::SetStretchMode(int mode)
{
    // Any other value leaves the previous mode.
    if (mode != RESIZEF_STRETCH && mode != RESIZEF_CROP && mode != RESIZEF_PRESERVEASPECTRATIO)
        return E_INVALIDARG;
    m_stretchMode = mode;
    return S_OK;
}

HRESULT CTimelineObj::GetStretchMode(int* mode)
{
    if (!mode)
        return E_POINTER;
    *mode = m_stretchMode;
    return S_OK;
}

// Recurses down to the sources: a track whose sources end at 10 s and 30 s gives 30 s, and a node
// with no sources gives 0.
REFERENCE_TIME CTimelineObj::LatestStop() const
{
    if (m_type == TIMELINE_MAJOR_TYPE_SOURCE)
        return m_stop;
    REFERENCE_TIME latest = 0;
    for (const ComPtr<CTimelineObj>& child : m_children)
        latest = std::max(latest, child->LatestStop());
    return latest;
}

} // namespace vidlume
