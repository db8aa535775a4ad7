/*
 * Wraps libavcodec's "aac" encoder as a transform filter. GetOutputType and OnStart each open an
 * encoder through OpenEncoder: GetOutputType uses it to describe the output, and OnStart keeps it
 * for streaming. Audio flows from Transform through Convert, which turns it into planar float with
 * libswresample and queues it in a FIFO. EncodeQueued then cuts the queue into encoder frames, and
 * Send and DeliverPacket turn the resulting packets into timed samples. Drain flushes each of
 * these stages in order at the end of the stream. The committed bit-rate index feeds BitRateFor,
 * and the output type built from it is cached.
 */
#include "CLavcAacEncoder.h"

#include "components/ffmpeg/CodecLoop.h"
#include "components/ffmpeg/InterleavedAudio.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vidlume {

namespace {

    // The parameter's range, 0 to kBitRateCount - 1, keeps stored indices inside this table;
    // BitRateFor clamps any other value as well.
    constexpr int kBitRatesKbit[] = { 6, 7, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192,
        224, 256, 320, 384, 448, 512, 1024 };
    constexpr int kBitRateCount = int(std::size(kBitRatesKbit));
    constexpr int kDefaultBitRateIndex = 18; // 128 kbit/s

    const AVCodec* AacEncoder()
    {
        return avcodec_find_encoder_by_name("aac");
    }

    // The supported rates are a zero-terminated list. If there is no encoder or no list, every
    // rate is refused, so CheckInputType accepts no type at all.
    bool SupportsRate(int rate)
    {
        const AVCodec* codec = AacEncoder();
        if (!codec || !codec->supported_samplerates)
            return false;
        for (const int* r = codec->supported_samplerates; *r; ++r)
            if (*r == rate)
                return true;
        return false;
    }

} // namespace

CLavcAacEncoder::CLavcAacEncoder()
    : CTransformFilter(CLSID_AACEncoder)
    , CModuleConfig({ CModuleParameters::Definition::Int(PARAM_BitRate, kDefaultBitRateIndex, 0, kBitRateCount - 1) }, S_FALSE)
{
}

CLavcAacEncoder::~CLavcAacEncoder() = default;

// The wanted rate is limited by what the frames can carry. At 48000 Hz mono the ceiling is 6144 *
// 48000 / 1024 = 288000, so index 22 (256 kbit/s) stays at 256000 and index 23 (320 kbit/s)
// becomes 288000. An index of -3 clamps to 0, giving 6000.
int64_t CLavcAacEncoder::BitRateFor(int index, int sampleRate, int channels)
{
    const int64_t wanted = int64_t(kBitRatesKbit[std::clamp(index, 0, kBitRateCount - 1)]) * 1000;
    // What one channel element can hold: 6144 bits per frame of 1024 samples.
    const int64_t ceiling = int64_t(6144) * channels * sampleRate / 1024;
    return std::min(wanted, ceiling);
}

HRESULT CLavcAacEncoder::QueryOtherInterface(REFIID iid, void** ppv)
{
    if (iid == IModuleConfig::kIid)
        return GetInterface<IModuleConfig>(this, ppv);
    return CTransformFilter::QueryOtherInterface(iid, ppv);
}

HRESULT CLavcAacEncoder::CheckInputType(const CMediaType& type)
{
    AudioFormat f;
    if (!AudioFormatFromMediaType(type, &f) || f.channels < 1 || f.channels > 8 || !SupportsRate(f.sampleRate))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CLavcAacEncoder::OpenEncoder(const AudioFormat& format, int bitRateIndex, AVCodecContextPtr* encoder)
{
    const AVCodec* codec = AacEncoder();
    if (!codec)
        return E_FAIL;
    AVCodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c)
        return E_OUTOFMEMORY;
    // Planar float is the one input format OpenEncoder requests, and Convert and EncodeQueued fill
    // frames in this same format.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = format.sampleRate;
    // The freshly allocated context already holds a layout; it is released before the default
    // layout for the channel count replaces it.
    av_channel_layout_uninit(&c->ch_layout);
    av_channel_layout_default(&c->ch_layout, format.channels);
    c->bit_rate = BitRateFor(bitRateIndex, format.sampleRate, format.channels);
    // A time base of one sample makes frame and packet pts plain sample counts, which EncodeQueued
    // and DeliverPacket rely on.
    c->time_base = { 1, format.sampleRate };
    c->profile = FF_PROFILE_AAC_LOW;
    // The global header puts the AudioSpecificConfig into extradata, which BuildOutputType needs
    // for the output type.
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int err = avcodec_open2(c.get(), codec, nullptr);
    if (err < 0)
        return HResultFromAVError(err);
    // frame_size must be positive because EncodeQueued cuts frames by it and OnStart sizes the
    // FIFO from it.
    if (!c->extradata || c->extradata_size <= 0 || c->frame_size <= 0)
        return E_FAIL;
    *encoder = std::move(c);
    return S_OK;
}

