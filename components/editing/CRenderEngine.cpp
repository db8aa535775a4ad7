/*
 * Builds the render engine's graph. ConnectFrontEnd reads the timeline's groups and makes one
 * source filter per group over the render range: a picture source for a video group, a music
 * source for a sound group, both with times shifted so the range starts at 0. It adds each to a
 * new graph and keeps the filter's first pin. RenderOutputPins then puts a renderer on every pin
 * still unconnected and picks the graph's clock. Until ConnectFrontEnd succeeds, the graph's
 * accessors and RenderOutputPins answer VFW_E_WRONG_STATE; SetTimelineObject drops the graph
 * again.
 */
#include "CRenderEngine.h"

#include "CAMTimeline.h"
#include "CLavfMusicTrackSource.h"
#include "CQtPictureTrackSource.h"
#include "components/ffmpeg/CodecMediaTypes.h"
#include "platform/com/CClassRegistry.h"
#include "platform/graph/CQueueFilter.h"
#include "platform/graph/CSystemClock.h"
#include "platform/graph/RendererInterfaces.h"

#include <algorithm>
#include <set>

extern "C" {
#include <libavutil/rational.h>
}

namespace vidlume {

namespace {

    // Enough pictures ahead that the next picture's decoding does not make the preview late;
    // the pictures of one interval share their buffer.
    constexpr size_t kPreviewQueueSamples = 50;
    constexpr size_t kPreviewQueueBytes = 24u << 20;

    // The sources below a node, each track's in time order, tracks and compositions in priority order.
    void CollectSources(const CTimelineObj& node, std::vector<const CTimelineObj*>* sources)
    {
        // Depth first: a track or composition is walked where it stands among its siblings. A
        // group holding track A (sources a1, a2) and then a composition with track B (b1) gives
        // a1, a2, b1.
        for (const ComPtr<CTimelineObj>& child : node.Children()) {
            if (child->Type() == TIMELINE_MAJOR_TYPE_SOURCE)
                sources->push_back(child.Get());
            else
                CollectSources(*child, sources);
        }
    }

