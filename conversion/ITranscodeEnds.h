#pragma once
// The two ends of a transcode task: what the task asks of the device its item comes from and of
// the device the converted file goes to while it builds its graph. Start calls, in this order,
// the target's AddTargetPart, the source's AddVideoSource or AddAudioSource, then the target's
// and the source's FinishGraph; a failure of any ends the start.

#include "platform/com/HResult.h"

namespace vidlume {

class CTranscodeTask;
class ITranscodeTarget;

class ITranscodeSource {
public:
    virtual ~ITranscodeSource() = default;
    // The source part of an audio-only task, connected to the task's audio input pin.
    virtual HRESULT AddAudioSource(ITranscodeTarget* target, CTranscodeTask* task) = 0;
    // The source part of a video task, connected to both input pins (no sound is no failure).
    virtual HRESULT AddVideoSource(ITranscodeTarget* target, CTranscodeTask* task) = 0;
    virtual HRESULT FinishGraph(ITranscodeTarget* target, CTranscodeTask* task) = 0;
    // Whether adding the source part waits on the network (the item is read from a web
    // address): the task then adds it on a thread of its own, never on the window's. That part
    // touches nothing but the task and its graph.
    virtual bool ReadsOverNetwork(CTranscodeTask* task) { return false; }
};

class ITranscodeTarget {
public:
    virtual ~ITranscodeTarget() = default;
    // Stores the output path and the input pins in the task and adds the encoders.
    virtual HRESULT AddTargetPart(ITranscodeSource* source, CTranscodeTask* task) = 0;
    virtual HRESULT FinishGraph(ITranscodeSource* source, CTranscodeTask* task) = 0;
};

} // namespace vidlume
