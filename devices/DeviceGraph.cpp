/*
 * Builds the decoding part of a task's conversion graph, then tunes it. BuildVideoChain picks a
 * network or file source by the path's scheme and tries two demultiplexers on its byte stream. It
 * then either passes the demultiplexed video on as it is, when the task's video input accepts it,
 * or tries three decoders in turn and puts a queue after the first that connects. When none fits,
 * OpenSourceFile lets the graph choose. FindStreamSeeking and ConfigureAvcDecoder work on the
 * chain once it is in the graph.
 */
#include "DeviceGraph.h"

#include "conversion/CTranscodeTask.h"
#include "conversion/GraphSteps.h"
#include "platform/files/FileNames.h"
#include "platform/graph/ModuleParameterIds.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace vidlume {

namespace {
    // When the connection does not give a frame duration, the H.264 decoder is told this rate.
    constexpr double kDefaultFrameRate = 25.0;

    // Shared by AddDemultiplexer and AddVideoDecoder. Once the filter is added, a failure at its
    // input, at the direct connection or at its video output removes it again, so the caller's
    // next candidate starts from the same graph.
    HRESULT AddFilterWithVideoOut(IGraphBuilder* graph, const CLSID& clsid, const char* name, IPin* upstream, ComPtr<IPin>* videoPin)
    {
        ComPtr<IBaseFilter> filter;
        HRESULT hr = CreateFilter(clsid, &filter);
        if (FAILED(hr))
            return hr;
        if (FAILED(hr = graph->AddFilter(filter.Get(), name)))
            return hr;
        ComPtr<IPin> in;
        if (FAILED(hr = FirstPin(filter.Get(), PINDIR_INPUT, &in)) || FAILED(hr = graph->ConnectDirect(upstream, in.Get(), nullptr))
            || FAILED(hr = FindPin(filter.Get(), PINDIR_OUTPUT, MEDIATYPE_Video, GUID_NULL, 0, videoPin))) {
            graph->RemoveFilter(filter.Get());
            return FAILED(hr) ? hr : E_FAIL;
        }
        return S_OK;
    }
    // Only the first media type the stream offers is asked about, and only S_OK counts as yes. A
    // missing target pin or an empty type list means no, and BuildVideoChain goes on to the
    // decoders.
    bool TakesStreamAsItIs(IPin* target, IPin* stream)
    {
        if (!target || !stream)
            return false;
        const std::vector<CMediaType> types = TypesOf(stream);
        return !types.empty() && target->QueryAccept(types.front()) == S_OK;
    }
} // namespace

// On failure the queue is removed and *pin keeps the old pin, so a caller may ignore the result,
// as BuildVideoChain does.
HRESULT AddQueue(IGraphBuilder* graph, ComPtr<IPin>* pin)
{
    // Without a queue the chain still works, only on one thread.
    ComPtr<IBaseFilter> queue;
    ComPtr<IPin> in, out;
    if (FAILED(CreateFilter(CLSID_Queue, &queue)) || FAILED(graph->AddFilter(queue.Get(), "Queue")))
        return E_FAIL;
    if (FAILED(FindPinById(queue.Get(), "In", &in)) || FAILED(FindPinById(queue.Get(), "Out", &out))
        || FAILED(graph->ConnectDirect(pin->Get(), in.Get(), nullptr))) {
        graph->RemoveFilter(queue.Get());
        return E_FAIL;
    }
    *pin = out;
    return S_OK;
}

bool IsNetworkPath(const QString& path)
{
    // Schemes are case-insensitive; the network source reads both.
    return path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) || path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The graph chooses the source filter for the path itself. When that filter offers no video
