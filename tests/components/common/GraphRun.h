#pragma once
// Running a component test's graph to its end, with a bound: a graph that neither completes nor
// aborts within the limit fails the test instead of hanging it.

#include "platform/com/ComPtr.h"
#include "platform/graph/GraphInterfaces.h"

#include <chrono>

namespace vidlume::test {

constexpr std::chrono::milliseconds kRunLimit = std::chrono::minutes(2);

// How a run ended: the result of Run, then the ending event (0 when none came in time) and, for
// EC_ERRORABORT, its code.
struct RunResult {
    HRESULT run = E_FAIL;
    long event = 0;
    HRESULT error = S_OK;
};

// Waits for EC_COMPLETE, EC_ERRORABORT or EC_USERABORT, reading the events before it; 0 (and a
// test failure) when none came within the limit. *error gets EC_ERRORABORT's code.
long WaitForEnd(IMediaEvent* events, HRESULT* error = nullptr, std::chrono::milliseconds limit = kRunLimit);

// Runs the graph without a clock until it completes or aborts, then stops it.
RunResult RunToEnd(IGraphBuilder* graph, std::chrono::milliseconds limit = kRunLimit);

} // namespace vidlume::test
