/*
 * Produces the video frames of a timeline group from still pictures read with Qt. Each picture is
 * scaled by its stretch mode, centred on black and held over its interval, and times with no
 * picture show black. Stream walks frame by frame at the group's rate and decodes a picture only
 * when the frame's picture changes. Every frame of that interval gets a clone of the same buffer.
 * While one picture is shown, the next is decoded on another thread. Output is BGRA, or I420
 * through CSwsPictureScaler when the pin's type is I420.
 */
#include "CQtPictureTrackSource.h"

#include "CTimelineGroupPin.h"
#include "components/codecs/CSwsPictureScaler.h"
#include "components/ffmpeg/CodecMediaTypes.h"

#include <QFile>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <system_error>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace vidlume {

namespace {

    // Opaque black as a 0xAARRGGBB pixel, the layout of Qt's RGB32 and premultiplied ARGB32
    // formats.
    constexpr uint32_t kOpaqueBlack = 0xFF000000u;

    // Opens the file by its bytes, as the file system names it.
    HRESULT OpenPicture(const std::string& path, QFile* file, std::string* detail)
    {
        // The path's bytes go straight to open(2). O_CLOEXEC keeps the descriptor out of child
        // processes, and errno is saved before other calls can change it.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            *detail = path + ": " + std::strerror(error);
            return HResultFromErrno(error);
        }
        // On success QFile owns the descriptor and closes it; on failure it is closed here.
        if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            *detail = path + ": " + file->errorString().toStdString();
            return E_FAIL;
        }
        return S_OK;
    }

    std::string ReaderError(const std::string& path, const QImageReader& reader)
    {
        return path + ": " + reader.errorString().toStdString();
    }

    HRESULT ReaderResult(const QImageReader& reader)
    {
        // Reader errors not listed here are reported as an invalid file format.
        switch (reader.error()) {
        case QImageReader::UnsupportedFormatError: return VFW_E_UNKNOWN_FILE_TYPE;
        case QImageReader::FileNotFoundError: return HResultFromWin32(ERROR_FILE_NOT_FOUND);
        case QImageReader::DeviceError: return kErrorDevice;
        default: return VFW_E_INVALID_FILE_FORMAT;
        }
    }

    std::vector<CMediaType> OutputTypes(int width, int height, AVRational rate)
    {
        // Two types are offered with the same size, square pixels and frame duration: BGRA first,
        // then YUV420P.
        VideoFormat format { AV_PIX_FMT_BGRA, width, height, { 1, 1 }, FrameDurationFromRate(rate) };
        const CMediaType rgb = MediaTypeFromVideoFormat(format);
        format.pixelFormat = AV_PIX_FMT_YUV420P;
        return { rgb, MediaTypeFromVideoFormat(format) };
    }

    AVFramePtr BlackFrame(int width, int height)
    {
        AVFramePtr frame(av_frame_alloc());
        if (!frame)
            return nullptr;
        frame->format = AV_PIX_FMT_BGRA;
        frame->width = width;
        frame->height = height;
        frame->sample_aspect_ratio = { 1, 1 };
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return nullptr;
        // Filled row by row because linesize can exceed width × 4.
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(frame->data[0] + ptrdiff_t(y) * frame->linesize[0]);
            std::fill(row, row + width, kOpaqueBlack);
        }
        return frame;
    }

} // namespace

CQtPictureTrackSource::CQtPictureTrackSource(int width, int height, AVRational frameRate, std::vector<Picture> pictures, REFERENCE_TIME length)
    : CTimelineGroupSource(CLSID_PictureTrackSource, "Video", OutputTypes(width, height, frameRate), length), m_width(width), m_height(height), m_rate(frameRate),
      m_pictures(std::move(pictures))
{
}

CQtPictureTrackSource::~CQtPictureTrackSource()
{
    JoinThread();
}

// Checks only that the file opens and its format is recognised, without decoding it.
HRESULT CQtPictureTrackSource::CheckPicture(const std::string& path, std::string* detail)
{
    QFile file;
    if (HRESULT hr = OpenPicture(path, &file, detail); FAILED(hr))
        return hr;
    QImageReader reader(&file);
    if (!reader.canRead()) {
        *detail = ReaderError(path, reader);
        return VFW_E_UNKNOWN_FILE_TYPE;
    }
    return S_OK;
}