HRESULT CLavcAacEncoder::BuildOutputType(const AVCodecContext* encoder, CMediaType* type)
{
    AVCodecParametersPtr p(avcodec_parameters_alloc());
    if (!p)
        return E_OUTOFMEMORY;
    const int err = avcodec_parameters_from_context(p.get(), encoder);
    if (err < 0)
        return HResultFromAVError(err);
    // A frame rate of 0/1 means none is stated for this audio stream.
    return MediaTypeFromCodecParameters(p.get(), { 0, 1 }, type);
}

HRESULT CLavcAacEncoder::GetOutputType(int index, CMediaType* type)
{
    if (index != 0)
        return S_FALSE;
    const CMediaType& input = InputPin()->CurrentMediaType();
    const int bitRateIndex = m_parameters.CommittedInt(PARAM_BitRate);
    // Opening an encoder only to describe the output is costly, so a new one is built only when
    // the input type or the committed index differs from the cached ones.
    if (!m_cachedOutput || !(m_cachedOutput->input == input) || m_cachedOutput->bitRateIndex != bitRateIndex) {
        AudioFormat format;
        if (!AudioFormatFromMediaType(input, &format))
            return S_FALSE;
        AVCodecContextPtr encoder;
        CMediaType output;
        // Any failure here means no type is offered (S_FALSE) rather than an error being returned.
        if (FAILED(OpenEncoder(format, bitRateIndex, &encoder)) || FAILED(BuildOutputType(encoder.get(), &output)))
            return S_FALSE;
        m_cachedOutput = CachedOutput { input, bitRateIndex, output };
    }
    *type = m_cachedOutput->output;
    return S_OK;
}

HRESULT CLavcAacEncoder::OnStart()
{
    // With no input connection there is nothing to stream, so no encoder is opened. A sample
    // arriving anyway would find m_encoder empty and be refused.
    if (!InputPin()->IsConnected())
        return S_OK;
    if (!AudioFormatFromMediaType(InputPin()->CurrentMediaType(), &m_format))
        return VFW_E_TYPE_NOT_ACCEPTED;
    AVCodecContextPtr encoder;
    HRESULT hr = OpenEncoder(m_format, m_parameters.CommittedInt(PARAM_BitRate), &encoder);
    if (FAILED(hr))
        return hr;
    if (OutputPin()->IsConnected()) {
        CMediaType expected;
        hr = BuildOutputType(encoder.get(), &expected);
        if (FAILED(hr))
            return hr;
        // The connected output type was fixed earlier, so a bit rate committed since then that
        // changes the type is caught here, before any sample flows.
        if (!(expected == OutputPin()->CurrentMediaType()))
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    SwrContext* converter = nullptr;
    // Input and output share the channel layout and the rate, so only the sample format changes.
    int err = swr_alloc_set_opts2(&converter, &encoder->ch_layout, AV_SAMPLE_FMT_FLTP, m_format.sampleRate, &encoder->ch_layout,
        m_format.sampleFormat, m_format.sampleRate, 0, nullptr);
    // The holder takes the context before err is checked, so both failure paths return with the
    // context owned.
    SwrContextPtr converterHolder(converter);
    if (err >= 0)
        err = swr_init(converter);
    if (err < 0)
        return HResultFromAVError(err);
    // The FIFO starts at four frames; av_audio_fifo_write grows it when more must be queued.
    AudioFifoPtr fifo(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_format.channels, encoder->frame_size * 4));
    AVPacketPtr packet(av_packet_alloc());
    if (!fifo || !packet)
        return E_OUTOFMEMORY;
    // Members are replaced only after every step has succeeded, so a failed start leaves the
    // earlier state as it was.
    m_encoder = std::move(encoder);
    m_converter = std::move(converterHolder);
    m_fifo = std::move(fifo);
    m_packet = std::move(packet);
    // The old conversion buffer may have a different channel layout, so Convert allocates a new
    // one.
    m_converted.reset();
    m_origin = kNoTime;
    m_samplesSent = 0;
    m_discontinuity = true;
    return S_OK;
}

