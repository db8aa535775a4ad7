/*
 * Decodes compressed video with libavcodec into the format agreed on the output, converting with
 * swscale when decoded pictures differ. Times are stamped by the committed timestamp mode, and for
 * MPEG-2 DVD subpictures from a second input pin are blended in. At connection, OfferedFormats
 * opens a throwaway decoder and predicts its pixel format, from the H.264 sequence parameter set
 * or the HEVC configuration record when the codec does not say. OnStart opens the streaming
 * decoder and scaler and reads the parameters; Transform and Drain pass through Decode,
 * DeliverFrame and FrameTime. m_first, m_last and m_count carry timing between frames and are
 * reset on a seek.
 */
#include "CLavcVideoDecoder.h"

#include "components/codecs/CodecOpening.h"
#include "components/ffmpeg/CodecLoop.h"

#include <cmath>

namespace vidlume {

namespace {

    // Reads the bits of an H.264 sequence parameter set (emulation prevention removed).
    class CBitReader {
    public:
        explicit CBitReader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) { }
        bool Failed() const { return m_failed; }
        // Reads n bits, most significant first. Past the end it sets Failed and returns 0, and
        // every later read fails the same way.
        uint32_t Bits(int n)
        {
            uint32_t v = 0;
            for (int i = 0; i < n; ++i) {
                if (m_pos >= m_bytes.size() * 8) {
                    m_failed = true;
                    return 0;
                }
                v = v << 1 | ((m_bytes[m_pos / 8] >> (7 - m_pos % 8)) & 1);
                ++m_pos;
            }
            return v;
        }
        // Unsigned Exp-Golomb code: count leading zeros, then read that many bits. Example: 00111
        // has two zeros then 11, giving 2^2 - 1 + 3 = 6. More than 31 zeros fails, keeping the
        // shift within 32 bits.
        uint32_t Golomb()
        {
            int zeros = 0;
            while (!m_failed && Bits(1) == 0)
                if (++zeros > 31) {
                    m_failed = true;
                    return 0;
                }
            return zeros ? (1u << zeros) - 1 + Bits(zeros) : 0;
        }

    private:
        std::vector<uint8_t> m_bytes;
        size_t m_pos = 0;
        bool m_failed = false;
    };

