/*
 * Wraps libx264 as a transform filter that turns raw I420 frames into H.264 samples. Configure
 * turns the input format and committed parameters into x264 settings, taking profile, level and
 * VBV from a device table. OpenEncoder opens x264 with those settings and pulls out the SPS, the
 * PPS and, for MP4-ready streams, the SEI, and BuildOutputType wraps those headers into the output
 * media type. GetOutputType builds that type once per input type and settings and caches it, while
 * OnStart opens the streaming encoder and checks that its type still equals the connected output.
 * Transform and Drain feed frames to x264 and pass each coded picture to DeliverPicture, which
 * finds the picture's duration by its pts.
 */
#include "CX264Encoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace vidlume {

namespace {

    // One row per supported device value: the profile x264 applies and the level the search starts
    // from.
    struct DeviceProfile {
        int32_t device;
        const char* profile;
        int levelIdc;
    };
    // The level's own MaxBR and MaxCPB (x264's level table) are the VBV of each device.
    constexpr DeviceProfile kDeviceProfiles[] = {
        { 15, "baseline", 13 }, // iPod
        { 0, "baseline", 30 },  // iPhone
        { 2, "main", 31 },      // iPad
    };

    // Linear search of the table; returns nullptr for any other value, including the default -1,
    // which Configure turns into High profile with no level.
    const DeviceProfile* FindDevice(int32_t device)
    {
        for (const DeviceProfile& d : kDeviceProfiles)
            if (d.device == device)
                return &d;
        return nullptr;
    }

    // The lowest level from the device's on that admits the picture, its macroblock rate and the
    // bit rate; the highest level when none does.
    const x264_level_t* LevelFor(int startIdc, int mbWidth, int mbHeight, double framesPerSecond, int kbitPerSecond)
    {
        // Picture size in macroblocks: 1024x768 gives 64 x 48 = 3072, and at 30 frames per second
        // that is 92160 macroblocks per second that the level's mbps must admit.
        const int64_t mbs = int64_t(mbWidth) * mbHeight;
        const x264_level_t* chosen = nullptr;
        bool reached = false;
        // x264_levels ends with a zero level_idc. Levels before startIdc are skipped, so a
        // startIdc missing from the table leaves chosen null and Configure fails.
        for (const x264_level_t* level = x264_levels; level->level_idc; ++level) {
            reached = reached || level->level_idc == startIdc;
            if (!reached)
                continue;
            // Each examined level becomes the answer, so when none fits, the last one examined
            // (the highest) is returned.
            chosen = level;
            const int64_t maxFs = level->frame_size;
            // Besides the frame size, each side squared may not exceed 8 times the level's frame
            // size; a rate of 0 (unknown) skips the macroblock-rate test.
            const bool fits = mbs <= maxFs && int64_t(mbWidth) * mbWidth <= 8 * maxFs && int64_t(mbHeight) * mbHeight <= 8 * maxFs
                && (framesPerSecond <= 0 || mbs * framesPerSecond <= level->mbps) && kbitPerSecond <= level->bitrate;
            if (fits)
                break;
        }
        return chosen;
    }

