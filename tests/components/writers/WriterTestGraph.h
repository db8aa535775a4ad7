/*
 * Sets up what the writer tests share: a one-time registration of the filter graph and the writer
 * components, creation of filters by class id and lookup of their pins, a small graph wrapper that
 * adds filters, connects them directly and runs the graph to its end, and byte helpers that read a
 * whole file or 32-bit values from it. CreateFilter and CTestGraph each register first, so a test
 * may create them in any order.
 */
#pragma once
// What the writers' tests share: a real graph from the class registry, running it to its end,
// and reading files back byte by byte.

#include "components/ComponentGroups.h"
#include "platform/com/CClassRegistry.h"
#include "platform/graph/CFilterGraph.h"
#include "tests/components/common/GraphRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace vidlume::test {

inline void RegisterForWriterTests()
{
    // std::call_once makes the registration happen once per process, even if filters are created
    // from several threads.
    static std::once_flag once;
    std::call_once(once, [] {
        CFilterGraph::Register();
        RegisterWriterComponents();
    });
}

inline ComPtr<IBaseFilter> CreateFilter(const CLSID& clsid)
{
    RegisterForWriterTests();
    ComPtr<IBaseFilter> filter;
    // This is an EXPECT and not an ASSERT: on failure a null filter is returned, and the caller's
    // later ASSERT on its pins stops the test.
    EXPECT_EQ(CoCreateInstance(clsid, &filter), S_OK) << clsid.ToString();
    return filter;
}

inline ComPtr<IPin> PinOf(IBaseFilter* filter, const std::string& id)
{
    ComPtr<IPin> pin;
    // A null filter or an unknown id gives an empty pointer, which callers assert on.
    if (filter)
        filter->FindPin(id, pin.ReleaseAndGetAddressOf());
    return pin;
}

class CTestGraph {
public:
    CTestGraph()
    {
        RegisterForWriterTests();
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, &m_graph), S_OK);
        m_graph.As(&m_control);
    }

    IGraphBuilder* operator->() const { return m_graph.Get(); }
    IMediaControl* Control() const { return m_control.Get(); }

    // ASSERT_TRUE here returns only from Add, and the test goes on.
    void Add(IBaseFilter* filter) { ASSERT_TRUE(SUCCEEDED(m_graph->AddFilter(filter, ""))); }
    // ConnectDirect is given no type and adds no filters in between, so a connection works only if
    // the two pins agree by themselves; a null pin gives E_POINTER.
    HRESULT Connect(IPin* out, IPin* in) { return out && in ? m_graph->ConnectDirect(out, in, nullptr) : E_POINTER; }

    // Runs without a clock until the graph completes or aborts (bounded), then stops it.
    RunResult RunToEnd() { return vidlume::test::RunToEnd(m_graph.Get()); }

private:
    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IMediaControl> m_control;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline uint32_t ReadLE32(const std::vector<uint8_t>& b, size_t at)
{
    // The bytes 01 02 03 04 read as 0x04030201; fewer than four bytes from at give 0.
    return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24 : 0;
}

inline uint32_t ReadBE32(const std::vector<uint8_t>& b, size_t at)
{
    // The same bytes read big-endian as 0x01020304; fewer than four bytes give 0.
    return at + 4 <= b.size() ? uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]) : 0;
}

} // namespace vidlume::test
