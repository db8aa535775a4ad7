/*
 * Builds and runs filter graphs for the source tests. NewGraph registers the component group once
 * and resets the DemuxGraph to a fresh graph. LoadSource or AddSource then puts a source in it,
 * and one of them has to succeed before AddDemultiplexer, which connects to the source's "Output"
 * pin and hangs a CTestSink on every demultiplexer output. RunToEnd drives the graph through the
 * shared runner and hands back its end event. The file helpers read and write whole binary files.
 */
#include "TestGraph.h"

#include "components/ComponentGroups.h"
#include "platform/com/CClassRegistry.h"
#include "platform/graph/CFilterGraph.h"
#include "tests/components/common/GraphRun.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <fstream>
#include <iterator>
#include <mutex>

namespace vidlume::test {

void RegisterSourceGroup()
{
    static std::once_flag once;
    // call_once makes the log level and both registrations happen a single time even when tests
    // call this from several threads; later calls return at once.
    std::call_once(once, [] {
        // The damaged inputs make FFmpeg complain at length; the tests check the outcome.
        av_log_set_level(AV_LOG_FATAL);
        CFilterGraph::Register();
        RegisterSourceComponents();
    });
}

const DemuxGraph::Output* DemuxGraph::Find(const std::string& id) const
{
    // Linear search by pin id; returns a pointer into outputs, or null when no output has that id.
    for (const Output& o : outputs)
        if (o.id == id)
            return &o;
    return nullptr;
}

static HRESULT NewGraph(DemuxGraph* g)
{
    RegisterSourceGroup();
    *g = DemuxGraph();
    // The reset just above replaces every member of g with an empty one, so a reused DemuxGraph
    // starts without outputs from an earlier graph.
    return CoCreateInstance(CLSID_FilterGraph, &g->graph);
}

HRESULT LoadSource(const std::string& path, DemuxGraph* g)
{
    HRESULT hr = NewGraph(g);
    if (FAILED(hr))
        return hr;
    return g->graph->AddSourceFilter(path, "", g->source.ReleaseAndGetAddressOf());
}

HRESULT AddSource(IBaseFilter* source, DemuxGraph* g)
{
    HRESULT hr = NewGraph(g);
    if (FAILED(hr))
        return hr;
    // The caller's filter is kept in g->source before it is added, so AddDemultiplexer can look up
    // its "Output" pin.
    g->source = source;
    return g->graph->AddFilter(source, "Source");
}

HRESULT AddDemultiplexer(DemuxGraph* g, const CLSID& clsid, const std::function<void(IModuleConfig*)>& configure)
{
    HRESULT hr = CoCreateInstance(clsid, &g->demux);
    if (FAILED(hr))
        return hr;
    // configure runs before the filter joins the graph or is connected, so its settings are in
    // place before any connection.
    if (configure) {
        ComPtr<IModuleConfig> config;
        hr = g->demux.As(&config);
        if (FAILED(hr))
            return hr;
        configure(config.Get());
    }
    hr = g->graph->AddFilter(g->demux.Get(), "Demultiplexer");
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> out, in;
    // The || stops at the first failing lookup, and hr carries that lookup's error.
    if (FAILED(hr = g->source->FindPin("Output", out.ReleaseAndGetAddressOf())) || FAILED(hr = g->demux->FindPin("Input", in.ReleaseAndGetAddressOf())))
        return hr;
    hr = g->graph->ConnectDirect(out.Get(), in.Get(), nullptr);
    if (FAILED(hr))
        return hr;

    ComPtr<IEnumPins> pins;
    g->demux->EnumPins(pins.ReleaseAndGetAddressOf());
    IPin* raw = nullptr;
    // Enumeration comes after the input connection, so it sees the pins the demultiplexer has at
    // that point.
    while (pins->Next(1, &raw, nullptr) == S_OK) {
        ComPtr<IPin> pin;
        // Attach takes over the reference that Next returned, so each pin is released when this
        // loop iteration ends.
        pin.Attach(raw);
        PIN_DIRECTION dir;
        pin->QueryDirection(&dir);
        if (dir != PINDIR_OUTPUT)
            continue;
        DemuxGraph::Output o;
        pin->QueryId(&o.id);
        o.pin = pin;
        o.sink = MakeComObject<CTestSink>();
        // On failure the function returns at once, and this output is not recorded, although
        // outputs connected earlier stay in g->outputs.
        if (FAILED(hr = g->graph->AddFilter(o.sink.Get(), "Sink " + o.id)) || FAILED(hr = g->graph->ConnectDirect(pin.Get(), o.sink->Input(), nullptr)))
            return hr;
        g->outputs.push_back(std::move(o));
    }
    // S_OK also when the demultiplexer exposes no output pins.
    return S_OK;
}

long RunToEnd(DemuxGraph& g, intptr_t* param)
{
    // The qualified name calls the shared runner from GraphRun.h, not this overload.
    const RunResult run = vidlume::test::RunToEnd(g.graph.Get());
    // A failing Run only records a test failure; the event code is still returned.
    EXPECT_EQ(run.run, S_OK);
    if (param)
        *param = run.error;
    return run.event;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads bytes until the end of the stream; a file that cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data)
{
    // trunc discards any earlier content; failures are not reported.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

} // namespace vidlume::test