void CLavcAacEncoder::OnStop()
{
    m_encoder.reset();
    m_converter.reset();
    m_fifo.reset();
    m_converted.reset();
    m_packet.reset();
}

FlowStatus CLavcAacEncoder::Transform(const CMediaSample& sample)
{
    if (!m_encoder) {
        ReportError(E_UNEXPECTED);
        return FlowStatus::Error;
    }
    // Decoded frames, or - straight from a demultiplexer of uncompressed sound (Wave) - packets
    // that carry interleaved samples of the connection's format.
    const AVFrame* frame = sample.Frame();
    const uint8_t* const* data = nullptr;
    int count = 0;
    InterleavedAudio packed;
    if (frame) {
        const int channels = frame->ch_layout.nb_channels;
        // A channel count or rate of 0 on the frame means it is unset, and that is accepted. Only
        // values that are set and differ from the negotiated format are refused.
        if (frame->format != m_format.sampleFormat || (channels != 0 && channels != m_format.channels)
            || (frame->sample_rate != 0 && frame->sample_rate != m_format.sampleRate)) {
            ReportError(VFW_E_TYPE_NOT_ACCEPTED);
            return FlowStatus::NotNegotiated;
        }
        data = frame->extended_data;
        count = frame->nb_samples;
    } else if (!av_sample_fmt_is_planar(m_format.sampleFormat) && InterleavedAudioOf(sample, m_format, &packed)) {
        data = &packed.data;
        count = packed.frames;
    } else {
        ReportError(VFW_E_TYPE_NOT_ACCEPTED);
        return FlowStatus::NotNegotiated;
    }
    // An empty sample neither sets the origin nor reaches the converter.
    if (count <= 0)
        return FlowStatus::Ok;
    // Only the first sample with audio sets the origin: its start time, else its frame's pts, else
    // 0. Later timestamps are ignored.
    if (m_origin == kNoTime) {
        m_origin = sample.start != kNoTime ? sample.start : frame ? frame->pts : kNoTime;
        if (m_origin == kNoTime)
            m_origin = 0;
    }
    FlowStatus status = Convert(data, count);
    return status == FlowStatus::Ok ? EncodeQueued(false) : status;
}

FlowStatus CLavcAacEncoder::Drain()
{
    if (!m_encoder)
        return FlowStatus::Ok;
    // The order matters: samples still held by the converter reach the FIFO first, then the short
    // last frame is sent, and finally a null frame flushes the encoder's delayed packets.
    FlowStatus status = Convert(nullptr, 0);
    if (status == FlowStatus::Ok)
        status = EncodeQueued(true);
    if (status == FlowStatus::Ok)
        status = Send(nullptr);
    return status;
}

