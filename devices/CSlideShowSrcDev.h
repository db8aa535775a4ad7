#pragma once
// A slide show of photos, each shown for its seconds, with an optional piece of music, as one
// source item: the whole show becomes one video. The show is kept across runs in a small XML
// document ("slideshow" with its "slide" and "audio" elements) in the application data folder.
//
// Rendering goes through the editing timeline (CLSID_AMTimeline): a video group of 720x576 RGB32
// at 25 fps with one track of the pictures, each over its own interval, and an audio group of
// 48 kHz 16-bit stereo with the music over the whole show (an empty composition without music).
// The render engine (CLSID_RenderEngine) builds the graph's front end from it; every task gets a
// timeline and engine of its own, built when the task is made, so editing the show afterwards
// does not change a task already queued.

#include "devices/CSourceDevice.h"
#include "platform/com/ComPtr.h"
#include "platform/graph/EditingInterfaces.h"
#include "platform/graph/MediaType.h"

#include <map>
#include <memory>
#include <vector>

namespace vidlume {

constexpr Guid DEVICE_SlideShowSource = MakeGuid("9F187A1B-D326-4F54-BCFB-5A4AD54C7602");

struct CSlideInfo {
    QString path;
    float duration = 5.0f; // seconds
};

class CSlideShowSrcDev final : public CSourceDevice {
public:
    explicit CSlideShowSrcDev(IDeviceDocument* document);
    // Saves the show.
    ~CSlideShowSrcDev() override;

    // Reads the show from the document: true when its root is "slideshow"; otherwise nothing
    // changes. Slides whose picture no longer exists are left out.
    bool LoadSlideShow(const QString& path);
    // What a document's text holds: its slides (whether their pictures exist is not looked at)
    // and its music. False when the text is no slide show.
    static bool ReadSlideShow(const QByteArray& text, std::vector<std::unique_ptr<CSlideInfo>>* slides, QString* audioPath);
    // Writes the show, making the folder when it is missing; the old document is replaced only
    // once the new one is complete. False when it could not be written.
    bool SaveSlideShow(const QString& path) const;
    bool SaveSlideShow() const { return SaveSlideShow(m_documentPath); }
    const QString& GetDocumentPath() const { return m_documentPath; }
    // "Norvex/SlideShow.xml" in the user's application data folder.
    static QString DefaultDocumentPath();

    // Builds a timeline and render engine for the slides and music as they are now.
    HRESULT BuildTimeline();
    IAMTimeline* GetTimeline() const { return m_timeline.Get(); }
    IRenderEngine* GetRenderEngine() const { return m_engine.Get(); }
    // The end of the last slide of the last build.
    REFERENCE_TIME GetTotalLength() const { return m_totalLength; }

    // The show as one task, "Slide Show", on the graph of an engine built for it now. False (and
    // no task) when the show has no slides; a show that cannot be built gives a task that fails
    // when it starts.
    bool CreateTasks(QList<CTranscodeTask*>* tasks, CTargetDevice* target, const QStringList* paths) override;
    // Connects the task's engine's group pins to the target's inputs.
    HRESULT AddVideoSource(ITranscodeTarget* target, CTranscodeTask* task) override;
    double GetSelectedDuration() override;
    // The slides, "name (N.NN s)" each; the show is one task whatever items are named.
    bool GetCommandLineItems(const QString& drive, const QStringList& arguments, bool describe, QList<CSourceItem>* items, QString* error) override;
    void OnDocumentEvent(int code, CTranscodeTask* task) override;

    // For the preview: a build, its graph and its two group pins (video, sound).
    HRESULT BuildPreview(ComPtr<IGraphBuilder>* graph, ComPtr<IPin>* video, ComPtr<IPin>* audio);

    // Inserts after the slide at the position, or first when the position is outside the list.
    void InsertSlide(int position, std::unique_ptr<CSlideInfo> slide);
    void RemoveSlides(QList<int> positions);
    int GetSlideCount() const { return int(m_slides.size()); }
    CSlideInfo* GetSlide(int position) const;
    const QString& GetAudioPath() const { return m_audioPath; }
    void SetAudioPath(const QString& path) { m_audioPath = path; }

    const CMediaType& GetVideoFormat() const { return m_videoFormat; }
    const CMediaType& GetAudioFormat() const { return m_audioFormat; }

private:
    std::vector<std::unique_ptr<CSlideInfo>> m_slides;
    CMediaType m_videoFormat;
    CMediaType m_audioFormat;
    ComPtr<IAMTimeline> m_timeline;
    ComPtr<IRenderEngine> m_engine;
    REFERENCE_TIME m_totalLength = 0;
    QString m_documentPath;
    QString m_audioPath;
    // The engine each queued task was made with (or why the show could not be built), by the
    // task's graph, which the entry keeps alive: the key stays unique while the entry lives.
    struct CTaskBuild {
        ComPtr<IRenderEngine> engine;
        HRESULT built = S_OK;
        ComPtr<IGraphBuilder> graph;
    };
    std::map<IGraphBuilder*, CTaskBuild> m_taskEngines;
};

} // namespace vidlume
