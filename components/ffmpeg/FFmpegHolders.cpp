/*
 * Translates FFmpeg error codes into HRESULTs and text, and reports them on a filter.
 */
#include "FFmpegHolders.h"

#include "platform/graph/CBaseFilter.h"

#include <cerrno>

namespace vidlume {

namespace {
    // Negated errno values above -4096 go through HResultFromErrno. The named cases are matched
    // first, so AVERROR(ETIMEDOUT) gets VFW_E_TIMEOUT rather than the errno mapping.
    constexpr int kLargestErrno = 4096;
} // namespace

HRESULT HResultFromAVError(int error)
{
    // Non-negative results, such as byte counts, are success.
    if (error >= 0)
        return S_OK;
    switch (error) {
    case AVERROR_HTTP_NOT_FOUND: return HResultFromWin32(ERROR_FILE_NOT_FOUND);
    case AVERROR_HTTP_UNAUTHORIZED:
    case AVERROR_HTTP_FORBIDDEN: return E_ACCESSDENIED;
    case AVERROR(ETIMEDOUT): return VFW_E_TIMEOUT;
    case AVERROR_INVALIDDATA: return VFW_E_INVALID_FILE_FORMAT;
    case AVERROR_DECODER_NOT_FOUND:
    case AVERROR_DEMUXER_NOT_FOUND: return VFW_E_UNKNOWN_FILE_TYPE;
    case AVERROR_EXIT: return E_ABORT;
    default: break;
    }
    // FFmpeg's own codes are tags far below the negated errno values it passes on from the system.
    if (error > -kLargestErrno)
        return HResultFromErrno(AVUNERROR(error));
    return E_FAIL;
}

std::string AVErrorText(int error)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] {};
    av_strerror(error, buf, sizeof buf);
    return buf;
}

void ReportAVError(CBaseFilter& filter, int error)
{
    filter.ReportError(HResultFromAVError(error), AVErrorText(error));
}

} // namespace vidlume
