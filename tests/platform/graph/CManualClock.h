#pragma once
// A reference clock the test moves by hand, so what a real-time graph does at a time is checked
// without depending on how fast the machine is.

#include "platform/com/CComObject.h"
#include "platform/graph/GraphInterfaces.h"

#include <atomic>

namespace vidlume::test {

class CManualClock final : public CComObject<IReferenceClock> {
public:
    HRESULT GetTime(REFERENCE_TIME* time) override
    {
        *time = m_time.load();
        return S_OK;
    }
    void Advance(REFERENCE_TIME by) { m_time.fetch_add(by); }
    REFERENCE_TIME Now() const { return m_time.load(); }

private:
    std::atomic<REFERENCE_TIME> m_time { 1'000'000'000 };
};

} // namespace vidlume::test