FlowStatus CLavcAacEncoder::Convert(const uint8_t* const* data, int samples)
{
    // This is an upper bound on the output for these input samples plus what the converter still
    // holds. With no input and nothing held it is 0, and nothing is done.
    const int room = swr_get_out_samples(m_converter.get(), samples);
    if (room <= 0)
        return FlowStatus::Ok;
    // The buffer only grows. It is reallocated just when a call could yield more samples than it
    // holds, so steady input reuses one allocation.
    if (!m_converted || m_converted->nb_samples < room) {
        AVFramePtr buffer(av_frame_alloc());
        if (!buffer) {
            ReportError(E_OUTOFMEMORY);
            return FlowStatus::Error;
        }
        buffer->format = AV_SAMPLE_FMT_FLTP;
        buffer->nb_samples = room;
        int err = av_channel_layout_copy(&buffer->ch_layout, &m_encoder->ch_layout);
        if (err >= 0)
            err = av_frame_get_buffer(buffer.get(), 0);
        if (err < 0) {
            ReportAVError(*this, err);
            return FlowStatus::Error;
        }
        m_converted = std::move(buffer);
    }
    const int converted = swr_convert(m_converter.get(), m_converted->extended_data, m_converted->nb_samples, const_cast<const uint8_t**>(data), samples);
    if (converted < 0) {
        ReportAVError(*this, converted);
        return FlowStatus::Error;
    }
    // A short write means the FIFO could not grow; any of these samples not queued would be lost
    // from the stream.
    if (converted > 0 && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(m_converted->extended_data), converted) < converted) {
        ReportError(E_OUTOFMEMORY);
        return FlowStatus::Error;
    }
    return FlowStatus::Ok;
}

FlowStatus CLavcAacEncoder::EncodeQueued(bool final)
{
    const int frameSize = m_encoder->frame_size;
    for (;;) {
        const int queued = av_audio_fifo_size(m_fifo.get());
        // Without final, a partial frame waits for more input. Example: frame size 1024 with 2500
        // queued sends 1024 and 1024, then stops with 452 left; at the end the 452 are sent as one
        // frame.
        if (queued == 0 || (queued < frameSize && !final))
            return FlowStatus::Ok;
        // The encoder takes a shorter frame only as the last one.
        const int count = std::min(queued, frameSize);
        AVFramePtr frame(av_frame_alloc());
        if (!frame) {
            ReportError(E_OUTOFMEMORY);
            return FlowStatus::Error;
        }
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->nb_samples = count;
        frame->sample_rate = m_format.sampleRate;
        int err = av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout);
        if (err >= 0)
            err = av_frame_get_buffer(frame.get(), 0);
        if (err < 0) {
            ReportAVError(*this, err);
            return FlowStatus::Error;
        }
        if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->extended_data), count) < count) {
            ReportError(E_FAIL);
            return FlowStatus::Error;
        }
        // The frame's pts is the count of samples sent before it, in the one-sample time base, and
        // the number advances by exactly count.
        frame->pts = m_samplesSent;
        m_samplesSent += count;
        FlowStatus status = Send(frame.get());
        if (status != FlowStatus::Ok)
            return status;
    }
}

FlowStatus CLavcAacEncoder::Send(const AVFrame* frame)
{
    FlowStatus status = FlowStatus::Ok;
    // The callback records the delivery result and returns false once a delivery fails, so the
    // failure status reaches the caller even when err shows no error.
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

FlowStatus CLavcAacEncoder::DeliverPacket(AVPacket* encoded)
{
    AVPacket* packet = av_packet_alloc();
    if (!packet) {
        ReportError(E_OUTOFMEMORY);
        return FlowStatus::Error;
    }
    // Moving the reference leaves the encoder's packet blank for the next packet.
    av_packet_move_ref(packet, encoded);
    // Both ends from the sample count, so durations add up exactly to the stream's length.
    const int rate = m_format.sampleRate;
    // Packet pts are sample counts, so 44.1 kHz pts 1024 rescales to 232200. The priming packet
    // has pts -1024, so it starts 232200 before the origin. Because this packet's stop and the
    // next one's start come from the same sample count, they are equal.
    const REFERENCE_TIME start = m_origin + av_rescale(packet->pts, kUnitsPerSecond, rate);
    const REFERENCE_TIME stop = m_origin + av_rescale(packet->pts + packet->duration, kUnitsPerSecond, rate);
    packet->pts = start;
    packet->dts = start;
    packet->duration = stop - start;
    packet->time_base = kReferenceTimeBase;
    CMediaSample sample = CMediaSample::FromPacket(packet);
    sample.start = start;
    sample.stop = stop;
    // Every AAC packet is marked as a sync point.
    sample.syncPoint = true;
    // Only the first packet after a start carries the discontinuity flag.
    sample.discontinuity = std::exchange(m_discontinuity, false);
    return Deliver(sample);
}

} // namespace vidlume