    std::vector<uint8_t> Unescape(const uint8_t* p, size_t n)
    {
        std::vector<uint8_t> out;
        out.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            // Drops a 3 that follows two zero bytes of the input: 00 00 03 01 becomes 00 00 01.
            if (i >= 2 && p[i] == 3 && p[i - 1] == 0 && p[i - 2] == 0)
                continue;
            out.push_back(p[i]);
        }
        return out;
    }

    // The first sequence parameter set (without its NAL header byte) in an AVC decoder
    // configuration record or in Annex B start-code data.
    std::vector<uint8_t> FirstH264Sps(const uint8_t* data, size_t size)
    {
        // Configuration record, version byte 1: byte 5 holds the SPS count in its low five bits,
        // and bytes 6 and 7 the big-endian length of the first SPS. That SPS begins at byte 8, and
        // its NAL header byte is skipped.
        if (size >= 8 && data[0] == 1) {
            const size_t count = data[5] & 0x1F;
            const size_t length = size_t(data[6]) << 8 | data[7];
            if (count >= 1 && length >= 2 && 8 + length <= size)
                return Unescape(data + 9, length - 1);
            return {};
        }
        // Annex B: finds a 00 00 01 start code followed by NAL type 7 and takes the bytes up to
        // the next 00 00 00 or 00 00 01, or to the end of the data.
        for (size_t i = 0; i + 3 < size; ++i) {
            if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
                continue;
            const size_t start = i + 3;
            if ((data[start] & 0x1F) != 7)
                continue;
            size_t end = start + 1;
            while (end + 2 < size && !(data[end] == 0 && data[end + 1] == 0 && (data[end + 2] == 1 || data[end + 2] == 0)))
                ++end;
            if (end + 2 >= size)
                end = size;
            return Unescape(data + start + 1, end - start - 1);
        }
        return {};
    }

    AVPixelFormat YuvFormat(int chroma, int depth)
    {
        static const struct {
            int chroma, depth;
            AVPixelFormat format;
        } table[] = {
            { 1, 8, AV_PIX_FMT_YUV420P }, { 2, 8, AV_PIX_FMT_YUV422P }, { 3, 8, AV_PIX_FMT_YUV444P },
            { 1, 9, AV_PIX_FMT_YUV420P9 }, { 2, 9, AV_PIX_FMT_YUV422P9 }, { 3, 9, AV_PIX_FMT_YUV444P9 },
            { 1, 10, AV_PIX_FMT_YUV420P10 }, { 2, 10, AV_PIX_FMT_YUV422P10 }, { 3, 10, AV_PIX_FMT_YUV444P10 },
            { 1, 12, AV_PIX_FMT_YUV420P12 }, { 2, 12, AV_PIX_FMT_YUV422P12 }, { 3, 12, AV_PIX_FMT_YUV444P12 },
            { 1, 14, AV_PIX_FMT_YUV420P14 }, { 2, 14, AV_PIX_FMT_YUV422P14 }, { 3, 14, AV_PIX_FMT_YUV444P14 },
        };
        if (chroma == 0)
            chroma = 1; // monochrome comes out as 4:2:0 with grey chroma
        for (const auto& t : table)
            if (t.chroma == chroma && t.depth == depth)
                return t.format;
        // Combinations outside the table, such as 16 bits or an unknown chroma code, fall back to
        // 8-bit 4:2:0.
        return AV_PIX_FMT_YUV420P;
    }

    AVPixelFormat H264Format(const uint8_t* data, size_t size)
    {
        CBitReader r(FirstH264Sps(data, size));
        const uint32_t profile = r.Bits(8);
        r.Bits(16); // constraint flags, level
        r.Golomb(); // sps id
        int chroma = 1, depth = 8;
        // Only the listed profiles carry chroma format and bit depth in the SPS; the others are
        // 8-bit 4:2:0. Example: chroma code 2 and depth code 2 give YUV422P10.
        switch (profile) {
        case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139: case 134: case 135:
            chroma = int(r.Golomb());
            if (chroma == 3)
                r.Bits(1); // separate colour planes
            depth = int(r.Golomb()) + 8;
            break;
        default:
            break;
        }
        // An empty or truncated SPS makes a read fail, and then 8-bit 4:2:0 is assumed.
        return r.Failed() ? AV_PIX_FMT_YUV420P : YuvFormat(chroma, depth);
    }

    // An HEVC decoder configuration record names chroma format and bit depth outright.
    AVPixelFormat HevcFormat(const uint8_t* data, size_t size)
    {
        if (size < 23 || data[0] != 1)
            return AV_PIX_FMT_YUV420P;
        // The low two bits of byte 16 give the chroma format, and the low three bits of byte 17
        // the depth minus 8.
        return YuvFormat(data[16] & 3, (data[17] & 7) + 8);
    }

    // What the opened codec will most likely decode to, before it has seen a picture.
    AVPixelFormat PredictPixelFormat(const AVCodecContext& codec)
    {
        AVPixelFormat format = codec.pix_fmt; // known up front for raw formats
        if (format == AV_PIX_FMT_NONE) {
            const uint8_t* extra = codec.extradata;
            // Without extradata the size is 0, so H.264 and HEVC fall back to 8-bit 4:2:0.
            const size_t extraSize = extra && codec.extradata_size > 0 ? size_t(codec.extradata_size) : 0;
            switch (codec.codec_id) {
            case AV_CODEC_ID_H264: format = H264Format(extra, extraSize); break;
            case AV_CODEC_ID_HEVC: format = HevcFormat(extra, extraSize); break;
            case AV_CODEC_ID_MJPEG: format = AV_PIX_FMT_YUVJ420P; break;
            default: format = AV_PIX_FMT_YUV420P; break;
            }
        }
        // A prediction swscale cannot write to is replaced by 8-bit 4:2:0.
        return sws_isSupportedOutput(format) ? format : AV_PIX_FMT_YUV420P;
    }

} // namespace

