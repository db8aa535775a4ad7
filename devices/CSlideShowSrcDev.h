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
// does not change a task already queued. The task keeps its engine (and with it the music file
// open) until it is deleted, whichever way it ends; the device keeps no build of its own.
//
// The document is the user's work: it is written when the user changes the show, never merely
// because the program ran. A slide whose picture is not there (a stick not plugged in) stays in
// the show; a show with such slides is not converted until they are back or removed. A document
// that cannot be read is left as it is, and set aside as "SlideShow.xml.bad" before a new show is
// written in its place.

#include "devices/CSourceDevice.h"
#include "platform/com/ComPtr.h"
#include "platform/graph/EditingInterfaces.h"
#include "platform/graph/MediaType.h"

#include <QSize>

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
    // Writes nothing: every change was saved when it was made.
    ~CSlideShowSrcDev() override;

    // Reads the show from the document: true when its root is "slideshow"; otherwise nothing
    // changes. Every slide is kept, whether its picture is there or not. A document that is there
    // but cannot be read is remembered (GetLoadProblem says why) and set aside by the next save
    // to the same path.
    bool LoadSlideShow(const QString& path);
    // Why the last load found a document it could not read; empty when it read one or found none.
    const QString& GetLoadProblem() const { return m_loadProblem; }
    // What a document's text holds: its slides (whether their pictures exist is not looked at)
    // and its music. False, with the reason in *problem when given, when the text is no slide show.
    static bool ReadSlideShow(const QByteArray& text, std::vector<std::unique_ptr<CSlideInfo>>* slides, QString* audioPath, QString* problem = nullptr);
    // Writes the show, making the folder when it is missing; the old document is replaced only
    // once the new one is complete. A document at the path that the last load could not read is
    // first renamed to "<path>.bad" (".bad.2" and on when that is taken), and nothing is written
    // when that fails. False, with the reason in *error when given, when it could not be written.
    bool SaveSlideShow(const QString& path, QString* error = nullptr);
    bool SaveSlideShow(QString* error = nullptr) { return SaveSlideShow(m_documentPath, error); }
    const QString& GetDocumentPath() const { return m_documentPath; }
    // "Norvex/SlideShow.xml" in the user's application data folder.
    static QString DefaultDocumentPath();

    // Builds a timeline and render engine for the slides and music as they are now, each photo
    // fitted into a frame of the size (720 x 576 when it is empty).
    HRESULT BuildTimeline(QSize frame = QSize());
    IAMTimeline* GetTimeline() const { return m_timeline.Get(); }
    IRenderEngine* GetRenderEngine() const { return m_engine.Get(); }
    // The end of the last slide of the last build.
    REFERENCE_TIME GetTotalLength() const { return m_totalLength; }

    // The show as one task, "Slide Show", on the graph of an engine built for it now. False (and
    // no task, the reason shown) when the show has no slides or a picture of it is missing; a show
    // that cannot be built gives a task that fails when it starts.
    bool CreateTasks(QList<CTranscodeTask*>* tasks, CTargetDevice* target, const QStringList* paths) override;
    // Connects the task's engine's group pins to the target's inputs.
    HRESULT AddVideoSource(ITranscodeTarget* target, CTranscodeTask* task) override;
    double GetSelectedDuration() override;
    // Described (for a list), the slides, "name (N.NN s)" each, "missing" after those whose
    // picture is not there; otherwise the show as the one item a transfer makes one video of.
    bool GetCommandLineItems(const QString& drive, const QStringList& arguments, bool describe, QList<CSourceItem>* items, QString* error) override;

    // For the preview: a build, its graph and its two group pins (video, sound). The graph holds
    // all the build made; the device keeps none of it.
    HRESULT BuildPreview(ComPtr<IGraphBuilder>* graph, ComPtr<IPin>* video, ComPtr<IPin>* audio);

    // Whether the slide's picture is not there now (looked at on every call).
    bool IsSlideMissing(int position) const;
    // The pictures of the show that are not there now, in slide order, each once.
    QStringList GetMissingPictures() const;

    // Inserts after the slide at the position, or first when the position is outside the list.
    void InsertSlide(int position, std::unique_ptr<CSlideInfo> slide);
    void RemoveSlides(QList<int> positions);
    // Takes the slide at one position and puts it at the other (a position of the list as it is
    // after the move); positions outside the list change nothing.
    void MoveSlide(int from, int to);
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
    QString m_loadProblem;
    // A document the last load found and could not read: set aside before it is written over.
    QString m_unreadableDocument;
};

} // namespace vidlume
