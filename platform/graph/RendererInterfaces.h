#pragma once
// The renderers of a preview: the video renderer (CLSID_VideoRenderer) presents decoded pictures
// at their time on the graph's clock and hands them to its owner as images; the sound renderer
// (CLSID_DSoundRender) plays decoded sound on the default output and offers the graph a clock
// driven by the sound it played (IReferenceClock on the filter). Without a sound device it still
// takes its samples at their time on the system clock, so a preview runs at real speed, silently.

#include "platform/graph/GraphInterfaces.h"

#include <QImage>

#include <functional>

namespace vidlume {

constexpr CLSID CLSID_VideoRenderer = MakeGuid("70E102B0-5556-11CE-97C0-00AA0044BB7D");
constexpr CLSID CLSID_DSoundRender = MakeGuid("79376820-07D0-11CF-A24D-0020AFD79767");

struct IVideoRenderer : IUnknown {
    static constexpr IID kIid = MakeGuid("5E3B4C1A-9D27-4F60-8B1E-2A7C6D9F0E35");
    // Called with each picture (32-bit RGB) as it is presented, and its stream time (kNoTime when
    // the sample had none), on the streaming thread: it must neither block nor call the graph;
    // posting to the window's thread is what it is for. Replacing it (null: none) waits for a
    // call in progress to return.
    virtual HRESULT SetFrameSink(std::function<void(const QImage& frame, REFERENCE_TIME time)> sink) = 0;
    // A copy of the picture presented last (kept across pausing and stopping, dropped when the
    // input disconnects) and its stream time; S_FALSE with a null image when none was presented.
    virtual HRESULT GetCurrentImage(QImage* frame, REFERENCE_TIME* time) = 0;
};

struct IAudioRenderer : IUnknown {
    static constexpr IID kIid = MakeGuid("C4A1D7E2-6B38-4F95-A0C3-8E2D1B7F6A49");
    // S_OK when the sound of the run goes to a device, S_FALSE when there is none (or it could
    // not be opened) and the samples are taken at their time silently. Answers for the current
    // run; before the first, whether a default output exists.
    virtual HRESULT HasDevice() = 0;
};

} // namespace vidlume
