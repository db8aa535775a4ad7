/*
 * Offers a single I420 output whose size comes from the committed width and height. The mode and
 * full-HD flags set the scaler's aspect handling, scaling quality and colour matrix. Values are
 * checked as they are set: flags take 0 or 1, sizes 0 to 8192. CommitChanges works out the sizes
 * the pending and the committed values would give and refuses a change of size while the output is
 * connected.
 */
#include "CSwsVideoResizer.h"

namespace vidlume {

namespace {
    constexpr uint32_t kMaxSize = 8192;
    bool IsFlag(const VARIANT& v) { return v.ulVal <= 1; }
    bool IsSize(const VARIANT& v) { return v.ulVal <= kMaxSize; }
} // namespace

CSwsVideoResizer::CSwsVideoResizer()
    : CSwsVideoFilter(CLSID_VideoResizer)
    , CModuleConfig({
          { PARAM_ResizeMode, VT_UI4, VARIANT::UI4(1), IsFlag },
          { PARAM_ResizeWidth, VT_UI4, VARIANT::UI4(0), IsSize },
          { PARAM_ResizeHeight, VT_UI4, VARIANT::UI4(0), IsSize },
          { PARAM_ResizeFullHd, VT_UI4, VARIANT::UI4(0), IsFlag },
      })
{
}

HRESULT CSwsVideoResizer::QueryOtherInterface(REFIID iid, void** ppv)
{
    if (iid == IModuleConfig::kIid)
        return GetInterface<IModuleConfig>(this, ppv);
    return CSwsVideoFilter::QueryOtherInterface(iid, ppv);
}

HRESULT CSwsVideoResizer::CommitChanges()
{
    std::lock_guard lock(m_stateLock);
    VideoFormat input;
    if (OutputPin()->IsConnected() && VideoFormatFromMediaType(InputPin()->CurrentMediaType(), &input)) {
        const std::vector<VARIANT> pending = m_parameters.Pending();
        // Only the resulting sizes are compared. A change of the mode or full-HD flag still
        // commits while connected, and so does a width of 0 against an explicit width equal to the
        // input's.
        const VideoFormat next = TargetFormat(input, pending[size_t(m_parameters.IndexOf(PARAM_ResizeWidth))].ulVal,
            pending[size_t(m_parameters.IndexOf(PARAM_ResizeHeight))].ulVal);
        const VideoFormat now = TargetFormat(input, m_parameters.CommittedUInt(PARAM_ResizeWidth), m_parameters.CommittedUInt(PARAM_ResizeHeight));
        if (next.width != now.width || next.height != now.height)
            return VFW_E_ALREADY_CONNECTED;
    }
    m_parameters.Commit();
    return S_OK;
}

VideoFormat CSwsVideoResizer::TargetFormat(const VideoFormat& input, uint32_t width, uint32_t height)
{
    VideoFormat f;
    f.pixelFormat = AV_PIX_FMT_YUV420P;
    // 0 takes the input's size, and the result is rounded down to even with a floor of 2: 721
    // becomes 720, and 1 becomes 2.
    f.width = std::max(2, int(width ? width : uint32_t(input.width)) & ~1);
    f.height = std::max(2, int(height ? height : uint32_t(input.height)) & ~1);
    f.sampleAspect = { 1, 1 };
    f.avgTimePerFrame = input.avgTimePerFrame;
    return f;
}

std::vector<VideoFormat> CSwsVideoResizer::OutputFormats(const VideoFormat& input)
{
    return { TargetFormat(input, m_parameters.CommittedUInt(PARAM_ResizeWidth), m_parameters.CommittedUInt(PARAM_ResizeHeight)) };
}

CSwsPictureScaler::Target CSwsVideoResizer::ScalerTarget(const VideoFormat& input, const VideoFormat& output)
{
    CSwsPictureScaler::Target target = CSwsVideoFilter::ScalerTarget(input, output);
    // Output pixels are square whatever the source's aspect ratio.
    target.sampleAspect = { 1, 1 };
    target.keepAspect = m_parameters.CommittedUInt(PARAM_ResizeMode) != 0;
    target.highQuality = target.bt709 = m_parameters.CommittedUInt(PARAM_ResizeFullHd) != 0;
    return target;
}

} // namespace vidlume
