/*
 * Decodes compressed audio with libavcodec and passes each decoded frame through a resampler to
 * the single interleaved format agreed on the output. OfferedFormat opens a throwaway decoder to
 * work out that format and caches it per input type. OnStart opens the decoder used for streaming
 * and builds the resampler for the agreed format. Transform sends packets through Decode, and
 * Drain empties codec and resampler at the end of the stream. m_started and m_drained decide when
 * the codec must be flushed before it takes more packets.
 */
#include "CLavcAudioDecoder.h"

#include "components/codecs/CodecOpening.h"
#include "components/ffmpeg/CodecLoop.h"

namespace vidlume {

namespace {

    // The interleaved format MediaTypeFromAudioFormat can describe that keeps the codec's samples.
    AVSampleFormat OutputSampleFormat(AVSampleFormat decoded)
    {
        // Planar formats map to their interleaved twins: FLTP, as AAC decodes, becomes FLT, and
        // S16P becomes S16. Anything else, such as S64, becomes float.
        switch (av_get_packed_sample_fmt(decoded)) {
        case AV_SAMPLE_FMT_U8: return AV_SAMPLE_FMT_U8;
        case AV_SAMPLE_FMT_S16: return AV_SAMPLE_FMT_S16;
        case AV_SAMPLE_FMT_S32: return AV_SAMPLE_FMT_S32;
        case AV_SAMPLE_FMT_DBL: return AV_SAMPLE_FMT_DBL;
        default: return AV_SAMPLE_FMT_FLT;
        }
    }

} // namespace

CLavcAudioDecoder::CLavcAudioDecoder(Kind kind) : CRawOutputFilter(ClassOf(kind)), m_kind(kind) { }

CLavcAudioDecoder::~CLavcAudioDecoder() = default;

CLSID CLavcAudioDecoder::ClassOf(Kind kind)
{
    switch (kind) {
    case Kind::Aac: return CLSID_AACDecoder;
    case Kind::Ac3: return CLSID_AC3Decoder;
    case Kind::Generic: break;
    }
    return CLSID_GenericAudioDecoder;
}

bool CLavcAudioDecoder::Decodes(Kind kind, AVCodecID codec)
{
    switch (kind) {
    case Kind::Aac: return codec == AV_CODEC_ID_AAC || codec == AV_CODEC_ID_AAC_LATM;
    case Kind::Ac3: return codec == AV_CODEC_ID_AC3 || codec == AV_CODEC_ID_EAC3;
    case Kind::Generic: break;
    }
    // Generic takes any audio codec libavcodec has a decoder for, AAC and AC-3 included.
    return codec != AV_CODEC_ID_NONE && avcodec_get_type(codec) == AVMEDIA_TYPE_AUDIO && avcodec_find_decoder(codec);
}

bool CLavcAudioDecoder::OfferedFormat(const CMediaType& input, AudioFormat* format)
{
    if (m_offerValid && m_offeredFor == input) {
        *format = m_offered;
        return true;
    }
    // The input is remembered before opening, but only success sets m_offerValid, so a type that
    // failed is tried again on the next call.
    m_offerValid = false;
    m_offeredFor = input;
    AVCodecContextPtr codec;
    if (FAILED(OpenDecoder(input, false, &codec)))
        return false;
    // The input type decides rate and channels; the codec fills in what the type left open.
    const WAVEFORMATEX* wfx = input.WaveFormat();
    // Example: a type with 44100 Hz and 0 channels gives 44100 Hz and the codec's channel count;
    // the resampler converts frames that differ.
    m_offered.sampleRate = wfx && wfx->nSamplesPerSec ? int(wfx->nSamplesPerSec) : codec->sample_rate;
    m_offered.channels = wfx && wfx->nChannels ? int(wfx->nChannels) : codec->ch_layout.nb_channels;
    m_offered.sampleFormat = OutputSampleFormat(codec->sample_fmt);
    // A rate of zero or below, or a channel count of zero, below zero or above 64, refuses the
    // type.
    if (m_offered.sampleRate <= 0 || m_offered.channels <= 0 || m_offered.channels > 64)
        return false;
    m_offerValid = true;
    *format = m_offered;
    return true;
}

HRESULT CLavcAudioDecoder::CheckInputType(const CMediaType& type)
{
    AudioFormat format;
    if (type.majortype != MEDIATYPE_Audio || IsRawAudio(type) || !Decodes(m_kind, CodecIdFromMediaType(type)))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return OfferedFormat(type, &format) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

std::vector<AudioFormat> CLavcAudioDecoder::OfferedOutputs()
{
    AudioFormat format;
    if (!OfferedFormat(InputPin()->CurrentMediaType(), &format))
        return {};
    return { format };
}

HRESULT CLavcAudioDecoder::OnStart()
{
    if (!InputPin()->IsConnected())
        return S_OK;
    HRESULT hr = OpenDecoder(InputPin()->CurrentMediaType(), true, &m_codec);
    if (FAILED(hr))
        return hr;
    AudioFormat agreed;
    if (FAILED(hr = AgreedOutput(&agreed)))
        return hr;
    m_resampler = std::make_unique<CSwrResampler>(agreed);
    m_frame.reset(av_frame_alloc());
    if (!m_frame)
        return E_OUTOFMEMORY;
    m_discontinuity = true;
    m_started = false;
    m_drained = false;
    return S_OK;
}

void CLavcAudioDecoder::OnStop()
{
    m_codec.reset();
    m_resampler.reset();
    m_frame.reset();
}

FlowStatus CLavcAudioDecoder::Decode(const AVPacket* packet)
{
    std::vector<CSwrResampler::Output> outputs;
    FlowStatus status = FlowStatus::Ok;
    const int ret = DecodePacket(m_codec.get(), packet, m_frame.get(), [&](AVFrame* frame) {
        m_started = true;
        // Only out-of-memory from the resampler stops decoding; returning false from the callback
        // ends the loop over decoded frames.
        if (const int converted = m_resampler->Convert(*frame, frame->best_effort_timestamp, &outputs); converted == AVERROR(ENOMEM)) {
            ReportAVError(*this, converted);
            status = FlowStatus::Error;
            return false;
        }
        // A frame the resampler cannot take (no channels, no rate) is skipped like a damaged one.
        status = DeliverResampled(OutputPin(), outputs, &m_discontinuity);
        return status == FlowStatus::Ok;
    });
    if (ret < 0) {
        ReportAVError(*this, ret);
        return FlowStatus::Error;
    }
    return status;
}

void CLavcAudioDecoder::OnFlush()
{
    if (m_codec)
        avcodec_flush_buffers(m_codec.get());
    if (m_resampler)
        m_resampler->Reset();
    m_started = false;
    m_drained = false;
    m_discontinuity = true;
}

FlowStatus CLavcAudioDecoder::Transform(const CMediaSample& sample)
{
    const AVPacket* packet = sample.Packet();
    if (!packet || !m_codec) {
        ReportError(packet ? VFW_E_WRONG_STATE : VFW_E_TYPE_NOT_ACCEPTED);
        return FlowStatus::Error;
    }
    // A discontinuity flushes only once a frame has come out, so a stream that starts with the
    // flag loses nothing. After Drain the codec takes no packets until flushed, so a packet after
    // the end restarts it.
    if ((sample.discontinuity && m_started) || m_drained) {
        avcodec_flush_buffers(m_codec.get());
        m_resampler->Reset();
        m_started = false;
        m_drained = false;
        m_discontinuity = true;
    }
    // An empty packet would be taken as the signal to drain.
    if (packet->size <= 0)
        return FlowStatus::Ok;
    // A new reference to the packet lets pts be filled in without changing the sample's own
    // packet.
    AVPacketPtr copy(av_packet_alloc());
    if (!copy || av_packet_ref(copy.get(), packet) < 0) {
        ReportError(E_OUTOFMEMORY);
        return FlowStatus::Error;
    }
    if (copy->pts == AV_NOPTS_VALUE && sample.start != kNoTime)
        copy->pts = sample.start;
    return Decode(copy.get());
}

FlowStatus CLavcAudioDecoder::Drain()
{
    if (!m_codec || m_drained)
        return FlowStatus::Ok;
    // Set before draining, so a second Drain, or one after a failure, does nothing. The
    // resampler's delayed samples follow the codec's.
    m_drained = true;
    if (FlowStatus status = Decode(nullptr); status != FlowStatus::Ok)
        return status;
    std::vector<CSwrResampler::Output> outputs;
    if (m_resampler->Flush(&outputs) == AVERROR(ENOMEM)) {
        ReportError(E_OUTOFMEMORY);
        return FlowStatus::Error;
    }
    return DeliverResampled(OutputPin(), outputs, &m_discontinuity);
}

} // namespace vidlume
