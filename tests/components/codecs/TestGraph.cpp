/*
 * Implements TestGraph and its helpers. Each test makes its own graph manager, adds the test
 * source, sink and components by class id, then connects them by pin name, either directly or
 * through the graph's own Connect, and runs the graph to the end. The first TestGraph registers
 * the graph and decoder classes once per process, and every CoCreateInstance in these tests
 * depends on that. MakeClip keeps a process-wide cache of generated clips, guarded by a mutex.
 */
#include "TestGraph.h"

#include "tests/components/Fixtures.h"

#include "components/ComponentGroups.h"
#include "platform/com/CClassRegistry.h"
#include "platform/graph/CFilterGraph.h"
#include "tests/components/common/GraphRun.h"

#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace vidlume::test {

TestGraph::TestGraph()
{
    // call_once registers the classes exactly once, even when graphs are built from several
    // threads.
    static std::once_flag once;
    std::call_once(once, [] {
        CFilterGraph::Register();
        RegisterDecoderComponents();
    });
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, &m_graph), S_OK);
}

CTestSource* TestGraph::AddSource(const std::string& path, const FileSourceOptions& options)
{
    ComPtr<CTestSource> source = CTestSource::FromFile(path, options);
    if (!source)
        return nullptr;
    EXPECT_TRUE(SUCCEEDED(m_graph->AddFilter(source.Get(), "Source")));
    return source.Get(); // the graph holds it
}

CTestSink* TestGraph::AddSink(CTestSink::Predicate accepts)
{
    ComPtr<CTestSink> sink(new CTestSink(std::move(accepts)));
    EXPECT_TRUE(SUCCEEDED(m_graph->AddFilter(sink.Get(), "Sink")));
    // As with the source, the returned pointer stays valid only through the graph's reference once
    // the local ComPtr is released.
    return sink.Get();
}

ComPtr<IBaseFilter> TestGraph::Add(const CLSID& clsid)
{
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CoCreateInstance(clsid, &filter), S_OK) << clsid.ToString();
    // A failed creation is recorded as a test failure and returned as null, which callers check
    // before chaining.
    if (filter) {
        EXPECT_TRUE(SUCCEEDED(m_graph->AddFilter(filter.Get(), "")));
    }
    return filter;
}

HRESULT TestGraph::Direct(IBaseFilter* from, const char* out, IBaseFilter* to, const char* in)
{
    ComPtr<IPin> a = PinOf(from, out), b = PinOf(to, in);
    // Returns VFW_E_NOT_FOUND when either filter is null or lacks the named pin.
    return a && b ? m_graph->ConnectDirect(a.Get(), b.Get(), nullptr) : VFW_E_NOT_FOUND;
}

HRESULT TestGraph::Chain(IBaseFilter* from, const char* out, std::vector<IBaseFilter*> filters)
{
    // Connects pair by pair and stops at the first failure, leaving earlier links connected. After
    // the first hop, the upstream pin is "Out" and the downstream pin is "In".
    for (IBaseFilter* next : filters) {
        HRESULT hr = Direct(from, out, next, "In");
        if (FAILED(hr))
            return hr;
        from = next;
        out = "Out";
    }
    return S_OK;
}

HRESULT TestGraph::Intelligent(IBaseFilter* from, const char* out, IBaseFilter* to, const char* in)
{
    ComPtr<IPin> a = PinOf(from, out), b = PinOf(to, in);
    // Connect may insert decoders and converters between the two pins; Classes shows which ones
    // were added.
    return a && b ? m_graph->Connect(a.Get(), b.Get()) : VFW_E_NOT_FOUND;
}

long TestGraph::Run()
{
    const RunResult run = RunToEnd(m_graph.Get());
    // Negating a failed HRESULT gives a positive value that cannot equal EC_COMPLETE. For example,
    // E_FAIL 0x80004005 becomes 0x7FFFBFFB.
    return FAILED(run.run) ? -run.run : run.event;
}

std::vector<CLSID> TestGraph::Classes() const
{
    std::vector<CLSID> classes;
    ComPtr<IEnumFilters> e;
    // If enumeration fails, e stays null and an empty list is returned.
    m_graph->EnumFilters(e.ReleaseAndGetAddressOf());
    IBaseFilter* raw = nullptr;
    while (e && e->Next(1, &raw, nullptr) == S_OK) {
        CLSID clsid;
        raw->GetClassID(&clsid);
        // Next hands out a reference, released here once the class id has been read.
        raw->Release();
        classes.push_back(clsid);
    }
    return classes;
}

ComPtr<IPin> PinOf(IBaseFilter* filter, const char* id)
{
    ComPtr<IPin> pin;
    if (filter)
        filter->FindPin(id, pin.ReleaseAndGetAddressOf());
    return pin;
}

HRESULT Configure(IBaseFilter* filter, std::vector<std::pair<Guid, VARIANT>> values)
{
    ComPtr<IModuleConfig> config;
    // A filter without IModuleConfig returns the query's failure before any value is set.
    HRESULT hr = ComPtr<IBaseFilter>(filter).As(&config);
    if (FAILED(hr))
        return hr;
    // Values are set in the given order; if one fails, nothing is committed.
    for (auto& [id, value] : values)
        if (FAILED(hr = config->SetValue(id, value)))
            return hr;
    return config->CommitChanges();
}

std::string MakeClip(const std::string& name, const QStringList& arguments)
{
    // Each clip name is produced once per process. A later call with the same name returns the
    // first path, whatever its arguments.
    static std::mutex lock;
    static std::map<std::string, std::string> made;
    std::lock_guard guard(lock);
    if (auto it = made.find(name); it != made.end())
        return it->second;
    const std::string path = ScratchFolder() + "/" + name;
    std::string error;
    if (!RunFfmpeg(arguments + QStringList { QString::fromStdString(path) }, &error)) {
        ADD_FAILURE() << "ffmpeg could not make " << name << ": " << error;
        // Failures are not cached, so the next call with that name runs ffmpeg again; callers
        // check for an empty path.
        return {};
    }
    made[name] = path;
    return path;
}

} // namespace vidlume::test
