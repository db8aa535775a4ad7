#pragma once
// The reference clock of the system: the monotonic clock in reference time (100 ns), unaffected
// by changes of the wall-clock time. Thread-safe. A graph that presents in real time without a
// sound device uses it; the sound renderer offers a clock of its own driven by what it played.

#include "platform/com/CComObject.h"
#include "platform/graph/GraphInterfaces.h"

namespace vidlume {

class CSystemClock final : public CComObject<IReferenceClock> {
public:
    HRESULT GetTime(REFERENCE_TIME* time) override;

    // The monotonic clock now, in reference time.
    static REFERENCE_TIME Now();
};

} // namespace vidlume