HRESULT CQtPictureTrackSource::RenderPicture(const std::string& path, int stretchMode, int width, int height, AVFramePtr* frame, std::string* detail)
{
    QFile file;
    if (HRESULT hr = OpenPicture(path, &file, detail); FAILED(hr))
        return hr;
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    // The scaled size is the stored picture's, before the orientation turns it: a picture
    // turned a quarter fits the frame with its sides swapped. Readers that can (JPEG) then
    // decode at a reduced scale.
    const QSize stored = reader.size();
    // Only the quarter-turn bit swaps the sides; a half turn keeps them.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize frameSize(width, height);
    // Stretch fills the frame out of shape, crop covers it with the excess cut off by centring,
    // and any other mode fits inside it.
    const Qt::AspectRatioMode aspect = stretchMode == RESIZEF_STRETCH ? Qt::IgnoreAspectRatio
        : stretchMode == RESIZEF_CROP                                 ? Qt::KeepAspectRatioByExpanding
                                                                      : Qt::KeepAspectRatio;
    QSize fitted;
    if (stored.isValid() && !stored.isEmpty()) {
        // For example, a stored 4000×3000 picture that is turned, in a 1920×1080 frame keeping
        // aspect: 3000×4000 scales to 810×1080, and the reader is asked for 1080×810.
        fitted = (turned ? stored.transposed() : stored).scaled(frameSize, aspect);
        // A very thin picture can scale to 0 on one side, so at least 1 pixel is kept.
        if (fitted.isEmpty())
            fitted = fitted.expandedTo(QSize(1, 1));
        reader.setScaledSize(turned ? fitted.transposed() : fitted);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        *detail = ReaderError(path, reader);
        return ReaderResult(reader);
    }
    // A reader that ignored the scaled size, or gave no size before reading, is scaled here.
    if (image.size() != fitted) {
        fitted = image.size().scaled(frameSize, aspect).expandedTo(QSize(1, 1));
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.hasAlphaChannel()) {
        // Transparent parts show the black of the frame: premultiplied colour is the colour over black.
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] |= kOpaqueBlack;
        }
        // The pixels are already opaque in the same layout, so only the format's label changes.
        image.reinterpretAsFormat(QImage::Format_RGB32);
    } else if (image.format() != QImage::Format_RGB32) {
        image.convertTo(QImage::Format_RGB32);
    }
    // A conversion that fails leaves a null image.
    if (image.isNull())
        return E_OUTOFMEMORY;

    AVFramePtr out = BlackFrame(width, height);
    if (!out)
        return E_OUTOFMEMORY;
    // Centred: black borders around a picture that is smaller, the middle of one that is larger.
    const int left = (width - image.width()) / 2, top = (height - image.height()) / 2;
    // A negative offset crops from the image and a positive one places it in the frame. For
    // example, an 810-wide image in 1920 gives toX 555 and columns 810; a 2000-wide image gives
    // fromX 40 and columns 1920.
    const int fromX = std::max(0, -left), toX = std::max(0, left), columns = std::min(image.width(), width);
    const int fromY = std::max(0, -top), toY = std::max(0, top), rows = std::min(image.height(), height);
    for (int y = 0; y < rows; ++y)
        std::memcpy(out->data[0] + ptrdiff_t(toY + y) * out->linesize[0] + ptrdiff_t(toX) * 4, image.constScanLine(fromY + y) + ptrdiff_t(fromX) * 4,
            size_t(columns) * 4);
    *frame = std::move(out);
    return S_OK;
}

REFERENCE_TIME CQtPictureTrackSource::FrameStart(int64_t n) const
{
    // n × 10^7 × den / num. For example, at 30000/1001, frame 30 starts at 10,010,000.
    return av_rescale(n, int64_t(10'000'000) * m_rate.den, m_rate.num);
}

int CQtPictureTrackSource::PictureAt(REFERENCE_TIME t) const
{
    // Searching from the end lets the later picture win where intervals overlap; -1 is black.
    for (size_t i = m_pictures.size(); i-- > 0;)
        if (m_pictures[i].start <= t && t < m_pictures[i].stop)
            return int(i);
    return -1;
}

