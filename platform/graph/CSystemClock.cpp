/*
 * Reads std::chrono::steady_clock and converts it to reference-time units.
 */
#include "CSystemClock.h"

#include <chrono>

namespace vidlume {

REFERENCE_TIME CSystemClock::Now()
{
    using Units = std::chrono::duration<int64_t, std::ratio<1, kUnitsPerSecond>>;
    // The epoch of steady_clock is unspecified, so only differences between values carry meaning.
    return std::chrono::duration_cast<Units>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

HRESULT CSystemClock::GetTime(REFERENCE_TIME* time)
{
    if (!time)
        return E_POINTER;
    *time = Now();
    return S_OK;
}

} // namespace vidlume
