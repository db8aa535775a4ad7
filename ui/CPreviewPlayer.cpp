/*
 * Plays a preview through a given graph and its video and/or audio output pins. Open adds a queue
 * and renderer behind each pin, picks a clock and pauses the graph; Play, Pause, Stop and Seek
 * then drive it. The renderer delivers pictures on the streaming thread, and they reach the window
 * thread through one pending slot and a queued TakeFrame call. Graph events likewise come back as
 * a queued OnGraphEvent call. Close undoes Open and must run before the object goes, which the
 * destructor ensures.
 */
#include "CPreviewPlayer.h"

#include "CVideoPreview.h"
#include "platform/com/CClassRegistry.h"
#include "platform/graph/CQueueFilter.h"
#include "platform/graph/CSystemClock.h"
#include "platform/graph/GraphPins.h"

#include <algorithm>
#include <utility>

namespace vidlume {

CPreviewPlayer::CPreviewPlayer(CVideoPreview* view, QObject* parent) : QObject(parent), m_view(view) { }

CPreviewPlayer::~CPreviewPlayer()
{
    Close();
}

namespace {

    // Each stream gets a thread of its own: a renderer holding its picture (paused, or early)
    // must not hold up the other stream, which comes from the same demultiplexer's thread. The
    // bound covers the distance of the two streams in a file; decoded pictures count by bytes.
    constexpr size_t kQueueSamples = 512;
    // 24 << 20 bytes is 24 MiB of queued samples per stream.
    constexpr size_t kQueueBytes = 24u << 20;

