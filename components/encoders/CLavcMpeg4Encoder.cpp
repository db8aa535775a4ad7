/*
 * Wraps libavcodec's MPEG-4 Part 2 encoder as a transform filter, with profile and level chosen
 * from the committed settings and the picture. GetOutputType and OnStart build the encoder through
 * OpenEncoder: GetOutputType to describe the output, with the result cached, and OnStart to keep
 * it for streaming. Transform makes frame times strictly increasing, maps them onto the codec's
 * coarser clock and records the exact times in m_times. DeliverPacket then restores those times on
 * each packet and trims m_times as decoding times advance. Drain sends a null frame so delayed
 * packets come out before the end of the stream.
 */
#include "CLavcMpeg4Encoder.h"

#include "components/ffmpeg/CodecLoop.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <utility>

namespace vidlume {

namespace {

    // MPEG-4 Visual levels (ISO/IEC 14496-2 Annex N): picture size and macroblock rate limits,
    // maximum bit rate and VBV buffer (units of 16384 bits).
    struct Mpeg4Level {
        // Each table is sorted by rising level and rising limits, so LevelFor's first match is the
        // lowest level that fits.
        int level;
        int maxMacroblocks;
        int maxMacroblockRate;
        int maxKbitPerSecond;
        // In units of 16384 bits: level 4 of the Simple table holds 80 * 16384 = 1310720 bits.
        int vbvUnits;
    };
    constexpr Mpeg4Level kSimpleLevels[] = {
        { 1, 99, 1485, 64, 10 },
        { 2, 396, 5940, 128, 40 },
        { 3, 396, 11880, 384, 40 },
        { 4, 1200, 36000, 4000, 80 }, // 4a
        { 5, 1620, 40500, 8000, 112 },
        { 6, 3600, 108000, 12000, 248 },
    };
    constexpr Mpeg4Level kAdvancedSimpleLevels[] = {
        { 1, 99, 2970, 128, 10 },
        { 2, 396, 5940, 384, 40 },
        { 3, 396, 11880, 768, 40 },
        { 4, 792, 23760, 3000, 80 },
        { 5, 1620, 48600, 8000, 112 },
    };

    // These are the three device values. -1 and every other value impose no device limits.
    bool IsDevice(int32_t device) { return device == 15 || device == 0 || device == 2; }

