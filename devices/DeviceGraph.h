#pragma once
// The graph-building steps the source devices share, and the unique output name of the targets.
// Every interface handed out carries its own reference.

#include "platform/com/ComPtr.h"
#include "platform/graph/GraphInterfaces.h"
#include "platform/graph/GraphPins.h"

#include <QString>

namespace vidlume {

class CTranscodeTask;

// The graph's own source for the path, and its first video output, or else its first byte stream.
HRESULT OpenSourceFile(IGraphBuilder* graph, const QString& path, ComPtr<IPin>* pin);
// Creates the filter, adds it under the name, connects upstream to its first input and returns
// its first video output; on any failure the filter leaves the graph again.
HRESULT AddDemultiplexer(IGraphBuilder* graph, const CLSID& clsid, IPin* upstream, ComPtr<IPin>* videoPin);
HRESULT AddVideoDecoder(IGraphBuilder* graph, const CLSID& clsid, IPin* upstream, ComPtr<IPin>* videoPin);
// Puts a queue (a thread of its own) after the output pin and hands back the queue's output;
// the pin stays as it is when no queue can be put there.
HRESULT AddQueue(IGraphBuilder* graph, ComPtr<IPin>* pin);
// File or network source, demultiplexer, decoder and a queue - or the demultiplexer's stream as
// it is when the task's video input takes it - or the fallback through OpenSourceFile.
HRESULT BuildVideoChain(CTranscodeTask* task, ComPtr<IPin>* decodedVideo);
// Stores in the task the first IMediaSeeking found from the pin upstream.
HRESULT FindStreamSeeking(IPin* pin, CTranscodeTask* task);
// Gives the H.264 decoder of the task's graph its frame rate.
HRESULT ConfigureAvcDecoder(CTranscodeTask* task);

// Deletes every file (not folder) directly in the folder; results are not checked.
void EmptyFolder(const QString& folder);

// A path the network source opens: it begins with "http://" or "https://" (in any case).
bool IsNetworkPath(const QString& path);

} // namespace vidlume
