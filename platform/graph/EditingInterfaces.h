#pragma once
// Editing: a timeline of media laid out in time, and the render engine that turns it into the
// front end of a media graph.
//
// A timeline (CLSID_AMTimeline) holds groups, one per output stream; a group is a composition
// with a media type (and, for video, a frame rate). A composition holds tracks and further
// compositions; a track holds sources, each a media file placed on the timeline over
// [start, stop) and read from its own [media start, media stop). Every node is created by the
// timeline (CreateEmptyNode) as an IAMTimelineObj and answers QueryInterface for the interfaces
// of its kind only: a group for IAMTimelineGroup and IAMTimelineComp, a composition for
// IAMTimelineComp, a track for IAMTimelineTrack, a source for IAMTimelineSrc. A node belongs to
// one parent: inserting or adding it a second time fails with E_INVALIDARG. Parents hold
// references to their children, the timeline to its groups. Times are reference time (100 ns).
//
// The render engine (CLSID_RenderEngine) builds, in a graph of its own (CLSID_FilterGraph), one
// source filter per group whose output pin delivers the group's stream over the render range:
// decoded pictures in the group's format at its frame rate (also offered as I420, which an
// encoder connects to directly), or decoded sound in its format, with times from 0 at the start
// of the range, ending with the end of stream at the range's end.
// The pins answer IMediaSeeking (the range's length as the duration; a start position set while
// the graph runs starts the stream again from there). A source file that cannot be read makes
// the graph report EC_ERRORABORT; one that cannot be opened at all fails ConnectFrontEnd.
//
// Strings are UTF-8 (file names as the file system's bytes). Interface pointers handed out
// through out-parameters carry a reference the caller owns. Not thread-safe: meant for the thread
// that builds the timeline and owns the engine's graph.

#include "platform/graph/GraphInterfaces.h"

#include <string>