    // The lowest level that admits the stream, or null when none does.
    template <size_t N>
    const Mpeg4Level* LevelFor(const Mpeg4Level (&levels)[N], int64_t macroblocks, double framesPerSecond, int64_t bitRate)
    {
        // Example: 640x480 is 40 * 30 = 1200 macroblocks, and at 25 fps that is 30000 per second;
        // at 1 Mbit/s it first fits Simple level 4 and Advanced Simple level 5. A frame rate of 0
        // or less skips the rate test.
        for (const Mpeg4Level& l : levels)
            if (macroblocks <= l.maxMacroblocks && (framesPerSecond <= 0 || macroblocks * framesPerSecond <= l.maxMacroblockRate)
                && bitRate <= int64_t(l.maxKbitPerSecond) * 1000)
                return &l;
        return nullptr;
    }

} // namespace

CLavcMpeg4Encoder::CLavcMpeg4Encoder()
    : CTransformFilter(CLSID_MPEG4Encoder)
    , CModuleConfig({
          CModuleParameters::Definition::Int(PARAM_EncoderDeviceOption, -1, INT32_MIN, INT32_MAX),
          CModuleParameters::Definition::Int(PARAM_Mpeg4Stream, 0, 0, 1),
          CModuleParameters::Definition::Int(PARAM_RateControl, 0, 0, 0),
          CModuleParameters::Definition::Int(PARAM_BitRate, 1'000'000, 1000, INT32_MAX),
      }, S_FALSE)
{
}

CLavcMpeg4Encoder::~CLavcMpeg4Encoder() = default;

HRESULT CLavcMpeg4Encoder::QueryOtherInterface(REFIID iid, void** ppv)
{
    if (iid == IModuleConfig::kIid)
        return GetInterface<IModuleConfig>(this, ppv);
    if (iid == IMediaTypeConfig::kIid)
        return GetInterface<IMediaTypeConfig>(this, ppv);
    return CTransformFilter::QueryOtherInterface(iid, ppv);
}

HRESULT CLavcMpeg4Encoder::SetMediaType(const Guid& majorType, const Guid& subtype)
{
    if (majorType != MEDIATYPE_Video)
        return E_INVALIDARG;
    // A null subtype is accepted as well as I420.
    return subtype == GUID_NULL || subtype == MEDIASUBTYPE_I420 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

CLavcMpeg4Encoder::Settings CLavcMpeg4Encoder::CommittedSettings() const
{
    return { m_parameters.CommittedInt(PARAM_EncoderDeviceOption), m_parameters.CommittedInt(PARAM_Mpeg4Stream) != 0,
        m_parameters.CommittedInt(PARAM_BitRate) };
}

HRESULT CLavcMpeg4Encoder::CheckInputType(const CMediaType& type)
{
    VideoFormat f;
    if (!VideoFormatFromMediaType(type, &f) || f.pixelFormat != AV_PIX_FMT_YUV420P)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Even sizes are required because 4:2:0 chroma has half the width and height.
    if (f.width % 2 || f.height % 2 || f.width > 8190 || f.height > 8190)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CLavcMpeg4Encoder::OpenEncoder(const VideoFormat& format, const Settings& settings, AVCodecContextPtr* encoder)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec)
        return E_FAIL;
    AVCodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c)
        return E_OUTOFMEMORY;
    c->width = format.width;
    c->height = format.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    if (format.sampleAspect.num > 0 && format.sampleAspect.den > 0)
        c->sample_aspect_ratio = format.sampleAspect;
    // Rate control counts the bits of a frame from the time base, so it is the frame duration;
    // without a known one, 25 frames per second.
    AVRational timeBase { 1, 25 };
    double framesPerSecond = 0;
    // The duration must be positive and fit in an int, since BuildOutputType also converts it to
    // an int frame rate.
    if (format.avgTimePerFrame > 0 && format.avgTimePerFrame <= INT_MAX) {
        // Example: an avgTimePerFrame of 400000 reduces to a time base of 1/25 and gives 25 frames
        // per second.
        av_reduce(&timeBase.num, &timeBase.den, format.avgTimePerFrame, kUnitsPerSecond, 65535);
        // A duration so short that it rounds to 0 within the 65535 limit gets the finest tick
        // allowed.
        if (timeBase.num <= 0)
            timeBase = { 1, 65535 };
        framesPerSecond = double(kUnitsPerSecond) / double(format.avgTimePerFrame);
    }
    c->time_base = timeBase;
    c->framerate = { timeBase.den, timeBase.num };
    c->bit_rate = settings.bitRate;
    // libavcodec's default tolerance (4 Mbit) lets a short clip end far above its rate; a
    // second's worth of bits keeps the average close from the start.
    c->bit_rate_tolerance = settings.bitRate;
    c->gop_size = 250;
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_4MV | AV_CODEC_FLAG_AC_PRED;
    c->mb_decision = FF_MB_DECISION_RD;

    const bool device = IsDevice(settings.device);
    const bool simple = device || settings.simpleProfile;
    // Partial macroblocks count as whole ones, so 1920x1080 gives 120 * 68 = 8160.
    const int64_t macroblocks = int64_t((format.width + 15) / 16) * ((format.height + 15) / 16);
    c->max_b_frames = simple ? 0 : 2;
    if (simple) {
        c->profile = FF_PROFILE_MPEG4_SIMPLE;
        const Mpeg4Level* level = LevelFor(kSimpleLevels, macroblocks, framesPerSecond, settings.bitRate);
        // When no level fits, the stream is labelled with the table's highest level.
        c->level = level ? level->level : std::end(kSimpleLevels)[-1].level;
        // VBV limits are set only for a device, and only when a level fits; a device stream at the
        // fallback level has none.
        if (device && level) {
            c->rc_max_rate = int64_t(level->maxKbitPerSecond) * 1000;
            c->rc_buffer_size = level->vbvUnits * 16384;
        }
    } else {
        c->profile = FF_PROFILE_MPEG4_ADVANCED_SIMPLE;
        const Mpeg4Level* level = LevelFor(kAdvancedSimpleLevels, macroblocks, framesPerSecond, settings.bitRate);
        c->level = level ? level->level : std::end(kAdvancedSimpleLevels)[-1].level;
    }
    const int err = avcodec_open2(c.get(), codec, nullptr);
    if (err < 0)
        return HResultFromAVError(err);
    // The global header must be present, because the output type carries it as extra data.
    if (!c->extradata || c->extradata_size <= 0)
        return E_FAIL;
    *encoder = std::move(c);
    return S_OK;
}

