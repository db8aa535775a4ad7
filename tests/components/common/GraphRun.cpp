/*
 * Runs a test graph to its end within a deadline: RunToEnd removes the clock, runs the graph, and
 * waits through WaitForEnd, which reads events until an ending code arrives or the deadline
 * passes, then stops the graph.
 */
#include "GraphRun.h"

#include <gtest/gtest.h>

namespace vidlume::test {

long WaitForEnd(IMediaEvent* events, HRESULT* error, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // Each wait gets only the time left before the single deadline, so a stream of other
        // events cannot stretch the total past the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        long code = 0;
        intptr_t p1 = 0, p2 = 0;
        if (left.count() <= 0 || events->GetEvent(&code, &p1, &p2, long(left.count())) != S_OK)
            break;
        events->FreeEventParams(code, p1, p2);
        if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) {
            if (error)
                *error = code == EC_ERRORABORT ? HRESULT(p1) : S_OK;
            return code;
        }
    }
    ADD_FAILURE() << "the graph neither completed nor aborted within " << limit.count() << " ms";
    return 0;
}

RunResult RunToEnd(IGraphBuilder* graph, std::chrono::milliseconds limit)
{
    RunResult r;
    ComPtr<IMediaFilter> filter;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ComPtr<IGraphBuilder> owner(graph);
    if (FAILED(r.run = owner.As(&filter)) || FAILED(r.run = owner.As(&control)) || FAILED(r.run = owner.As(&events)))
        return r;
    // Without a sync source, samples flow as fast as the filters pass them rather than being paced
    // in real time.
    filter->SetSyncSource(nullptr);
    r.run = control->Run();
    if (SUCCEEDED(r.run))
        r.event = WaitForEnd(events.Get(), &r.error, limit);
    control->Stop();
    return r;
}

} // namespace vidlume::test