// output, its byte stream pin is handed back for the caller to connect.
HRESULT OpenSourceFile(IGraphBuilder* graph, const QString& path, ComPtr<IPin>* pin)
{
    ComPtr<IBaseFilter> source;
    HRESULT hr = graph->AddSourceFilter(FileNameBytes(path), "", source.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return hr;
    if (SUCCEEDED(FindPin(source.Get(), PINDIR_OUTPUT, MEDIATYPE_Video, GUID_NULL, 0, pin)))
        return S_OK;
    return FindPin(source.Get(), PINDIR_OUTPUT, MEDIATYPE_Stream, GUID_NULL, 0, pin);
}

HRESULT AddDemultiplexer(IGraphBuilder* graph, const CLSID& clsid, IPin* upstream, ComPtr<IPin>* videoPin)
{
    return AddFilterWithVideoOut(graph, clsid, "Demultiplexer", upstream, videoPin);
}

HRESULT AddVideoDecoder(IGraphBuilder* graph, const CLSID& clsid, IPin* upstream, ComPtr<IPin>* videoPin)
{
    return AddFilterWithVideoOut(graph, clsid, "Video Decoder", upstream, videoPin);
}

HRESULT BuildVideoChain(CTranscodeTask* task, ComPtr<IPin>* decodedVideo)
{
    IGraphBuilder* graph = task->GetGraph();
    const QString path = task->GetSourcePath();
    ComPtr<IBaseFilter> source;
    HRESULT hr = CreateFilter(IsNetworkPath(path) ? CLSID_NetworkSource : CLSID_AsyncReader, &source);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = graph->AddFilter(source.Get(), "")))
        return hr;
    ComPtr<IFileSourceFilter> load;
    if (FAILED(source.As(&load)))
        return E_FAIL;
    if (FAILED(hr = load->Load(FileNameBytes(path), nullptr)))
        return hr;
    ComPtr<IPin> stream;
    if (SUCCEEDED(FindPin(source.Get(), PINDIR_OUTPUT, MEDIATYPE_Stream, GUID_NULL, 0, &stream))) {
        ComPtr<IPin> demuxed;
        // The second demultiplexer is tried only when the first failed, and the first has left the
        // graph by then. A source with no byte stream output skips straight to the fallback, while
        // a failed create, add or Load returns its error instead.
        if (SUCCEEDED(AddDemultiplexer(graph, CLSID_Demultiplexer, stream.Get(), &demuxed))
            || SUCCEEDED(AddDemultiplexer(graph, CLSID_Demultiplexer2, stream.Get(), &demuxed))) {
            // A target that takes the stream as it comes (the null sink of a sound-only
            // output) gets it without a decoder: taking the sound then costs what it costs.
            if (TakesStreamAsItIs(task->GetVideoInputPin(), demuxed.Get())) {
                *decodedVideo = demuxed;
                return S_OK;
            }
            // The first decoder that connects wins; one that does not is removed before the next
            // is tried.
            for (const CLSID& decoder : { CLSID_H264Decoder, CLSID_MPEG4Decoder, CLSID_MPEG2Decoder }) {
                if (SUCCEEDED(AddVideoDecoder(graph, decoder, demuxed.Get(), decodedVideo))) {
                    AddQueue(graph, decodedVideo);
                    return S_OK;
                }
            }
        }
    }
    // Nothing of ours took the file: the graph's own source selection and intelligent connect
    // get their chance. The source added above stays, unconnected.
    return OpenSourceFile(graph, path, decodedVideo);
}

// At each pin the walk first asks the pin itself for IMediaSeeking. It then follows the connection
// to the filter on the other side and goes on at that filter's video output, or else its first
// output. After 32 steps, at an unconnected pin or at a filter without outputs, it gives S_FALSE
// and leaves the task as it was; a null pin gives S_FALSE at once.
HRESULT FindStreamSeeking(IPin* pin, CTranscodeTask* task)
{
    ComPtr<IPin> current(pin);
    for (int guard = 0; current && guard < 32; ++guard) {
        ComPtr<IMediaSeeking> seeking;
        if (SUCCEEDED(current.As(&seeking))) {
            task->SetSeeking(seeking.Get());
            return S_OK;
        }
        ComPtr<IPin> peer;
        if (FAILED(current->ConnectedTo(peer.ReleaseAndGetAddressOf())))
            break;
        ComPtr<IBaseFilter> filter = FilterOf(peer.Get());
        if (!filter)
            break;
        ComPtr<IPin> next;
        if (FAILED(FindPin(filter.Get(), PINDIR_OUTPUT, MEDIATYPE_Video, GUID_NULL, 0, &next))
            && FAILED(FirstPin(filter.Get(), PINDIR_OUTPUT, &next)))
            break;
        current = next;
    }
    return S_FALSE;
}

// Only the first H.264 decoder found is configured, and a graph without one gives S_OK. The frame
// duration is in 100-nanosecond units: 400000 gives 10000000 / 400000 = 25 frames a second.
// Whenever the duration read is not positive, kDefaultFrameRate is used.
HRESULT ConfigureAvcDecoder(CTranscodeTask* task)
{
    for (const auto& filter : FiltersOf(task->GetGraph())) {
        CLSID clsid;
        if (FAILED(filter->GetClassID(&clsid)) || clsid != CLSID_H264Decoder)
            continue;
        ComPtr<IPin> in;
        CMediaType mt;
        if (SUCCEEDED(FirstPin(filter.Get(), PINDIR_INPUT, &in)))
            in->ConnectionMediaType(&mt);
        const REFERENCE_TIME frame = mt.AvgTimePerFrame();
        const double rate = frame > 0 ? 10'000'000.0 / double(frame) : kDefaultFrameRate;
        return ConfigureModule(filter.Get(), false,
            { { PARAM_DecoderTimestampMode, VARIANT::UI4(2) }, { PARAM_DecoderFrameRate, VARIANT::R8(rate) } });
    }
    return S_OK;
}

void EmptyFolder(const QString& folder)
{
    for (const QString& file : ListFolderFiles(folder, true))
        ::unlink(EncodeFileName(file).constData());
}

} // namespace vidlume