namespace vidlume {

// Kinds of timeline nodes (CreateEmptyNode).
constexpr long TIMELINE_MAJOR_TYPE_COMPOSITE = 1;
constexpr long TIMELINE_MAJOR_TYPE_TRACK = 2;
constexpr long TIMELINE_MAJOR_TYPE_SOURCE = 4;
constexpr long TIMELINE_MAJOR_TYPE_GROUP = 128;

// How a source's picture fills its group's frame (SetStretchMode).
constexpr int RESIZEF_STRETCH = 0;
constexpr int RESIZEF_CROP = 1;
constexpr int RESIZEF_PRESERVEASPECTRATIO = 2;

struct IAMTimelineObj : IUnknown {
    static constexpr IID kIid = MakeGuid("8E3A1B52-6C47-4D09-9F2A-71B5C3E0D841");
    // Where the node lies on the timeline. E_INVALIDARG when stop < start or start < 0.
    virtual HRESULT SetStartStop(REFERENCE_TIME start, REFERENCE_TIME stop) = 0;
    virtual HRESULT GetStartStop(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    // One of the TIMELINE_MAJOR_TYPE_ values.
    virtual HRESULT GetTimelineType(long* type) = 0;
};

struct IAMTimelineGroup : IUnknown {
    static constexpr IID kIid = MakeGuid("3D5F0C27-9B81-4A6E-B2D4-0E9C71A5F316");
    // The group's output format, copied: uncompressed 32-bit RGB video (MEDIASUBTYPE_RGB32, any
    // size) or PCM audio (any rate and channel count). E_INVALIDARG for anything else.
    virtual HRESULT SetMediaType(const CMediaType* type) = 0;
    virtual HRESULT GetMediaType(CMediaType* type) = 0; // VFW_E_NOT_FOUND before SetMediaType
    // Frames per second of a video group; 15 until set. E_INVALIDARG unless 0 < fps <= 1000.
    virtual HRESULT SetOutputFPS(double fps) = 0;
    virtual HRESULT GetOutputFPS(double* fps) = 0;
};

struct IAMTimelineComp : IUnknown {
    static constexpr IID kIid = MakeGuid("A7C2E914-0F63-4B58-8D1E-5C94B07A2E63");
    // Inserts a track or composition at the position priority (0: first); -1 or a priority past
    // the end appends it. E_INVALIDARG for another kind of node or one inserted already.
    virtual HRESULT VTrackInsBefore(IAMTimelineObj* trackOrComp, long priority) = 0;
    virtual HRESULT VTrackGetCount(long* count) = 0;
    // E_INVALIDARG for an index outside [0, count).
    virtual HRESULT GetVTrack(long index, IAMTimelineObj** trackOrComp) = 0;
};

struct IAMTimelineTrack : IUnknown {
    static constexpr IID kIid = MakeGuid("5B90D3F8-2E14-4C7A-A613-9D08E4C2B75F");
    // Adds a source with its start and stop set; the track keeps its sources in time order.
    // E_INVALIDARG for another kind of node, one added already, or one that overlaps a source
    // of the track.
    virtual HRESULT SrcAdd(IAMTimelineObj* source) = 0;
    virtual HRESULT GetSourcesCount(long* count) = 0;
    // In time order. E_INVALIDARG for an index outside [0, count).
    virtual HRESULT GetSource(long index, IAMTimelineObj** source) = 0;
};

struct IAMTimelineSrc : IUnknown {
    static constexpr IID kIid = MakeGuid("C14F6A0B-7D32-4E85-9B70-2A6E81D3F49C");
    // The part of the media that plays over the source's [start, stop) on the timeline.
    // E_INVALIDARG when stop < start or start < 0.
    virtual HRESULT SetMediaTimes(REFERENCE_TIME start, REFERENCE_TIME stop) = 0;
    virtual HRESULT GetMediaTimes(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    virtual HRESULT SetMediaName(const std::string& path) = 0;
    virtual HRESULT GetMediaName(std::string* path) = 0;
    // One of the RESIZEF_ values; RESIZEF_STRETCH until set.
    virtual HRESULT SetStretchMode(int mode) = 0;
    virtual HRESULT GetStretchMode(int* mode) = 0;
};

struct IAMTimeline : IUnknown {
    static constexpr IID kIid = MakeGuid("78530B74-61F9-11D2-8CAD-00A024580902");
    // A new node of the kind, in no parent. E_INVALIDARG for an unknown kind.
    virtual HRESULT CreateEmptyNode(long type, IAMTimelineObj** node) = 0;
    // Appends a group node; its index is the group's number. E_INVALIDARG for another kind of
    // node or one added already.
    virtual HRESULT AddGroup(IAMTimelineObj* group) = 0;
    virtual HRESULT GetGroupCount(long* count) = 0;
    virtual HRESULT GetGroup(long index, IAMTimelineObj** group) = 0; // E_INVALIDARG out of range
    // The end of the latest source in any group (0 for none).
    virtual HRESULT GetDuration(REFERENCE_TIME* duration) = 0;
};

struct IRenderEngine : IUnknown {
    static constexpr IID kIid = MakeGuid("6BEE3A81-66C9-11D2-918F-00C0DF10D434");
    // The timeline to render; the engine keeps a reference. A front end built before is let go
    // (a graph handed out stays valid for whoever holds it).
    virtual HRESULT SetTimelineObject(IAMTimeline* timeline) = 0;
    virtual HRESULT GetTimelineObject(IAMTimeline** timeline) = 0;
    // The part of the timeline to render; the whole timeline until set. E_INVALIDARG when
    // stop <= start or start < 0.
    virtual HRESULT SetRenderRange(REFERENCE_TIME start, REFERENCE_TIME stop) = 0;
    // Builds the front end in a new graph: one source filter per group, each with one output
    // pin. Reads what the timeline holds at this moment (later changes to the timeline do not
    // reach this front end) and opens its files: a picture that is missing or is not a picture,
    // or a sound file without a sound stream, fails the call with the reason (file not found,
    // VFW_E_UNKNOWN_FILE_TYPE, VFW_E_INVALID_FILE_FORMAT ...). VFW_E_WRONG_STATE without a
    // timeline or without groups, E_INVALIDARG for an empty render range.
    virtual HRESULT ConnectFrontEnd() = 0;
    // The front end's graph. VFW_E_WRONG_STATE before ConnectFrontEnd.
    virtual HRESULT GetFilterGraph(IGraphBuilder** graph) = 0;
    // The output pin of the group (its index in the timeline). VFW_E_WRONG_STATE before
    // ConnectFrontEnd, E_INVALIDARG for a group the timeline does not have.
    virtual HRESULT GetGroupOutputPin(long group, IPin** pin) = 0;
    // For a preview: connects each video group's pin to a video renderer (CLSID_VideoRenderer)
    // and each sound group's pin to a sound renderer (CLSID_DSoundRender), in the engine's graph,
    // and gives the graph a clock: the sound renderer's, or the system's without one. A sound
    // renderer that cannot be connected is left out (the preview is silent); a video renderer
    // that cannot be connected fails the call. Pins connected already are left as they are. The
    // renderers are named "Video Renderer" (with a queue "Video Renderer Queue" before it) and
    // "Audio Renderer" in the graph, for the preview to find (FindFilterByName).
    virtual HRESULT RenderOutputPins() = 0;
};

constexpr CLSID CLSID_AMTimeline = MakeGuid("78530B75-61F9-11D2-8CAD-00A024580902");
constexpr CLSID CLSID_RenderEngine = MakeGuid("64D8A8E0-80A2-11D2-8CF3-00A0C9441E20");
// The source filters of the render engine's front end (created by the engine, not by CLSID).
constexpr CLSID CLSID_PictureTrackSource = MakeGuid("E2B76C3D-91A4-4F08-8C5E-36D0A9F1B724");
constexpr CLSID CLSID_MusicTrackSource = MakeGuid("4F1D8E62-3A5C-4B97-A0E8-7C2B5D96F013");

} // namespace vidlume