    // Each source is clipped to the range and shifted to start at 0: a source from 10 s to 20 s in
    // a range from 15 s to 60 s becomes 0 s to 5 s. A group type that is not a video format gives
    // E_INVALIDARG.
    HRESULT MakeVideoSource(const CTimelineObj& group, REFERENCE_TIME rangeStart, REFERENCE_TIME rangeStop, ComPtr<IBaseFilter>* filter)
    {
        VideoFormat format;
        if (!VideoFormatFromMediaType(*group.GroupType(), &format))
            return E_INVALIDARG;
        // The frame rate as a fraction whose numerator and denominator are at most 100000; 25.0
        // becomes 25/1.
        const AVRational rate = av_d2q(group.OutputFps(), 100'000);
        std::vector<const CTimelineObj*> sources;
        CollectSources(group, &sources);
        std::vector<CQtPictureTrackSource::Picture> pictures;
        // Paths already checked, so a picture used by many sources is opened once here.
        std::set<std::string> checked;
        for (const CTimelineObj* source : sources) {
            const REFERENCE_TIME start = std::max(source->Start(), rangeStart), stop = std::min(source->Stop(), rangeStop);
            if (stop <= start)
                continue;
            // A picture that will not open fails now, not minutes into a conversion.
            if (checked.insert(source->MediaName()).second) {
                std::string detail;
                if (HRESULT hr = CQtPictureTrackSource::CheckPicture(source->MediaName(), &detail); FAILED(hr))
                    return hr;
            }
            pictures.push_back({ start - rangeStart, stop - rangeStart, source->MediaName(), source->StretchMode() });
        }
        ComPtr<CQtPictureTrackSource> created = MakeComObject<CQtPictureTrackSource>(format.width, format.height, rate, std::move(pictures), rangeStop - rangeStart);
        if (!created)
            return E_OUTOFMEMORY;
        *filter = ComPtr<IBaseFilter>(created.Get());
        return S_OK;
    }

    // Only the first source in CollectSources order that overlaps the range is used; every later
    // one is ignored. Where the range cuts into it, its media start moves forward by the same
    // amount. A source from 10 s with media start 2 s, in a range from 15 s, plays from media time
    // 7 s at range time 0.
    HRESULT MakeSoundSource(const CTimelineObj& group, REFERENCE_TIME rangeStart, REFERENCE_TIME rangeStop, ComPtr<IBaseFilter>* filter)
    {
        AudioFormat format;
        if (!AudioFormatFromMediaType(*group.GroupType(), &format))
            return E_INVALIDARG;
        std::vector<const CTimelineObj*> sources;
        CollectSources(group, &sources);
        std::optional<CLavfMusicTrackSource::Music> music;
        for (const CTimelineObj* source : sources) {
            const REFERENCE_TIME start = std::max(source->Start(), rangeStart), stop = std::min(source->Stop(), rangeStop);
            if (stop <= start)
                continue;
            music = CLavfMusicTrackSource::Music { source->MediaName(), start - rangeStart, stop - rangeStart,
                source->MediaStart() + (start - source->Start()) };
            break;
        }
        ComPtr<CLavfMusicTrackSource> created;
        std::string detail;
        HRESULT hr = CLavfMusicTrackSource::Create(MediaTypeFromAudioFormat(format), std::move(music), rangeStop - rangeStart, &created, &detail);
        if (FAILED(hr))
            return hr;
        *filter = ComPtr<IBaseFilter>(created.Get());
        return S_OK;
    }

} // namespace

// Forgets any graph built for the previous timeline, so its pins are no longer handed out; the
// render range stays as set.
HRESULT CRenderEngine::SetTimelineObject(IAMTimeline* timeline)
{
    m_timeline = timeline;
    m_graph.Reset();
    m_groups.clear();
    return S_OK;
}

HRESULT CRenderEngine::GetTimelineObject(IAMTimeline** timeline)
{
    return m_timeline.CopyTo(timeline);
}

// Since stop must exceed a non-negative start, the timeline's duration (-1) cannot be chosen again
// once a range is set.
HRESULT CRenderEngine::SetRenderRange(REFERENCE_TIME start, REFERENCE_TIME stop)
{
    if (start < 0 || stop <= start)
        return E_INVALIDARG;
    m_rangeStart = start;
    m_rangeStop = stop;
    return S_OK;
}

// Only a CAMTimeline can be read. Everything is built in locals and stored at the end, so a
// failure leaves m_graph and m_groups as an earlier call left them.
HRESULT CRenderEngine::ConnectFrontEnd()
{
    auto* timeline = dynamic_cast<CAMTimeline*>(m_timeline.Get());
    if (!timeline || timeline->Groups().empty())
        return VFW_E_WRONG_STATE;
    REFERENCE_TIME rangeStop = m_rangeStop;
    if (rangeStop < 0 && FAILED(timeline->GetDuration(&rangeStop)))
        return E_FAIL;
    if (rangeStop <= m_rangeStart)
        return E_INVALIDARG;

    ComPtr<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, &graph);
    if (FAILED(hr))
        return hr;
    std::vector<Group> groups;
    for (const ComPtr<CTimelineObj>& node : timeline->Groups()) {
        // A group whose media type was never set cannot be built.
        if (!node->GroupType())
            return VFW_E_WRONG_STATE;
        Group group;
        group.video = node->GroupType()->majortype == MEDIATYPE_Video;
        hr = group.video ? MakeVideoSource(*node, m_rangeStart, rangeStop, &group.source) : MakeSoundSource(*node, m_rangeStart, rangeStop, &group.source);
        if (FAILED(hr))
            return hr;
        if (FAILED(hr = graph->AddFilter(group.source.Get(), "Group " + std::to_string(groups.size()))))
            return hr;
        ComPtr<IEnumPins> pins;
        ULONG fetched = 0;
        // The source's first pin is its group output; a filter without pins makes Next answer
        // S_FALSE and so gives E_UNEXPECTED.
        if (FAILED(hr = group.source->EnumPins(pins.ReleaseAndGetAddressOf())) || pins->Next(1, group.output.ReleaseAndGetAddressOf(), &fetched) != S_OK)
            return FAILED(hr) ? hr : E_UNEXPECTED;
        groups.push_back(std::move(group));
    }
    m_graph = graph;
    m_groups = std::move(groups);
    return S_OK;
}

HRESULT CRenderEngine::GetFilterGraph(IGraphBuilder** graph)
{
    if (!graph)
        return E_POINTER;
    *graph = nullptr;
    if (!m_graph)
        return VFW_E_WRONG_STATE;
    return m_graph.CopyTo(graph);
}

HRESULT CRenderEngine::GetGroupOutputPin(long group, IPin** pin)
{
    if (!pin)
        return E_POINTER;
    *pin = nullptr;
    if (!m_graph)
        return VFW_E_WRONG_STATE;
    if (group < 0 || size_t(group) >= m_groups.size())
        return E_INVALIDARG;
    return m_groups[size_t(group)].output.CopyTo(pin);
}

// Pins already connected, for example to an encoder through GetGroupOutputPin, are left alone. A
// video pin goes through a queue to a video renderer, and any failure there is returned; a sound
// pin that fails only loses its renderer. The first sound renderer exposing IReferenceClock
// becomes the clock, else a system clock.
HRESULT CRenderEngine::RenderOutputPins()
{
    if (!m_graph)
        return VFW_E_WRONG_STATE;
    ComPtr<IReferenceClock> clock;
    for (const Group& group : m_groups) {
        ComPtr<IPin> peer;
        if (SUCCEEDED(group.output->ConnectedTo(peer.ReleaseAndGetAddressOf())))
            continue;
        // Named as the preview player names its renderers; a second group of a kind gets a number.
        const std::string name = group.video ? "Video Renderer" : "Audio Renderer";
        ComPtr<IBaseFilter> renderer, queue;
        HRESULT hr = CoCreateInstance(group.video ? CLSID_VideoRenderer : CLSID_DSoundRender, &renderer);
        if (SUCCEEDED(hr) && group.video) {
            queue = ComPtr<IBaseFilter>(MakeComObject<CQueueFilter>(kPreviewQueueSamples, kPreviewQueueBytes).Get());
            hr = queue ? m_graph->AddFilter(queue.Get(), name + " Queue") : E_OUTOFMEMORY;
        }
        if (SUCCEEDED(hr))
            hr = m_graph->AddFilter(renderer.Get(), name);
        ComPtr<IPin> from = group.output, queueIn, in;
        if (SUCCEEDED(hr) && queue) {
            // ConnectDirect puts the queue right after the source with no converter between;
            // Connect from the queue's output may add converters for the renderer.
            if (SUCCEEDED(hr = queue->FindPin("In", queueIn.ReleaseAndGetAddressOf())) && SUCCEEDED(hr = m_graph->ConnectDirect(group.output.Get(), queueIn.Get(), nullptr)))
                hr = queue->FindPin("Out", from.ReleaseAndGetAddressOf());
        }
        if (SUCCEEDED(hr) && SUCCEEDED(hr = renderer->FindPin("In", in.ReleaseAndGetAddressOf())))
            hr = m_graph->Connect(from.Get(), in.Get());
        // Filters added for this group are removed, so a failed group leaves no half-built chain
        // in the graph.
        if (FAILED(hr)) {
            if (renderer)
                m_graph->RemoveFilter(renderer.Get());
            if (queue)
                m_graph->RemoveFilter(queue.Get());
            if (group.video)
                return hr;
            continue; // a silent preview
        }
        // Only a connected sound renderer is asked for its clock; one without a clock leaves the
        // next sound group to try.
        if (!group.video && !clock)
            renderer.As(&clock);
    }
    if (!clock)
        clock = ComPtr<IReferenceClock>(MakeComObject<CSystemClock>().Get());
    ComPtr<IMediaFilter> filter;
    HRESULT hr = m_graph.As(&filter);
    if (FAILED(hr))
        return hr;
    return filter->SetSyncSource(clock.Get());
}

} // namespace vidlume
