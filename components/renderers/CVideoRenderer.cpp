/*
 * Presents decoded pictures. Prepare converts each one with swscale into an RGB32 QImage with
 * square pixels and keeps it in m_prepared. The swscale context is reused from frame to frame and
 * freed in OnStop. Present copies the picture into m_current under m_imageLock, for
 * GetCurrentImage, and then calls the owner's sink under m_sinkLock.
 */
#include "CVideoRenderer.h"

#include "components/codecs/RawFrames.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace vidlume {

namespace {

    // Used as a sample's duration when the format gives no frame time.
    constexpr REFERENCE_TIME kDefaultFrameDuration = kUnitsPerSecond / 25;
    constexpr int kMaxSide = 8192; // larger pictures are no picture of ours

} // namespace

CVideoRenderer::CVideoRenderer() : CBaseRenderer(CLSID_VideoRenderer) { }

HRESULT CVideoRenderer::QueryOtherInterface(REFIID iid, void** ppv)
{
    if (iid == IVideoRenderer::kIid)
        return GetInterface<IVideoRenderer>(this, ppv);
    return CBaseRenderer::QueryOtherInterface(iid, ppv);
}

HRESULT CVideoRenderer::CheckInputType(const CMediaType& type)
{
    VideoFormat format;
    // swscale must be able to read the pixel format, or no picture could be converted.
    if (!IsRawVideo(type) || !VideoFormatFromMediaType(type, &format) || !sws_isSupportedInput(format.pixelFormat))
        return S_FALSE;
    return format.width > 0 && format.height > 0 && format.width <= kMaxSide && format.height <= kMaxSide ? S_OK : S_FALSE;
}

HRESULT CVideoRenderer::OnConnected(const CMediaType& type)
{
    return VideoFormatFromMediaType(type, &m_format) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

void CVideoRenderer::OnDisconnected()
{
    // After a disconnect GetCurrentImage answers S_FALSE until a new picture is presented.
    m_format = VideoFormat();
    std::lock_guard lock(m_imageLock);
    m_current = QImage();
    m_currentTime = kNoTime;
}

void CVideoRenderer::OnStop()
{
    m_sws.reset();
    m_prepared = QImage();
}

REFERENCE_TIME CVideoRenderer::NominalDuration(const CMediaSample&) const
{
    return m_format.avgTimePerFrame > 0 ? m_format.avgTimePerFrame : kDefaultFrameDuration;
}

FlowStatus CVideoRenderer::Prepare(const CMediaSample& sample, bool* skip)
{
    AVFramePtr frame = VideoFrameFromSample(sample, m_format);
    if (!frame || frame->width <= 0 || frame->height <= 0) {
        *skip = true; // a damaged picture is left out; the next one shows
        return FlowStatus::Ok;
    }
    // Square pixels, so the owner only has to keep the picture's shape.
    AVRational aspect = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : m_format.sampleAspect;
    int width = frame->width;
    if (aspect.num > 0 && aspect.den > 0)
        width = int(std::lround(double(frame->width) * aspect.num / aspect.den));
    width = std::clamp(width, 1, kMaxSide);
    const int height = frame->height;
    const auto source = AVPixelFormat(frame->format);
    // The context is handed over and a usable one comes back: the same one when nothing changed, a
    // replacement otherwise.
    SwsContext* sws = sws_getCachedContext(m_sws.release(), frame->width, frame->height, source, width, height,
        AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    m_sws.reset(sws);
    QImage image(width, height, QImage::Format_RGB32);
    if (!sws || image.isNull()) {
        ReportError(E_OUTOFMEMORY);
        return FlowStatus::Error;
    }
    uint8_t* planes[4] = { image.bits(), nullptr, nullptr, nullptr };
    int strides[4] = { int(image.bytesPerLine()), 0, 0, 0 };
    // sws_scale returns the rows written. Zero or less drops the picture without failing the
    // stream.
    if (sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0) {
        *skip = true;
        return FlowStatus::Ok;
    }
    m_prepared = std::move(image);
    return FlowStatus::Ok;
}

FlowStatus CVideoRenderer::Present(const CMediaSample& sample)
{
    {
        std::lock_guard lock(m_imageLock);
        // QImage shares its data, so this assignment does not copy pixels.
        m_current = m_prepared;
        m_currentTime = sample.start;
    }
    std::lock_guard lock(m_sinkLock);
    if (m_sink)
        m_sink(m_prepared, sample.start);
    return FlowStatus::Ok;
}

HRESULT CVideoRenderer::SetFrameSink(std::function<void(const QImage&, REFERENCE_TIME)> sink)
{
    std::lock_guard lock(m_sinkLock);
    m_sink = std::move(sink);
    return S_OK;
}

HRESULT CVideoRenderer::GetCurrentImage(QImage* frame, REFERENCE_TIME* time)
{
    if (!frame)
        return E_POINTER;
    std::lock_guard lock(m_imageLock);
    *frame = m_current.copy();
    if (time)
        *time = m_currentTime;
    // S_FALSE when no picture has been presented since the connection.
    return frame->isNull() ? S_FALSE : S_OK;
}

} // namespace vidlume