HRESULT CLavcMpeg4Encoder::BuildOutputType(const VideoFormat& format, const AVCodecContext* encoder, CMediaType* type)
{
    AVCodecParametersPtr p(avcodec_parameters_alloc());
    if (!p)
        return E_OUTOFMEMORY;
    const int err = avcodec_parameters_from_context(p.get(), encoder);
    if (err < 0)
        return HResultFromAVError(err);
    // The frame rate is 10000000 / avgTimePerFrame as a fraction, or 0/1 when the duration is
    // unknown.
    const AVRational rate = format.avgTimePerFrame > 0 && format.avgTimePerFrame <= INT_MAX
        ? AVRational { int(kUnitsPerSecond), int(format.avgTimePerFrame) }
        : AVRational { 0, 1 };
    return MediaTypeFromCodecParameters(p.get(), rate, type);
}

HRESULT CLavcMpeg4Encoder::GetOutputType(int index, CMediaType* type)
{
    if (index != 0)
        return S_FALSE;
    const CMediaType& input = InputPin()->CurrentMediaType();
    const Settings settings = CommittedSettings();
    // Settings compares all three fields, so a change to any of them rebuilds the cached type.
    if (!m_cachedOutput || !(m_cachedOutput->input == input) || !(m_cachedOutput->settings == settings)) {
        VideoFormat format;
        if (!VideoFormatFromMediaType(input, &format))
            return S_FALSE;
        AVCodecContextPtr encoder;
        CMediaType output;
        if (FAILED(OpenEncoder(format, settings, &encoder)) || FAILED(BuildOutputType(format, encoder.get(), &output)))
            return S_FALSE;
        m_cachedOutput = CachedOutput { input, settings, output };
    }
    *type = m_cachedOutput->output;
    return S_OK;
}

HRESULT CLavcMpeg4Encoder::OnStart()
{
    if (!InputPin()->IsConnected())
        return S_OK;
    if (!VideoFormatFromMediaType(InputPin()->CurrentMediaType(), &m_format))
        return VFW_E_TYPE_NOT_ACCEPTED;
    HRESULT hr = OpenEncoder(m_format, CommittedSettings(), &m_encoder);
    if (FAILED(hr))
        return hr;
    if (OutputPin()->IsConnected()) {
        CMediaType expected;
        hr = BuildOutputType(m_format, m_encoder.get(), &expected);
        // A type that differs from the connected one, for example after a bit rate committed
        // later, stops the start. The encoder is dropped, so Transform refuses any sample that
        // arrives.
        if (FAILED(hr) || !(expected == OutputPin()->CurrentMediaType())) {
            m_encoder.reset();
            return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
        }
    }
    m_packet.reset(av_packet_alloc());
    if (!m_packet) {
        m_encoder.reset();
        return E_OUTOFMEMORY;
    }
    m_origin = kNoTime;
    m_lastPts = kNoTime;
    m_lastCodecPts = 0;
    m_discontinuity = true;
    m_times.clear();
    return S_OK;
}

void CLavcMpeg4Encoder::OnStop()
{
    m_encoder.reset();
    m_packet.reset();
    m_times.clear();
}

