#pragma once
// Converts one source item into one output file. The target adds its encoding and writing part
// to the task's graph, the source its reading and decoding part, and the graph then runs without
// a clock, as fast as the filters allow. The document polls the task; the task never blocks longer
// than a short state query. A source read from the network is added on a thread of the task's
// own (ITranscodeSource::ReadsOverNetwork) while the task runs without progress; aborting the task
// cancels its network waits.
//
// What the item is travels into the output: the tags the source's filters read (IMediaTagSource),
// with the fields the source device knows itself (SetTags: a CD's names, a DVD's title) over them,
// are handed to every writer of the graph (IMediaTagSink) before it runs.
//
// Beyond "running or not", the task remembers whether the conversion succeeded: a graph that
// reports an error ends the task as failed, its partial output is deleted and message 219 shown,
// with the failing library's words under it when it has some.

#include "conversion/COutputFile.h"
#include "conversion/ISourceFetch.h"
#include "conversion/ITask.h"
#include "conversion/ITranscodeEnds.h"
#include "platform/com/ComPtr.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/graph/MediaTags.h"

#include <QString>

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace vidlume {

class CSleepInhibitor;

// The source address of a task that is still being looked up when the task is made (an address a
// web page gives, say). Whoever looks it up fulfils it, on the task's thread; the task may be gone
// by then, which is why both hold it.
class CPendingSourcePath {
public:
    // The address, or an empty one with the reason it could not be found.
    void Fulfil(const QString& path, const QString& failure = {});
    bool IsKnown() const { return m_known; }

private:
    friend class CTranscodeTask;
    QString m_path;
    QString m_failure;
    bool m_known = false;
    std::function<void()> m_wakeUp; // the task's, while it waits
};

class CTranscodeTask final : public ITask {
public:
    // Takes a reference to the given graph; with none, creates a CLSID_FilterGraph (a failure
    // leaves none, and Start then fails).
    CTranscodeTask(ITranscodeSource* source, ITranscodeTarget* target, const QString& title, const QString& sourcePath, bool audioOnly,
        IGraphBuilder* graph = nullptr);
    ~CTranscodeTask() override;

    bool Start() override;
    void Abort() override;
    bool Poll() override;
    float GetProgress() override;
    QString GetDescription() override;
    void SetWakeUp(std::function<void()> wakeUp) override;

    // From now on the source address is the one the returned slot will be given: when its turn
    // comes before that, the task waits (it runs, without progress) and builds its graph once
    // the address is known. An empty address fails the task as any unreadable source does.
    std::shared_ptr<CPendingSourcePath> WaitForSourcePath();
    bool IsWaitingForSource() const { return m_waitingForSource; }
    // The item is fetched to a local file first, when the task's turn comes (its progress is the
    // task's meanwhile), and that file is converted. The task owns the fetch until it ends,
    // whichever way: then the fetch is deleted, which removes what it fetched.
    void SetSourceFetch(std::unique_ptr<ISourceFetch> fetch) { m_fetch = std::move(fetch); }
    bool IsFetchingSource() const { return m_fetching; }

    IGraphBuilder* GetGraph() const { return m_graph.Get(); }
    void SetInputPins(IPin* video, IPin* audio);
    IPin* GetVideoInputPin() const { return m_videoInput.Get(); }
    HRESULT GetAudioInputPin(ComPtr<IPin>* pin) const;
    IPin* AudioInputPin() const { return m_audioInput.Get(); }
    void SetSeeking(IMediaSeeking* seeking) { m_seeking = seeking; }
    // What the source made for this task alone and needs when the task starts (the render
    // engine of a build, say): the task keeps it until it is deleted, whichever way it ends -
    // completed, failed, aborted, or removed from the queue before it ran.
    void SetSourceData(std::any data) { m_sourceData = std::move(data); }
    const std::any& GetSourceData() const { return m_sourceData; }
    IMediaSeeking* GetSeeking() const { return m_seeking.Get(); }
    // The tags the source device knows for the item; they win over the file's own.
    void SetTags(const CMediaTags& tags) { m_tags = tags; }
    const CMediaTags& GetTags() const { return m_tags; }
    const QString& GetTitle() const { return m_title; }
    const QString& GetSourcePath() const { return m_sourcePath; }
    // The final name, reserved in the folder (see COutputFile); GetWritePath is what the
    // writers fill until the task completes. Fails when the folder takes no new file.
    HRESULT ReserveOutput(const QString& folder, const QString& extension);
    const QString& GetOutputPath() const { return m_output.GetPath(); }
    const QString& GetWritePath() const { return m_output.GetWritePath(); }
    void SetDuration(REFERENCE_TIME duration) { m_duration = duration; }
    // Where the target was told to write when the task was queued (CTargetDevice::FixDestination):
    // a folder, and a profile of its format (-1: the current one). Empty for targets that decide
    // when the task starts.
    void SetDestination(const QString& folder, int profile)
    {
        m_destinationFolder = folder;
        m_destinationProfile = profile;
    }
    const QString& GetDestinationFolder() const { return m_destinationFolder; }
    int GetDestinationProfile() const { return m_destinationProfile; }
    bool IsAudioOnly() const { return m_audioOnly; }
    // For the source part: the item turned out to hold sound alone (before FinishGraph).
    void SetAudioOnly() { m_audioOnly = true; }
    ITranscodeSource* GetSourceDevice() const { return m_source; }
    ITranscodeTarget* GetTargetDevice() const { return m_target; }
    // The "Time Grabber" in front of the target's input (audio for audio-only tasks), for the
    // progress; and one in front of the other input when the output takes that stream too. A
    // task whose output did not get every stream it takes fails (a file without them is no
    // conversion).
    HRESULT InsertTimeGrabber();

    // After the task ended: whether the output file was written completely.
    bool Succeeded() const { return m_succeeded; }
    // The result of the failed start or of the graph's error, S_OK otherwise.
    HRESULT GetError() const { return m_error; }
    // What the failing library said about that error ("No space left on device"), or empty.
    const QString& GetErrorText() const { return m_errorText; }
    // A source or target that refuses the task says why here, before it returns its failure; it
    // comes before what the graph says.
    void SetErrorText(const QString& text) { m_errorText = text; }

private:
    bool Fail(HRESULT hr, const QString& reason = {});
    // Message 219 in the error window, with the reason (GetErrorText) under it when known.
    void ShowTransferError();
    bool StartGraph();
    // The source filters' tags under the task's own, to every writer of the graph.
    HRESULT HandOverTags();
    HRESULT AddSourcePart();
    // The target's and the source's FinishGraph, then the graph runs.
    bool CompleteAndRun();
    // Ends the source part being added on the task's thread, cancelling its network waits.
    void StopAddingSource();
    // Reads the graph's events; true when one of them ended the task.
    bool HandleEvents(IMediaControl* control, IMediaEvent* events);
    bool PollGraph();
    bool PollSteps();
    void SetGraphNotify(std::function<void()> notify);
    // The graph completed: the output takes its final name, unless the main stream never came.
    void FinishOutput();
    HRESULT InsertGrabberBefore(IPin* target, ComPtr<ITimeGrabber>* grabber);
    static bool FeedsNullSink(IPin* pin);
    void EndWithError(HRESULT hr);
    void KeepErrorText();
    void DeleteOutput();

    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IPin> m_videoInput;
    ComPtr<IPin> m_audioInput;
    ComPtr<IMediaSeeking> m_seeking;
    std::any m_sourceData;
    CMediaTags m_tags;
    ComPtr<ITimeGrabber> m_timeGrabber;
    std::vector<ComPtr<ITimeGrabber>> m_streamChecks; // the streams the output takes
    QString m_title;
    COutputFile m_output;
    QString m_sourcePath;
    REFERENCE_TIME m_duration = -1;
    QString m_destinationFolder;
    int m_destinationProfile = -1;
    bool m_audioOnly;
    ITranscodeSource* m_source;
    ITranscodeTarget* m_target;

    bool m_succeeded = false;
    bool m_ended = false;
    HRESULT m_error = S_OK;
    QString m_errorText;
    std::unique_ptr<CSleepInhibitor> m_inhibitor;
    std::function<void()> m_wakeUp;
    std::shared_ptr<CPendingSourcePath> m_pendingSource;
    bool m_waitingForSource = false;
    std::unique_ptr<ISourceFetch> m_fetch;
    bool m_fetching = false;
    // The source part of a network item, added on a thread of the task's own (window's thread:
    // m_addingSource; the builder writes m_sourceResult, then sets m_sourceAdded).
    bool m_addingSource = false;
    std::thread m_sourceBuilder;
    std::atomic<bool> m_sourceAdded { false };
    HRESULT m_sourceResult = S_OK;
    std::shared_ptr<std::atomic<bool>> m_cancel;
};

} // namespace vidlume