int CQtPictureTrackSource::PictureAfter(int index, REFERENCE_TIME t) const
{
    // After a picture, the next one is whatever covers its stop: black, another picture or the
    // same index.
    if (index >= 0)
        return PictureAt(m_pictures[size_t(index)].stop);
    // From black: the first picture that begins later.
    REFERENCE_TIME next = INT64_MAX;
    for (const Picture& p : m_pictures)
        if (p.start > t)
            next = std::min(next, p.start);
    return next == INT64_MAX ? -1 : PictureAt(next);
}

CQtPictureTrackSource::Decoded CQtPictureTrackSource::Decode(int index, bool yuv) const
{
    Decoded d;
    if (index >= 0) {
        const Picture& p = m_pictures[size_t(index)];
        d.hr = RenderPicture(p.path, p.stretchMode, m_width, m_height, &d.frame, &d.detail);
    } else {
        d.frame = BlackFrame(m_width, m_height);
        d.hr = d.frame ? S_OK : E_OUTOFMEMORY;
    }
    // Each call builds a fresh scaler, since Decode also runs on the ahead thread. A failed
    // conversion leaves an empty frame with a failed hr.
    if (SUCCEEDED(d.hr) && yuv) {
        CSwsPictureScaler scaler({ AV_PIX_FMT_YUV420P, m_width, m_height, { 1, 1 } });
        AVFramePtr converted;
        if (const int err = scaler.Convert(*d.frame, &converted); err < 0) {
            d.hr = HResultFromAVError(err);
            d.detail = AVErrorText(err);
        }
        d.frame = std::move(converted);
    }
    return d;
}

bool CQtPictureTrackSource::Stream(REFERENCE_TIME from)
{
    // The frame on screen at the position comes first.
    int64_t n = av_rescale_rnd(from, m_rate.num, int64_t(10'000'000) * m_rate.den, AV_ROUND_DOWN);
    while (n > 0 && FrameStart(n) > from)
        --n;
    AVFramePtr shown;
    int shownIndex = -2; // none yet; -1 is the black frame
    // The next picture is decoded while the frames of this one go downstream, so the encoder
    // does not wait for it at the change. The future's destructor waits for that decoding (one
    // picture) whenever the stream ends.
    std::future<Decoded> ahead;
    int aheadIndex = -2;
    const bool yuv = Output()->CurrentMediaType().subtype == MEDIASUBTYPE_I420;
    for (;; ++n) {
        if (Stopping())
            return false;
        const REFERENCE_TIME start = FrameStart(n);
        if (start >= Length())
            return true;
        // The last frame's stop is clipped to Length.
        const REFERENCE_TIME stop = std::min(FrameStart(n + 1), Length());
        const int index = PictureAt(start);
        if (index != shownIndex) {
            shown.reset();
            Decoded d;
            // The prefetched picture is used only if it is the one needed. Otherwise the empty
            // future replaces it after waiting for its decode.
            if (ahead.valid() && aheadIndex == index) {
                d = ahead.get();
            } else {
                ahead = {};
                d = Decode(index, yuv);
            }
            if (FAILED(d.hr)) {
                ReportError(d.hr, d.detail);
                return false;
            }
            shown = std::move(d.frame);
            shownIndex = index;
            // From black, the next picture is the first that begins after this frame.
            aheadIndex = PictureAfter(index, start);
            if (aheadIndex != index) {
                try {
                    // std::async throws std::system_error when it cannot start a thread.
                    ahead = std::async(std::launch::async, &CQtPictureTrackSource::Decode, this, aheadIndex, yuv);
                } catch (const std::system_error&) {
                    ahead = {}; // decoded when its turn comes
                }
            }
        }
        // Every frame of the interval shares the picture's buffer.
        AVFrame* frame = av_frame_clone(shown.get());
        if (!frame) {
            ReportError(E_OUTOFMEMORY);
            return false;
        }
        // The timestamps are set on the clone, not on the shared picture.
        frame->pts = start;
        frame->pkt_duration = stop - start;
        CMediaSample sample = CMediaSample::FromFrame(frame);
        sample.start = start;
        sample.stop = stop;
        sample.syncPoint = true;
        // Any status other than Ok ends the run.
        if (DeliverSample(sample) != FlowStatus::Ok)
            return false;
    }
}

} // namespace vidlume
