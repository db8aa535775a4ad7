/*
 * Builds a filter graph holding one encoder between a generated test source and a test sink, and
 * lets a test drive it step by step. The constructor creates and adds the three filters but
 * connects nothing. ConnectInput uses the graph's intelligent Connect from the source's "Out",
 * ConnectOutput connects the encoder's "Out" straight to the sink, and Run plays the graph to its
 * end. When a constructor step fails it returns early and leaves m_config null, which Config()
 * reports.
 */
#include "TestEncoderGraph.h"

#include "components/ComponentGroups.h"
#include "platform/com/CClassRegistry.h"
#include "platform/graph/CFilterGraph.h"
#include "tests/components/common/GraphRun.h"

#include <mutex>

namespace vidlume::test {

namespace {
    // Gives an empty pointer for a null filter or an unknown id; callers turn that into E_FAIL.
    ComPtr<IPin> PinOf(IBaseFilter* filter, const std::string& id)
    {
        ComPtr<IPin> pin;
        if (filter)
            filter->FindPin(id, pin.ReleaseAndGetAddressOf());
        return pin;
    }
} // namespace

void CTestEncoderGraph::RegisterClasses()
{
    // Registers once per process however many graphs the tests build, including when they are
    // built from several threads.
    static std::once_flag registered;
    std::call_once(registered, [] {
        CFilterGraph::Register();
        RegisterEncoderComponents();
    });
}

CTestEncoderGraph::CTestEncoderGraph(const CLSID& encoder, const CMediaType& input, int count, CTestSource::Generator generate)
{
    RegisterClasses();
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, &m_graph)) || FAILED(CoCreateInstance(encoder, &m_encoder)))
        return;
    const bool video = input.majortype == MEDIATYPE_Video;
    if (FAILED(m_graph->AddFilter(m_encoder.Get(), video ? "Video Encoder" : "Audio Encoder")))
        return;
    ComPtr<IMediaTypeConfig> typeConfig;
    // Only video encoders are told their major type, and only when they expose IMediaTypeConfig; a
    // refusal stops construction.
    if (video && SUCCEEDED(m_encoder.As(&typeConfig)) && FAILED(typeConfig->SetMediaType(MEDIATYPE_Video, GUID_NULL)))
        return;
    m_source = CTestSource::Generated(input, count, std::move(generate));
    m_sink = MakeComObject<CTestSink>(CTestSink::MajorType(input.majortype));
    if (FAILED(m_graph->AddFilter(m_source.Get(), "Source")) || FAILED(m_graph->AddFilter(m_sink.Get(), "Sink")))
        return;
    // Set last, so it stays null whenever an earlier step failed.
    m_encoder.As(&m_config);
}

HRESULT CTestEncoderGraph::ConnectInput()
{
    ComPtr<IPin> in = PinOf(m_encoder.Get(), "In");
    return in ? m_graph->Connect(m_source->Pin("Out"), in.Get()) : E_FAIL;
}

HRESULT CTestEncoderGraph::ConnectOutput()
{
    ComPtr<IPin> out = PinOf(m_encoder.Get(), "Out");
    return out ? m_graph->ConnectDirect(out.Get(), m_sink->Input(), nullptr) : E_FAIL;
}

CMediaType CTestEncoderGraph::OutputType() const
{
    CMediaType type;
    if (ComPtr<IPin> out = PinOf(m_encoder.Get(), "Out"))
        out->ConnectionMediaType(&type);
    return type;
}

HRESULT CTestEncoderGraph::Run(long* completion)
{
    const RunResult run = RunToEnd(m_graph.Get());
    *completion = run.event;
    // A failure to run is returned as is. Otherwise the result is S_OK when some event ended the
    // run and E_ABORT when the recorded event is 0.
    return FAILED(run.run) ? run.run : run.event ? S_OK : E_ABORT;
}

} // namespace vidlume::test
