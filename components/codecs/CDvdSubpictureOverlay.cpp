/*
 * Decodes DVD subpicture packets with libavcodec into bitmaps of per-pixel Y, U, V and alpha, and
 * keeps them with their display times. Receive adds subpictures and cuts the earlier ones short.
 * Draw drops the ended ones and blends the rest onto each 4:2:0 picture, relying on pictures
 * arriving in time order. Open, Close and Flush empty the list, and every method holds m_lock, so
 * packets and pictures may come from different threads.
 */
#include "CDvdSubpictureOverlay.h"

#include "components/codecs/CodecOpening.h"

#include <algorithm>

namespace vidlume {

namespace {
    constexpr REFERENCE_TIME kUnitsPerMs = 10'000;
    constexpr size_t kMaxShown = 64; // subpictures waiting for their time; a stream never needs more

    // Frees the decoded subtitle's rectangles on every return from Receive.
    struct SubtitleHolder {
        AVSubtitle sub {};
        ~SubtitleHolder() { avsubtitle_free(&sub); }
    };

    // BT.601 limited range, as DVD video is.
    void RgbToYuv(int r, int g, int b, uint8_t* y, uint8_t* u, uint8_t* v)
    {
        *y = uint8_t(std::clamp((66 * r + 129 * g + 25 * b + 128) / 256 + 16, 16, 235));
        *u = uint8_t(std::clamp((-38 * r - 74 * g + 112 * b + 128) / 256 + 128, 16, 240));
        *v = uint8_t(std::clamp((112 * r - 94 * g - 18 * b + 128) / 256 + 128, 16, 240));
    }

    // A rounded blend: alpha 255 gives over and 0 gives under. With under 16, over 235 and alpha
    // 128 it gives (2032 + 30080 + 127) / 255 = 126.
    uint8_t Mix(uint8_t under, uint8_t over, uint8_t alpha) { return uint8_t((under * (255 - alpha) + over * alpha + 127) / 255); }
} // namespace

CDvdSubpictureOverlay::~CDvdSubpictureOverlay() = default;

bool CDvdSubpictureOverlay::Accepts(const CMediaType& type)
{
    return type.majortype == MEDIATYPE_Subtitle && type.subtype == MEDIASUBTYPE_DVD_SUBPICTURE;
}

HRESULT CDvdSubpictureOverlay::Open(const CMediaType& type)
{
    std::lock_guard lock(m_lock);
    // The list empties even when the type is refused.
    m_shown.clear();
    if (!Accepts(type))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return OpenDecoder(type, false, &m_codec);
}

void CDvdSubpictureOverlay::Close()
{
    std::lock_guard lock(m_lock);
    m_codec.reset();
    m_shown.clear();
}

void CDvdSubpictureOverlay::Flush()
{
    std::lock_guard lock(m_lock);
    // Drops the decoder's state and every pending subpicture, so nothing from before a seek is
    // drawn.
    if (m_codec)
        avcodec_flush_buffers(m_codec.get());
    m_shown.clear();
}

void CDvdSubpictureOverlay::Receive(const AVPacket& packet, REFERENCE_TIME start)
{
    std::lock_guard lock(m_lock);
    // A packet without a time cannot be placed, so it is dropped undecoded.
    if (!m_codec || start == kNoTime)
        return;
    SubtitleHolder holder;
    int got = 0;
    AVPacket* input = const_cast<AVPacket*>(&packet); // not changed by the decoder
    if (avcodec_decode_subtitle2(m_codec.get(), &holder.sub, &got, input) < 0 || !got)
        return;
    const AVSubtitle& sub = holder.sub;
    Shown shown;
    // Display times are milliseconds after the packet: a packet at 10 s with a start of 500 begins
    // at 100,000,000 + 5,000,000 units.
    shown.begin = start + REFERENCE_TIME(sub.start_display_time) * kUnitsPerMs;
    // Without a later, real end time, shown.end keeps its initial value until the next subpicture
    // cuts it.
    if (sub.end_display_time > sub.start_display_time && sub.end_display_time != UINT32_MAX)
        shown.end = start + REFERENCE_TIME(sub.end_display_time) * kUnitsPerMs;
    for (unsigned i = 0; i < sub.num_rects; ++i) {
        const AVSubtitleRect* rect = sub.rects[i];
        // Only non-empty bitmap rectangles that have both index data and a palette are kept.
        if (rect->type != SUBTITLE_BITMAP || rect->w <= 0 || rect->h <= 0 || !rect->data[0] || !rect->data[1])
            continue;
        const auto* palette = reinterpret_cast<const uint32_t*>(rect->data[1]);
        Bitmap b;
        b.x = rect->x;
        b.y = rect->y;
        b.width = rect->w;
        b.height = rect->h;
        const size_t n = size_t(rect->w) * size_t(rect->h);
        b.y_.resize(n), b.u.resize(n), b.v.resize(n), b.alpha.resize(n);
        for (int row = 0; row < rect->h; ++row)
            for (int col = 0; col < rect->w; ++col) {
                // Source rows are linesize apart; the copy is stored tightly, width apart.
                const uint8_t index = rect->data[0][row * rect->linesize[0] + col];
                // An index past the palette becomes 0, which is fully transparent.
                const uint32_t argb = index < rect->nb_colors ? palette[index] : 0;
                const size_t at = size_t(row) * size_t(rect->w) + size_t(col);
                b.alpha[at] = uint8_t(argb >> 24);
                RgbToYuv(int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF), &b.y_[at], &b.u[at], &b.v[at]);
            }
        shown.bitmaps.push_back(std::move(b));
    }
    // A new subpicture replaces the one before it on the screen.
    for (Shown& s : m_shown)
        s.end = std::min(s.end, shown.begin);
    // At 64 entries the oldest is dropped.
    if (m_shown.size() >= kMaxShown)
        m_shown.erase(m_shown.begin());
    m_shown.push_back(std::move(shown));
}

