/*
 * Hands the resampler's output to a pin as frame samples, each carrying that output's start and
 * stop times and marked as a sync point.
 */
#include "CRawOutputFilter.h"

#include <utility>

namespace vidlume {

FlowStatus DeliverResampled(CBaseOutputPin* pin, std::vector<CSwrResampler::Output>& outputs, bool* discontinuity)
{
    for (auto& o : outputs) {
        CMediaSample sample = CMediaSample::FromFrame(o.frame.release());
        sample.start = o.start;
        sample.stop = o.stop;
        sample.syncPoint = true;
        // Only the first sample delivered after the flag was set is marked; every later one gets
        // false.
        sample.discontinuity = std::exchange(*discontinuity, false);
        if (FlowStatus status = pin->Deliver(sample); status != FlowStatus::Ok)
            return status;
    }
    outputs.clear();
    return FlowStatus::Ok;
}

} // namespace vidlume