    HRESULT Configure(const VideoFormat& format, int32_t device, bool mp4Ready, int32_t bitRate, x264_param_t* p)
    {
        // Every later assignment overrides a value from the preset, so the preset must be applied
        // first.
        if (x264_param_default_preset(p, "medium", nullptr) < 0)
            return E_FAIL;
        p->i_log_level = X264_LOG_WARNING;
        p->i_csp = X264_CSP_I420;
        p->i_width = format.width;
        p->i_height = format.height;
        // Square or unknown aspect is left at x264's default, so only a valid non-square ratio
        // reaches the VUI.
        if (format.sampleAspect.num > 0 && format.sampleAspect.den > 0 && format.sampleAspect.num != format.sampleAspect.den) {
            p->vui.i_sar_width = format.sampleAspect.num;
            p->vui.i_sar_height = format.sampleAspect.den;
        }
        // Timestamps go through in reference time; the nominal rate only guides rate control.
        p->b_vfr_input = 1;
        p->i_timebase_num = 1;
        p->i_timebase_den = uint32_t(kUnitsPerSecond);
        double framesPerSecond = 0;
        // av_reduce needs the duration to fit in an int; in 100 ns units, 400000 reduces to 25/1.
        // Otherwise the rate stays 0 and the level search ignores macroblock rate.
        if (format.avgTimePerFrame > 0 && format.avgTimePerFrame <= INT_MAX) {
            int num = 0, den = 0;
            av_reduce(&num, &den, kUnitsPerSecond, format.avgTimePerFrame, INT_MAX);
            p->i_fps_num = uint32_t(num);
            p->i_fps_den = uint32_t(den);
            framesPerSecond = double(num) / den;
        }
        p->rc.i_rc_method = X264_RC_ABR;
        // Rounds bit/s to the nearest kbit/s: 1000000 gives 1000 and 1499 gives 1, and the max
        // keeps the result at least 1.
        p->rc.i_bitrate = std::max(1, (bitRate + 500) / 1000);
        p->b_annexb = mp4Ready ? 0 : 1;
        p->b_repeat_headers = mp4Ready ? 0 : 1;

        const DeviceProfile* target = FindDevice(device);
        if (!target)
            return x264_param_apply_profile(p, "high") < 0 ? E_FAIL : S_OK;

        // Dimensions are rounded up to whole macroblocks: 1080 lines give (1080 + 15) / 16 = 68
        // rows.
        const int mbWidth = (format.width + 15) / 16;
        const int mbHeight = (format.height + 15) / 16;
        const x264_level_t* level = LevelFor(target->levelIdc, mbWidth, mbHeight, framesPerSecond, p->rc.i_bitrate);
        if (!level)
            return E_FAIL;
        p->i_level_idc = level->level_idc;
        // The VBV comes from the chosen level, not the device row, so a raised level also raises
        // the ceiling.
        p->rc.i_vbv_max_bitrate = level->bitrate;
        p->rc.i_vbv_buffer_size = level->cpb;
        if (x264_param_apply_profile(p, target->profile) < 0)
            return E_FAIL;
        // x264 only warns when the frames it keeps exceed the level's decoded picture buffer;
        // a device decoder may refuse such a stream, so the references are limited here.
        const int dpbFrames = std::clamp(level->dpb / (mbWidth * mbHeight), 1, 16);
        if (dpbFrames < 4)
            p->i_bframe_pyramid = X264_B_PYRAMID_NONE;
        if (dpbFrames < 2)
            p->i_bframe = 0;
        p->i_frame_reference = std::clamp(p->i_frame_reference, 1, dpbFrames);
        return S_OK;
    }

    // The payload of an x264 NAL unit without its 4-byte length or start code.
    std::pair<const uint8_t*, size_t> NalBody(const x264_nal_t& nal)
    {
        // Callers must pass payloads longer than 4 bytes; OpenEncoder checks this for the SPS and
        // PPS.
        return { nal.p_payload + 4, size_t(nal.i_payload - 4) };
    }

    // ISO/IEC 14496-15 AVCDecoderConfigurationRecord with one SPS and one PPS.
    std::vector<uint8_t> AvcDecoderConfiguration(const x264_nal_t& sps, const x264_nal_t& pps)
    {
        auto [s, sSize] = NalBody(sps);
        auto [q, qSize] = NalBody(pps);
        // s[0] is the NAL header, so s[1], s[2] and s[3] are the SPS's profile_idc, constraint
        // flags and level_idc, which the record repeats.
        std::vector<uint8_t> c { 1, s[1], s[2], s[3], 0xFF /* 4-byte lengths */, 0xE1 /* one SPS */,
            uint8_t(sSize >> 8), uint8_t(sSize) };
        c.insert(c.end(), s, s + sSize);
        c.insert(c.end(), { 1, uint8_t(qSize >> 8), uint8_t(qSize) });
        c.insert(c.end(), q, q + qSize);
        const uint8_t profile = s[1];
        // Only these profiles carry the trailing chroma and bit-depth fields in the record.
        if (profile == 100 || profile == 110 || profile == 122 || profile == 144) {
            // 4:2:0, 8 bits, no SPS extensions.
            c.insert(c.end(), { 0xFC | 1, 0xF8, 0xF8, 0 });
        }
        return c;
    }

} // namespace

