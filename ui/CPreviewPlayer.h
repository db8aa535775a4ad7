#pragma once
// Plays a built graph in real time for a preview: renders a video pin into the video renderer and
// a sound pin (compressed or not: intelligent connect puts the decoder in between) into the sound
// renderer, gives the graph a clock - the sound renderer's when sound is there, the system's
// otherwise - and shows the pictures in a CVideoPreview.
//
// Everything belongs to the window's thread and returns without waiting for the media: Play,
// Pause and Seek only change states; the pictures and the graph's events arrive through the event
// loop. Stop and Close join the graph's threads, whose waits all end at a stop.

#include "platform/com/ComPtr.h"
#include "platform/graph/RendererInterfaces.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <mutex>

namespace vidlume {

class CVideoPreview;

class CPreviewPlayer : public QObject {
    Q_OBJECT
public:
    // view: where the pictures go (may be null; not owned, may go away first).
    explicit CPreviewPlayer(CVideoPreview* view, QObject* parent = nullptr);
    ~CPreviewPlayer() override;

    // Takes the graph (stopped) and renders the pins into it; either pin may be null, not both.
    // A sound pin that cannot reach the sound renderer is left out (the preview stays silent); a
    // video pin that cannot reach the video renderer fails the call. Then pauses at the start
    // position, so the first picture shows. On failure nothing is kept.
    HRESULT Open(IGraphBuilder* graph, IPin* videoOut, IPin* audioOut);
    // Stops the graph and lets it go (the renderers stay in it, disconnected from us).
    void Close();
    bool IsOpen() const { return bool(m_graph); }

    HRESULT Play();
    HRESULT Pause();
    // Stops playing and goes back to the beginning: the graph is stopped (its threads joined),
    // then paused at the start, so the first picture shows and Play starts from it.
    HRESULT Stop();
    // Moves to the position (reference time, from the beginning of the media): while paused the
    // picture there shows, while playing it plays on from there.
    HRESULT Seek(REFERENCE_TIME position);
    bool IsPlaying() const { return m_playing; }

    // Where the presentation stands / the length of the media (0 when unknown).
    REFERENCE_TIME GetPosition() const;
    REFERENCE_TIME GetDuration() const;
    // The picture shown last (32-bit RGB, square pixels), a null image before the first.
    QImage CurrentFrame() const;
    // The graph's clock is the sound renderer's, and the sound goes to a device.
    bool HasSound() const;

signals:
    // A picture was presented (its stream time, kNoTime when unknown).
    void FrameShown(const QImage& frame, qint64 time);
    // Every renderer has played to the end; the player is paused on the last picture.
    void Ended();
    // The graph stopped itself on an error: its code and what the failing call said.
    void Failed(qint32 hr, const QString& text);

private slots:
    // Posted from the streaming threads by name, so nothing of ours crosses the threads in Qt's
    // event: the picture waits in m_pending under m_pendingLock.
    void OnGraphEvent();
    void TakeFrame();

private:

    QPointer<CVideoPreview> m_view;
    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IBaseFilter> m_videoRenderer;
    ComPtr<IBaseFilter> m_audioRenderer;
    bool m_playing = false;
    bool m_ended = false;

    std::mutex m_pendingLock;
    QImage m_pending;
    REFERENCE_TIME m_pendingTime = 0;
    bool m_framePosted = false;
};

} // namespace vidlume