// Takes DVD subpicture packets for the overlay; they are drawn into the pictures that leave "Out".
class CLavcVideoDecoder::CSubpictureInput final : public CBaseInputPin {
public:
    explicit CSubpictureInput(CLavcVideoDecoder* filter) : CBaseInputPin(filter, "SubPicture In"), m_owner(filter) { }

protected:
    HRESULT CheckMediaType(const CMediaType& type) override
    {
        return CDvdSubpictureOverlay::Accepts(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    FlowStatus OnReceive(const CMediaSample& sample) override
    {
        // Samples without a packet are ignored, and Ok is returned in every case, so subpictures
        // never stop the video.
        if (const AVPacket* packet = sample.Packet())
            m_owner->m_overlay.Receive(*packet, sample.start);
        return FlowStatus::Ok;
    }
    void OnFlush() override { m_owner->m_overlay.Flush(); }

private:
    CLavcVideoDecoder* m_owner;
};

// The mode validator accepts values up to kFillIn, the default; a frame rate of 0, the default,
// forces none.
CLavcVideoDecoder::CLavcVideoDecoder(Kind kind)
    : CRawOutputFilter(ClassOf(kind))
    , CModuleConfig({
          { PARAM_DecoderTimestampMode, VT_UI4, VARIANT::UI4(kFillIn), [](const VARIANT& v) { return v.ulVal <= kFillIn; } },
          { PARAM_DecoderFrameRate, VT_R8, VARIANT::R8(0), [](const VARIANT& v) { return std::isfinite(v.dblVal) && v.dblVal >= 0 && v.dblVal <= 1000; } },
      })
    , m_kind(kind)
{
    // Only the MPEG-2 decoder gets the subpicture pin. AddPin takes the unique_ptr; the raw
    // pointer serves only to reach the pin later.
    if (kind == Kind::Mpeg2)
        m_subpictureInput = static_cast<CSubpictureInput*>(AddPin(std::make_unique<CSubpictureInput>(this)));
}

CLavcVideoDecoder::~CLavcVideoDecoder() = default;

CLSID CLavcVideoDecoder::ClassOf(Kind kind)
{
    switch (kind) {
    case Kind::H264: return CLSID_H264Decoder;
    case Kind::Mpeg4: return CLSID_MPEG4Decoder;
    case Kind::Mpeg2: return CLSID_MPEG2Decoder;
    case Kind::Generic: break;
    }
    return CLSID_GenericVideoDecoder;
}

bool CLavcVideoDecoder::Decodes(Kind kind, AVCodecID codec)
{
    switch (kind) {
    case Kind::H264: return codec == AV_CODEC_ID_H264;
    case Kind::Mpeg4: return codec == AV_CODEC_ID_MPEG4;
    case Kind::Mpeg2: return codec == AV_CODEC_ID_MPEG1VIDEO || codec == AV_CODEC_ID_MPEG2VIDEO;
    case Kind::Generic: break;
    }
    return codec != AV_CODEC_ID_NONE && avcodec_get_type(codec) == AVMEDIA_TYPE_VIDEO && avcodec_find_decoder(codec);
}

HRESULT CLavcVideoDecoder::QueryOtherInterface(REFIID iid, void** ppv)
{
    if (iid == IModuleConfig::kIid)
        return GetInterface<IModuleConfig>(this, ppv);
    return CTransformFilter::QueryOtherInterface(iid, ppv);
}

std::vector<VideoFormat> CLavcVideoDecoder::OfferedFormats(const CMediaType& input)
{
    // Cached per input type. An empty result is never served from the cache, so a type that failed
    // is opened again on the next call.
    if (!m_offered.empty() && m_offeredFor == input)
        return m_offered;
    m_offered.clear();
    m_offeredFor = input;
    AVCodecContextPtr codec;
    if (FAILED(OpenDecoder(input, false, &codec)))
        return {};
    // A size must come from the type or its extradata before any format is offered.
    if (codec->width <= 0 || codec->height <= 0)
        return {};
    VideoFormat format;
    format.width = codec->width;
    format.height = codec->height;
    format.sampleAspect = codec->sample_aspect_ratio;
    format.avgTimePerFrame = input.AvgTimePerFrame();
    format.pixelFormat = PredictPixelFormat(*codec);
    m_offered.push_back(format);
    // The predicted format is offered first; 8-bit 4:2:0 follows as a second choice when the
    // prediction is something else.
    if (format.pixelFormat != AV_PIX_FMT_YUV420P) {
        format.pixelFormat = AV_PIX_FMT_YUV420P;
        m_offered.push_back(format);
    }
    return m_offered;
}

HRESULT CLavcVideoDecoder::CheckInputType(const CMediaType& type)
{
    if (type.majortype != MEDIATYPE_Video || IsRawVideo(type) || !Decodes(m_kind, CodecIdFromMediaType(type)))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return OfferedFormats(type).empty() ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
}

HRESULT CLavcVideoDecoder::OnStart()
{
    if (!InputPin()->IsConnected())
        return S_OK;
    const CMediaType& input = InputPin()->CurrentMediaType();
    HRESULT hr = OpenDecoder(input, true, &m_codec);
    if (FAILED(hr))
        return hr;
    VideoFormat agreed;
    if (FAILED(hr = AgreedOutput(&agreed)))
        return hr;
    CSwsPictureScaler::Target target;
    target.format = agreed.pixelFormat;
    target.width = agreed.width;
    target.height = agreed.height;
    target.sampleAspect = agreed.sampleAspect;
    m_scaler = std::make_unique<CSwsPictureScaler>(target);
    m_frame.reset(av_frame_alloc());
    if (!m_frame)
        return E_OUTOFMEMORY;

    m_mode = m_parameters.CommittedUInt(PARAM_DecoderTimestampMode);
    const double rate = m_parameters.CommittedDouble(PARAM_DecoderFrameRate);
    const REFERENCE_TIME avg = input.AvgTimePerFrame();
    // A committed rate overrides the type's: 29.97 gives av_d2q's 2997/100 and a duration of
    // 333667 units. Otherwise the type's frame duration is used. With neither, rate and duration
    // are 0, so constant-rate stamping is off and fill-in steps by packet durations.
    if (rate > 0) {
        m_frameRate = av_d2q(rate, 1'000'000);
        m_frameDuration = std::llround(double(kUnitsPerSecond) / rate);
    } else if (avg > 0) {
        av_reduce(&m_frameRate.num, &m_frameRate.den, kUnitsPerSecond, avg, INT32_MAX);
        m_frameDuration = avg;
    } else {
        m_frameRate = { 0, 1 };
        m_frameDuration = 0;
    }
    m_first = m_last = kNoTime;
    m_count = 0;
    m_discontinuity = true;
    m_drained = false;
    // Subpictures that cannot be decoded leave the pictures as they are.
    if (m_subpictureInput && m_subpictureInput->IsConnected())
        m_overlay.Open(m_subpictureInput->CurrentMediaType());
    return S_OK;
}

void CLavcVideoDecoder::OnStop()
{
    m_overlay.Close();
    m_codec.reset();
    m_scaler.reset();
    m_frame.reset();
}

// In constant-rate mode, times come from the first frame's time plus count / rate, ignoring later
// decoder times. At 25/1 with the first at 1000000, the frame counted 2 gets 1800000 and a
// duration of 400000. Fill-in mode replaces a missing or non-increasing time with the previous one
// plus a step, when a step is known. kAsDecoded keeps the decoder's time.
REFERENCE_TIME CLavcVideoDecoder::FrameTime(const AVFrame& frame, REFERENCE_TIME* duration)
{
    REFERENCE_TIME t = frame.best_effort_timestamp;
    const REFERENCE_TIME step = m_frameDuration > 0 ? m_frameDuration : frame.pkt_duration;
    *duration = frame.pkt_duration > 0 ? frame.pkt_duration : m_frameDuration;
    if (m_mode == kConstantRate && m_frameRate.num > 0) {
        if (m_first == kNoTime)
            m_first = t != kNoTime ? t : 0;
        t = m_first + av_rescale_q(m_count, av_inv_q(m_frameRate), kReferenceTimeBase);
        *duration = m_first + av_rescale_q(m_count + 1, av_inv_q(m_frameRate), kReferenceTimeBase) - t;
    } else if (m_mode != kAsDecoded && step > 0 && (t == kNoTime || (m_last != kNoTime && t <= m_last))) {
        t = m_last == kNoTime ? 0 : m_last + step;
    }
    // m_last moves only with a known time, while m_count counts every frame.
    if (t != kNoTime)
        m_last = t;
    ++m_count;
    return t;
}

FlowStatus CLavcVideoDecoder::DeliverFrame(AVFrame* frame)
{
    REFERENCE_TIME duration = 0;
    const REFERENCE_TIME start = FrameTime(*frame, &duration);
    AVFramePtr out;
    // A picture already in the target format is cloned, which references its buffers; Draw makes
    // them its own before writing.
    if (m_scaler->Matches(*frame)) {
        out.reset(av_frame_clone(frame));
    } else if (int ret = m_scaler->Convert(*frame, &out); ret < 0) {
        if (ret == AVERROR(ENOMEM)) {
            ReportError(E_OUTOFMEMORY);
            return FlowStatus::Error;
        }
        return FlowStatus::Ok; // a picture swscale cannot take is skipped like a damaged one
    }
    if (!out) {
        ReportError(E_OUTOFMEMORY);
        return FlowStatus::Error;
    }
    // S_OK and S_FALSE both go on; only a picture that could not be copied stops the stream.
    if (m_overlay.Draw(out.get(), start) == E_OUTOFMEMORY) {
        ReportError(E_OUTOFMEMORY);
        return FlowStatus::Error;
    }
    out->pts = start;
    out->pkt_duration = duration;
    // The connection's aspect ratio is the one downstream agreed to (a container's overrides
    // what the stream itself says).
    if (m_scaler->GetTarget().sampleAspect.num > 0)
        out->sample_aspect_ratio = m_scaler->GetTarget().sampleAspect;
    CMediaSample sample = CMediaSample::FromFrame(out.release());
    sample.start = start;
    // A stop is given only when both start and duration are known.
    sample.stop = start != kNoTime && duration > 0 ? start + duration : kNoTime;
    sample.syncPoint = true;
    sample.discontinuity = std::exchange(m_discontinuity, false);
    return Deliver(sample);
}

FlowStatus CLavcVideoDecoder::Decode(const AVPacket* packet)
{
    FlowStatus status = FlowStatus::Ok;
    // The callback returning false ends the loop over decoded frames as soon as delivery fails.
    const int ret = DecodePacket(m_codec.get(), packet, m_frame.get(), [&](AVFrame* frame) {
        status = DeliverFrame(frame);
        return status == FlowStatus::Ok;
    });
    if (ret < 0) {
        ReportAVError(*this, ret);
        return FlowStatus::Error;
    }
    return status;
}

// The overlay is not touched here; the subpicture pin's own flush clears it.
void CLavcVideoDecoder::OnFlush()
{
    // A seek: what the codec still holds belongs to the old position.
    if (m_codec)
        avcodec_flush_buffers(m_codec.get());
    m_first = m_last = kNoTime;
    m_count = 0;
    m_drained = false;
    m_discontinuity = true;
}

FlowStatus CLavcVideoDecoder::Transform(const CMediaSample& sample)
{
    const AVPacket* packet = sample.Packet();
    if (!packet || !m_codec) {
        ReportError(packet ? VFW_E_WRONG_STATE : VFW_E_TYPE_NOT_ACCEPTED);
        return FlowStatus::Error;
    }
    // m_count > 0 means frames have come out since the start or the last seek. After Drain the
    // codec takes no packets until flushed.
    if ((sample.discontinuity && m_count > 0) || m_drained) {
        // A seek: what the codec still holds belongs to the old position.
        avcodec_flush_buffers(m_codec.get());
        m_first = m_last = kNoTime;
        m_count = 0;
        m_drained = false;
        m_discontinuity = true;
    }
    if (packet->size <= 0)
        return FlowStatus::Ok; // an empty packet would start draining the codec
    AVPacketPtr copy(av_packet_alloc());
    if (!copy || av_packet_ref(copy.get(), packet) < 0) {
        ReportError(E_OUTOFMEMORY);
        return FlowStatus::Error;
    }
    // Packets without a pts take the sample's start.
    if (copy->pts == AV_NOPTS_VALUE && sample.start != kNoTime)
        copy->pts = sample.start;
    return Decode(copy.get());
}

FlowStatus CLavcVideoDecoder::Drain()
{
    if (!m_codec || m_drained)
        return FlowStatus::Ok;
    // Set first, so the end of the stream drains the codec once; Transform flushes it before
    // taking new packets.
    m_drained = true;
    return Decode(nullptr);
}

} // namespace vidlume