    // Adds a queue and a renderer and connects the pin to them, through decoders and converters
    // as needed. On failure what was added is removed again.
    HRESULT RenderInto(IGraphBuilder* graph, IPin* out, const CLSID& clsid, const std::string& name, ComPtr<IBaseFilter>* renderer)
    {
        ComPtr<IBaseFilter> filter;
        HRESULT hr = CoCreateInstance(clsid, &filter);
        if (FAILED(hr))
            return hr;
        // The queue sits between the source pin and the renderer and gives the stream its own
        // thread.
        ComPtr<IBaseFilter> queue = MakeComObject<CQueueFilter>(kQueueSamples, kQueueBytes);
        if (!queue)
            return E_OUTOFMEMORY;
        if (FAILED(hr = graph->AddFilter(queue.Get(), name + " Queue")))
            return hr;
        // If the renderer cannot be added, the queue is taken out again so the graph keeps nothing
        // from this call.
        if (FAILED(hr = graph->AddFilter(filter.Get(), name))) {
            graph->RemoveFilter(queue.Get());
            return hr;
        }
        ComPtr<IPin> queueIn, queueOut, in;
        // ConnectDirect joins the source pin to the queue with nothing between them. Connect may
        // insert decoders and converters between the queue and the renderer.
        if (FAILED(hr = queue->FindPin("In", queueIn.ReleaseAndGetAddressOf())) || FAILED(hr = queue->FindPin("Out", queueOut.ReleaseAndGetAddressOf()))
            || FAILED(hr = filter->FindPin("In", in.ReleaseAndGetAddressOf())) || FAILED(hr = graph->ConnectDirect(out, queueIn.Get(), nullptr))
            || FAILED(hr = graph->Connect(queueOut.Get(), in.Get()))) {
            graph->RemoveFilter(filter.Get());
            graph->RemoveFilter(queue.Get());
            return hr;
        }
        *renderer = filter;
        return S_OK;
    }

} // namespace

HRESULT CPreviewPlayer::Open(IGraphBuilder* graph, IPin* videoOut, IPin* audioOut)
{
    Close();
    if (!graph || (!videoOut && !audioOut))
        return E_POINTER;
    // The graph must offer control, filter and event interfaces, or Open fails before anything is
    // added.
    ComPtr<IGraphBuilder> owned(graph);
    ComPtr<IMediaControl> control;
    ComPtr<IMediaFilter> filter;
    ComPtr<IMediaEvent> events;
    HRESULT hr;
    if (FAILED(hr = owned.As(&control)) || FAILED(hr = owned.As(&filter)) || FAILED(hr = owned.As(&events)))
        return hr;
    ComPtr<IBaseFilter> video, audio;
    if (videoOut && FAILED(hr = RenderInto(graph, videoOut, CLSID_VideoRenderer, "Video Renderer", &video)))
        return hr;
    // A failure to render sound is not an error: the preview then plays without audio. Open fails
    // only when neither renderer could be added.
    if (audioOut && FAILED(RenderInto(graph, audioOut, CLSID_DSoundRender, "Audio Renderer", &audio)))
        audio.Reset();
    if (!video && !audio)
        return VFW_E_CANNOT_CONNECT;

    ComPtr<IReferenceClock> clock;
    // The audio renderer's clock drives playback when it offers one, so pictures follow the sound;
    // otherwise a system clock is used.
    if (!audio || FAILED(audio.As(&clock)))
        clock = MakeComObject<CSystemClock>();
    filter->SetSyncSource(clock.Get());

    m_graph = graph;
    m_videoRenderer = video;
    m_audioRenderer = audio;
    if (ComPtr<IVideoRenderer> renderer; video && SUCCEEDED(video.As(&renderer))) {
        // On the streaming thread: the picture goes to the window's thread. The sink is taken
        // away (waiting for a call in progress) before this object goes.
        renderer->SetFrameSink([this](const QImage& frame, REFERENCE_TIME time) {
            bool post;
            {
                // Only the latest picture counts; one posted call takes whatever is there then.
                std::lock_guard lock(m_pendingLock);
                m_pending = frame;
                m_pendingTime = time;
                // A call is posted only when none is outstanding. If three pictures arrive before
                // the window thread runs, one TakeFrame shows the third.
                post = !std::exchange(m_framePosted, true);
            }
            if (post)
                QMetaObject::invokeMethod(this, "TakeFrame", Qt::QueuedConnection);
        });
    }
    // The callback may come on another thread, so it only queues OnGraphEvent on this object's
    // thread.
    events->SetNotifyCallback([this] { QMetaObject::invokeMethod(this, "OnGraphEvent", Qt::QueuedConnection); });
    // Pausing cues the first picture. If that fails, Close removes the sink and callback set
    // above.
    if (FAILED(hr = control->Pause())) {
        Close();
        return hr;
    }
    return S_OK;
}

void CPreviewPlayer::Close()
{
    if (!m_graph)
        return;
    // The graph is stopped before the callbacks are cleared, so no new pictures or events arrive
    // while the references are dropped.
    if (ComPtr<IMediaControl> control; SUCCEEDED(m_graph.As(&control)))
        control->Stop();
    if (ComPtr<IMediaEvent> events; SUCCEEDED(m_graph.As(&events)))
        events->SetNotifyCallback(nullptr);
    if (ComPtr<IVideoRenderer> renderer; m_videoRenderer && SUCCEEDED(m_videoRenderer.As(&renderer)))
        renderer->SetFrameSink(nullptr);
    m_graph.Reset();
    {
        std::lock_guard lock(m_pendingLock);
        // A TakeFrame call already queued then finds no graph and no picture, and returns.
        m_pending = QImage();
    }
    m_videoRenderer.Reset();
    m_audioRenderer.Reset();
    m_playing = false;
    m_ended = false;
}

HRESULT CPreviewPlayer::Play()
{
    ComPtr<IMediaControl> control;
    if (!m_graph || FAILED(m_graph.As(&control)))
        return VFW_E_WRONG_STATE;
    // m_ended is set by OnGraphEvent at the end of the stream.
    if (m_ended) {
        // Played to the end: again from the beginning.
        if (HRESULT hr = Seek(0); FAILED(hr))
            return hr;
    }
    HRESULT hr = control->Run();
    m_playing = SUCCEEDED(hr);
    return hr;
}

HRESULT CPreviewPlayer::Pause()
{
    ComPtr<IMediaControl> control;
    if (!m_graph || FAILED(m_graph.As(&control)))
        return VFW_E_WRONG_STATE;
    m_playing = false;
    return control->Pause();
}

HRESULT CPreviewPlayer::Stop()
{
    ComPtr<IMediaControl> control;
    ComPtr<IMediaSeeking> seeking;
    if (!m_graph || FAILED(m_graph.As(&control)))
        return VFW_E_WRONG_STATE;
    m_playing = false;
    m_ended = false;
    HRESULT hr = control->Stop();
    if (FAILED(hr))
        return hr;
    // Rewinds to 0 so the following Pause cues the first picture.
    if (SUCCEEDED(m_graph.As(&seeking))) {
        REFERENCE_TIME start = 0;
        seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }
    // Running from a picture already there: started from the stopped state, the first pictures
    // would come late while the decoders start.
    return control->Pause();
}

HRESULT CPreviewPlayer::Seek(REFERENCE_TIME position)
{
    ComPtr<IMediaSeeking> seeking;
    if (!m_graph || FAILED(m_graph.As(&seeking)))
        return VFW_E_WRONG_STATE;
    // Position is clamped to 0 and the duration: with a duration of 100, 150 becomes 100 and -5
    // becomes 0. With an unknown duration of 0, only the lower bound applies.
    REFERENCE_TIME duration = GetDuration();
    if (duration > 0)
        position = std::min(position, duration);
    position = std::max<REFERENCE_TIME>(position, 0);
    m_ended = false;
    return seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

REFERENCE_TIME CPreviewPlayer::GetPosition() const
{
    ComPtr<IMediaSeeking> seeking;
    REFERENCE_TIME position = 0;
    if (m_graph && SUCCEEDED(m_graph.As(&seeking)) && SUCCEEDED(seeking->GetCurrentPosition(&position)))
        return position;
    return 0;
}

REFERENCE_TIME CPreviewPlayer::GetDuration() const
{
    ComPtr<IMediaSeeking> seeking;
    REFERENCE_TIME duration = 0;
    if (m_graph && SUCCEEDED(m_graph.As(&seeking)) && SUCCEEDED(seeking->GetDuration(&duration)))
        return duration;
    return 0;
}

QImage CPreviewPlayer::CurrentFrame() const
{
    QImage frame;
    if (ComPtr<IVideoRenderer> renderer; m_videoRenderer && SUCCEEDED(m_videoRenderer.As(&renderer)))
        renderer->GetCurrentImage(&frame, nullptr);
    return frame;
}

bool CPreviewPlayer::HasSound() const
{
    ComPtr<IAudioRenderer> renderer;
    return m_audioRenderer && SUCCEEDED(m_audioRenderer.As(&renderer)) && renderer->HasDevice() == S_OK;
}

void CPreviewPlayer::TakeFrame()
{
    QImage frame;
    REFERENCE_TIME time;
    {
        std::lock_guard lock(m_pendingLock);
        frame = std::move(m_pending);
        m_pending = QImage();
        time = m_pendingTime;
        // Clearing the flag under the same lock lets the next picture post a new call.
        m_framePosted = false;
    }
    if (!m_graph || frame.isNull())
        return; // from before Close
    if (m_view)
        m_view->SetFrame(frame);
    emit FrameShown(frame, time);
}

void CPreviewPlayer::OnGraphEvent()
{
    ComPtr<IMediaEvent> events;
    if (!m_graph || FAILED(m_graph.As(&events)))
        return;
    long code = 0;
    intptr_t param1 = 0, param2 = 0;
    // Reads every waiting event without blocking, since the timeout is 0.
    while (events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        events->FreeEventParams(code, param1, param2);
        // End of stream pauses on the last picture and marks the end, so the next Play starts
        // again from 0.
        if (code == EC_COMPLETE) {
            Pause();
            m_ended = true;
            emit Ended();
        } else if (code == EC_ERRORABORT || code == EC_USERABORT) {
            std::string text;
            events->GetErrorText(&text);
            if (ComPtr<IMediaControl> control; SUCCEEDED(m_graph.As(&control)))
                control->Stop();
            m_playing = false;
            // param1 is reported as the error for EC_ERRORABORT and E_ABORT for a user abort. The
            // loop then stops without reading later events.
            emit Failed(qint32(code == EC_ERRORABORT ? HRESULT(param1) : E_ABORT), QString::fromStdString(text));
            return;
        }
    }
}

} // namespace vidlume