// Rate control's range 0..0 admits only average bit rate; the bit rate's lower bound of 1000 keeps
// the kbit/s value in Configure at 1 or more.
CX264Encoder::CX264Encoder()
    : CTransformFilter(CLSID_H264Encoder)
    , CModuleConfig({
          CModuleParameters::Definition::Int(PARAM_EncoderDeviceOption, -1, INT32_MIN, INT32_MAX),
          CModuleParameters::Definition::Int(PARAM_AvcStream, 1, 0, 1),
          CModuleParameters::Definition::Int(PARAM_RateControl, 0, 0, 0),
          CModuleParameters::Definition::Int(PARAM_BitRate, 1'000'000, 1000, INT32_MAX),
      }, S_FALSE)
{
}

CX264Encoder::~CX264Encoder() = default;

HRESULT CX264Encoder::QueryOtherInterface(REFIID iid, void** ppv)
{
    if (iid == IModuleConfig::kIid)
        return GetInterface<IModuleConfig>(this, ppv);
    if (iid == IMediaTypeConfig::kIid)
        return GetInterface<IMediaTypeConfig>(this, ppv);
    return CTransformFilter::QueryOtherInterface(iid, ppv);
}

HRESULT CX264Encoder::SetMediaType(const Guid& majorType, const Guid& subtype)
{
    if (majorType != MEDIATYPE_Video)
        return E_INVALIDARG;
    return subtype == GUID_NULL || subtype == MEDIASUBTYPE_I420 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Reads only committed values, so changes made before CommitChanges alter neither the output type
// nor a start.
CX264Encoder::Settings CX264Encoder::CommittedSettings() const
{
    return { m_parameters.CommittedInt(PARAM_EncoderDeviceOption), m_parameters.CommittedInt(PARAM_AvcStream) != 0,
        m_parameters.CommittedInt(PARAM_BitRate) };
}

HRESULT CX264Encoder::CheckInputType(const CMediaType& type)
{
    VideoFormat f;
    if (!VideoFormatFromMediaType(type, &f) || f.pixelFormat != AV_PIX_FMT_YUV420P)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // 4:2:0 needs whole chroma samples.
    if (f.width % 2 || f.height % 2 || f.width > 16384 || f.height > 16384)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

// On failure, *encoder is left untouched and the opened x264 instance is closed by its owning
// pointer.
HRESULT CX264Encoder::OpenEncoder(const VideoFormat& format, const Settings& settings, EncoderPtr* encoder, std::vector<uint8_t>* extraData,
    std::vector<uint8_t>* sei)
{
    x264_param_t p;
    HRESULT hr = Configure(format, settings.device, settings.mp4Ready, settings.bitRate, &p);
    if (FAILED(hr))
        return hr;
    EncoderPtr opened(x264_encoder_open(&p));
    if (!opened)
        return E_FAIL;
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(opened.get(), &nals, &count) < 0)
        return E_FAIL;
    const x264_nal_t* sps = nullptr;
    const x264_nal_t* pps = nullptr;
    // Cleared even for Annex B, so one run's SEI never reaches another.
    if (sei)
        sei->clear();
    for (int i = 0; i < count; ++i) {
        if (nals[i].i_type == NAL_SPS && !sps)
            sps = &nals[i];
        else if (nals[i].i_type == NAL_PPS && !pps)
            pps = &nals[i];
        else if (nals[i].i_type == NAL_SEI && sei && settings.mp4Ready)
            sei->insert(sei->end(), nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
    }
    // The record reads header, profile, flags and level after the 4-byte prefix (at least 8
    // bytes); a PPS needs at least one byte after its header (5).
    if (!sps || !pps || sps->i_payload < 8 || pps->i_payload < 5)
        return E_FAIL;
    if (settings.mp4Ready) {
        *extraData = AvcDecoderConfiguration(*sps, *pps);
    } else {
        // Annex B extra data is the SPS and then the PPS, start codes included, exactly as x264
        // wrote them.
        extraData->assign(sps->p_payload, sps->p_payload + sps->i_payload);
        extraData->insert(extraData->end(), pps->p_payload, pps->p_payload + pps->i_payload);
    }
    *encoder = std::move(opened);
    return S_OK;
}

HRESULT CX264Encoder::BuildOutputType(const VideoFormat& format, const Settings& settings, const std::vector<uint8_t>& extraData, CMediaType* type)
{
    AVCodecParametersPtr p(avcodec_parameters_alloc());
    if (!p)
        return E_OUTOFMEMORY;
    p->codec_type = AVMEDIA_TYPE_VIDEO;
    p->codec_id = AV_CODEC_ID_H264;
    p->width = format.width;
    p->height = format.height;
    p->sample_aspect_ratio = format.sampleAspect;
    p->bit_rate = settings.bitRate;
    // Zeroed padding follows the headers, as FFmpeg readers of extradata expect; the owning
    // pointer frees it on every return.
    p->extradata = static_cast<uint8_t*>(av_mallocz(extraData.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!p->extradata)
        return E_OUTOFMEMORY;
    std::memcpy(p->extradata, extraData.data(), extraData.size());
    p->extradata_size = int(extraData.size());
    const AVRational rate = format.avgTimePerFrame > 0 && format.avgTimePerFrame <= INT_MAX
        ? AVRational { int(kUnitsPerSecond), int(format.avgTimePerFrame) }
        : AVRational { 0, 1 };
    return MediaTypeFromCodecParameters(p.get(), rate, type);
}

HRESULT CX264Encoder::GetOutputType(int index, CMediaType* type)
{
    if (index != 0)
        return S_FALSE;
    const CMediaType& input = InputPin()->CurrentMediaType();
    const Settings settings = CommittedSettings();
    // Opening x264 just for its headers is costly, so the type is rebuilt only when the input type
    // or committed settings differ from the cache; the temporary encoder closes at the end of the
    // block.
    if (!m_cachedOutput || !(m_cachedOutput->input == input) || !(m_cachedOutput->settings == settings)) {
        VideoFormat format;
        if (!VideoFormatFromMediaType(input, &format))
            return S_FALSE;
        EncoderPtr encoder;
        std::vector<uint8_t> extra;
        CMediaType output;
        // A failure means no type is offered (S_FALSE) rather than an error.
        if (FAILED(OpenEncoder(format, settings, &encoder, &extra)) || FAILED(BuildOutputType(format, settings, extra, &output)))
            return S_FALSE;
        m_cachedOutput = CachedOutput { input, settings, output };
    }
    *type = m_cachedOutput->output;
    return S_OK;
}

HRESULT CX264Encoder::OnStart()
{
    if (!InputPin()->IsConnected())
        return S_OK;
    if (!VideoFormatFromMediaType(InputPin()->CurrentMediaType(), &m_format))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const Settings settings = CommittedSettings();
    std::vector<uint8_t> extra;
    HRESULT hr = OpenEncoder(m_format, settings, &m_encoder, &extra, &m_sei);
    if (FAILED(hr))
        return hr;
    // Settings committed since connection can change the headers or bit rate. The type built now
    // must equal the connected one; otherwise the encoder is dropped and the start fails.
    if (OutputPin()->IsConnected()) {
        CMediaType expected;
        hr = BuildOutputType(m_format, settings, extra, &expected);
        if (FAILED(hr) || !(expected == OutputPin()->CurrentMediaType())) {
            m_encoder.reset();
            return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
        }
    }
    // Reset for each run: timestamps start again and the first delivered sample is marked as a
    // discontinuity.
    m_lastPts = kNoTime;
    m_durations.clear();
    m_discontinuity = true;
    return S_OK;
}

void CX264Encoder::OnStop()
{
    // Closing x264 drops any frames still inside it, so their durations and any unsent SEI go too.
    m_encoder.reset();
    m_durations.clear();
    m_sei.clear();
}

FlowStatus CX264Encoder::Transform(const CMediaSample& sample)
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
    // The sample's start is used first, then the frame's pts, then the last pts plus one frame
    // duration (at least 1), or 0 for the first frame. With last 800000 and avgTimePerFrame
    // 400000, the next pts is 1200000.
    REFERENCE_TIME pts = sample.start != kNoTime ? sample.start : frame->pts;
    if (pts == kNoTime)
        pts = m_lastPts == kNoTime ? 0 : m_lastPts + std::max<REFERENCE_TIME>(1, m_format.avgTimePerFrame);
    // x264 needs rising timestamps; a repeated one moves by the smallest step.
    if (m_lastPts != kNoTime && pts <= m_lastPts)
        pts = m_lastPts + 1;
    m_lastPts = pts;
    const bool timed = sample.start != kNoTime && sample.stop != kNoTime && sample.stop > sample.start;
    // Keyed by the adjusted pts because x264 reorders frames and DeliverPicture looks up the
    // duration by the returned picture's pts.
    m_durations[pts] = timed ? sample.stop - sample.start : m_format.avgTimePerFrame;

    x264_picture_t in;
    x264_picture_init(&in);
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    for (int i = 0; i < 3; ++i) {
        in.img.plane[i] = frame->data[i];
        in.img.i_stride[i] = frame->linesize[i];
    }
    in.i_pts = pts;
    x264_picture_t out;
    x264_nal_t* nals = nullptr;
    int count = 0;
    const int size = x264_encoder_encode(m_encoder.get(), &nals, &count, &in, &out);
    if (size < 0) {
        ReportError(E_FAIL);
        return FlowStatus::Error;
    }
    // A result of 0 bytes means x264 kept the frame for lookahead or reordering; it comes out in a
    // later call or in Drain.
    return size > 0 ? DeliverPicture(size, nals, out) : FlowStatus::Ok;
}

FlowStatus CX264Encoder::Drain()
{
    if (!m_encoder)
        return FlowStatus::Ok;
    // A null input makes x264 flush; the loop ends when no delayed frames are left or a delivery
    // is refused.
    while (x264_encoder_delayed_frames(m_encoder.get()) > 0) {
        x264_picture_t out;
        x264_nal_t* nals = nullptr;
        int count = 0;
        const int size = x264_encoder_encode(m_encoder.get(), &nals, &count, nullptr, &out);
        if (size < 0) {
            ReportError(E_FAIL);
            return FlowStatus::Error;
        }
        if (size > 0) {
            FlowStatus status = DeliverPicture(size, nals, out);
            if (status != FlowStatus::Ok)
                return status;
        }
    }
    return FlowStatus::Ok;
}

FlowStatus CX264Encoder::DeliverPicture(int size, const x264_nal_t* nals, const x264_picture_t& picture)
{
    AVPacketPtr packet(av_packet_alloc());
    // The packet holds the pending SEI followed by the picture's NAL bytes; m_sei is non-empty
    // only before the first packet of an MP4-ready run.
    if (!packet || av_new_packet(packet.get(), size + int(m_sei.size())) < 0) {
        ReportError(E_OUTOFMEMORY);
        return FlowStatus::Error;
    }
    if (!m_sei.empty())
        std::memcpy(packet->data, m_sei.data(), m_sei.size());
    // x264 keeps the payloads of one picture's NAL units back to back.
    std::memcpy(packet->data + m_sei.size(), nals[0].p_payload, size_t(size));
    m_sei.clear();
    REFERENCE_TIME duration = 0;
    // Erased on use, so the map holds only frames still inside x264; a pts that is not found
    // leaves duration 0 and the stop time unset.
    if (auto it = m_durations.find(picture.i_pts); it != m_durations.end()) {
        duration = it->second;
        m_durations.erase(it);
    }
    packet->pts = picture.i_pts;
    packet->dts = picture.i_dts;
    packet->duration = duration;
    packet->time_base = kReferenceTimeBase;
    if (picture.b_keyframe)
        packet->flags |= AV_PKT_FLAG_KEY;
    CMediaSample sample = CMediaSample::FromPacket(packet.release());
    sample.start = picture.i_pts;
    sample.stop = duration > 0 ? picture.i_pts + duration : kNoTime;
    sample.syncPoint = picture.b_keyframe != 0;
    // True only for the first sample after OnStart.
    sample.discontinuity = std::exchange(m_discontinuity, false);
    return Deliver(sample);
}

} // namespace vidlume