FlowStatus CLavcMpeg4Encoder::Transform(const CMediaSample& sample)
{
    if (!m_encoder) {
        ReportError(E_UNEXPECTED);
        return FlowStatus::Error;
    }
    const AVFrame* frame = sample.Frame();
    if (!frame || frame->format != AV_PIX_FMT_YUV420P || frame->width != m_format.width || frame->height != m_format.height) {
        ReportError(VFW_E_TYPE_NOT_ACCEPTED);
        return FlowStatus::NotNegotiated;
    }
    REFERENCE_TIME pts = sample.start != kNoTime ? sample.start : frame->pts;
    // A frame with no time follows the previous one by one frame duration, or by at least 1 unit
    // when the duration is unknown; the first such frame takes 0.
    if (pts == kNoTime)
        pts = m_lastPts == kNoTime ? 0 : m_lastPts + std::max<REFERENCE_TIME>(1, m_format.avgTimePerFrame);
    // Times must rise strictly: a repeat of 400000 after 400000 becomes 400001.
    if (m_lastPts != kNoTime && pts <= m_lastPts)
        pts = m_lastPts + 1;
    if (m_origin == kNoTime)
        m_origin = pts;
    // The codec's clock is coarser than reference time; frames closer than its tick still get
    // their own, and keep their exact times in m_times.
    int64_t codecPts = av_rescale_q(pts - m_origin, kReferenceTimeBase, m_encoder->time_base);
    // At a time base of 1/25, 400001 maps to tick 1 like 400000 did, so it is moved to tick 2.
    // This keeps codec pts unique, which the keys of m_times depend on.
    if (m_lastPts != kNoTime && codecPts <= m_lastCodecPts)
        codecPts = m_lastCodecPts + 1;
    m_lastPts = pts;
    m_lastCodecPts = codecPts;
    const bool timed = sample.start != kNoTime && sample.stop != kNoTime && sample.stop > sample.start;
    // A duration is taken from the sample only when both ends are present and stop follows start;
    // otherwise the frame duration of the format is used.
    m_times[codecPts] = { pts, timed ? sample.stop - sample.start : m_format.avgTimePerFrame };

    AVFramePtr input(av_frame_clone(frame));
    if (!input) {
        ReportError(E_OUTOFMEMORY);
        return FlowStatus::Error;
    }
    input->pts = codecPts;
    // A picture type carried over from decoding would force the frame's coding type, so it is
    // cleared to leave the choice to the encoder.
    input->pict_type = AV_PICTURE_TYPE_NONE;
    return Encode(input.get());
}

FlowStatus CLavcMpeg4Encoder::Drain()
{
    return m_encoder ? Encode(nullptr) : FlowStatus::Ok;
}

FlowStatus CLavcMpeg4Encoder::Encode(const AVFrame* frame)
{
    FlowStatus status = FlowStatus::Ok;
    const int err = EncodeFrame(m_encoder.get(), frame, m_packet.get(), [&](AVPacket* encoded) {
        status = DeliverPacket(encoded);
        return status == FlowStatus::Ok;
    });
    if (err < 0) {
        ReportAVError(*this, err);
        return FlowStatus::Error;
    }
    return status;
}

FlowStatus CLavcMpeg4Encoder::DeliverPacket(AVPacket* encoded)
{
    auto exact = [&](int64_t codecTime) -> FrameTimes {
        if (auto it = m_times.find(codecTime); it != m_times.end())
            return it->second;
        // A codec time with no recorded frame, such as a B-frame dts before the first pts, is
        // rescaled from the origin and gets no duration. This is how a dts can come out earlier
        // than the first pts.
        return { m_origin + av_rescale_q(codecTime, m_encoder->time_base, kReferenceTimeBase), 0 };
    };
    const FrameTimes times = exact(encoded->pts);
    const REFERENCE_TIME dts = encoded->dts == AV_NOPTS_VALUE ? times.pts : exact(encoded->dts).pts;
    // Decoding times only rise: a frame's times are not asked for once the dts passed them.
    if (encoded->dts != AV_NOPTS_VALUE)
        m_times.erase(m_times.begin(), m_times.lower_bound(encoded->dts));

    AVPacket* packet = av_packet_alloc();
    if (!packet) {
        ReportError(E_OUTOFMEMORY);
        return FlowStatus::Error;
    }
    av_packet_move_ref(packet, encoded);
    packet->pts = times.pts;
    packet->dts = dts;
    packet->duration = times.duration;
    packet->time_base = kReferenceTimeBase;
    CMediaSample sample = CMediaSample::FromPacket(packet);
    sample.start = times.pts;
    // A packet whose duration is unknown gets no stop time.
    sample.stop = times.duration > 0 ? times.pts + times.duration : kNoTime;
    sample.syncPoint = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    sample.discontinuity = std::exchange(m_discontinuity, false);
    return Deliver(sample);
}

} // namespace vidlume