HRESULT CDvdSubpictureOverlay::Draw(AVFrame* picture, REFERENCE_TIME t)
{
    std::lock_guard lock(m_lock);
    if (t == kNoTime || !picture)
        return S_FALSE;
    // Pictures come in time order: what ended before this one never shows again.
    m_shown.erase(std::remove_if(m_shown.begin(), m_shown.end(), [t](const Shown& s) { return s.end <= t; }), m_shown.end());
    // Only planar 4:2:0 is drawn on; the expired entries were dropped above in any case.
    if (picture->format != AV_PIX_FMT_YUV420P && picture->format != AV_PIX_FMT_YUVJ420P)
        return S_FALSE;
    bool drawn = false;
    for (const Shown& s : m_shown) {
        if (s.begin > t || s.bitmaps.empty())
            continue;
        // Made writable before the first change, so a shared buffer is not drawn into.
        if (!drawn && av_frame_make_writable(picture) < 0)
            return E_OUTOFMEMORY;
        for (const Bitmap& b : s.bitmaps) {
            const int x0 = std::max(b.x, 0), y0 = std::max(b.y, 0);
            // Clipped to the picture: a bitmap partly off the edge draws only its visible part.
            const int x1 = std::min(b.x + b.width, picture->width), y1 = std::min(b.y + b.height, picture->height);
            for (int py = y0; py < y1; ++py) {
                uint8_t* luma = picture->data[0] + py * picture->linesize[0];
                const bool chromaRow = (py & 1) == 0;
                uint8_t* cb = picture->data[1] + (py / 2) * picture->linesize[1];
                uint8_t* cr = picture->data[2] + (py / 2) * picture->linesize[2];
                drawn = true;
                for (int px = x0; px < x1; ++px) {
                    const size_t at = size_t(py - b.y) * size_t(b.width) + size_t(px - b.x);
                    const uint8_t a = b.alpha[at];
                    if (!a)
                        continue;
                    luma[px] = Mix(luma[px], b.y_[at], a);
                    // Chroma has one sample per 2x2 luma block, written from the bitmap pixel at
                    // an even row and column. Pixel (4,6) also sets cb[2] on chroma row 3, while
                    // pixel (3,5) sets luma only.
                    if (chromaRow && (px & 1) == 0) {
                        cb[px / 2] = Mix(cb[px / 2], b.u[at], a);
                        cr[px / 2] = Mix(cr[px / 2], b.v[at], a);
                    }
                }
            }
        }
    }
    // S_OK once any visible row was visited, even if all its pixels were transparent.
    return drawn ? S_OK : S_FALSE;
}

} // namespace vidlume
