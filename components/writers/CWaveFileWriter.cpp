/*
 * Writes interleaved integer PCM from the one input pin into a RIFF WAVE file whose layout stays
 * fixed for a run. OnStart reads the format from the connection, builds the INFO chunk and creates
 * the file. Each sample goes through WriteSample, which writes the header once and then appends
 * data at HeaderSize() plus the bytes written so far. Finish at end of stream and OnStop both run
 * Complete, which pads an odd data size and rewrites the header with the final sizes. The counters
 * and flags these steps share are reset at every start.
 */
#include "CWaveFileWriter.h"

#include "components/ffmpeg/InterleavedAudio.h"
#include "components/ffmpeg/LavfTags.h"
#include "platform/graph/CBaseInputPin.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <new>

namespace vidlume {

namespace {

    // Little-endian, as RIFF fields are: only the low 16 bits of v are kept, low byte first.
    void Put16(std::vector<uint8_t>& out, uint32_t v)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    void Put32(std::vector<uint8_t>& out, uint32_t v)
    {
        Put16(out, v & 0xFFFF);
        Put16(out, v >> 16);
    }
    void PutTag(std::vector<uint8_t>& out, const char* tag)
    {
        out.insert(out.end(), tag, tag + 4);
    }
    void PutGuid(std::vector<uint8_t>& out, const Guid& g)
    {
        Put32(out, g.data1);
        Put16(out, g.data2);
        Put16(out, g.data3);
        out.insert(out.end(), g.data4.begin(), g.data4.end());
    }

    // Integer PCM only: every player reads it, and a decoder that gives float is followed by the
    // audio converter, whose first offer is 16-bit.
    bool IsWaveSampleFormat(AVSampleFormat f)
    {
        return f == AV_SAMPLE_FMT_U8 || f == AV_SAMPLE_FMT_S16 || f == AV_SAMPLE_FMT_S32;
    }

    // The extensible header's channel mask is FFmpeg's default layout for that channel count, or 0
    // when that default is not a native-order mask.
    uint32_t SpeakerMask(int channels)
    {
        AVChannelLayout layout {};
        av_channel_layout_default(&layout, channels);
        // FFmpeg's first eighteen channel bits are the Wave speaker positions.
        const uint32_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? uint32_t(layout.u.mask & 0x3FFFF) : 0;
        av_channel_layout_uninit(&layout);
        return mask;
    }

} // namespace

class CWaveFileWriter::CInput final : public CBaseInputPin {
public:
    explicit CInput(CWaveFileWriter* filter) : CBaseInputPin(filter, "In"), m_owner(filter) { }

protected:
    // The block align goes into a 16-bit field and block align times rate into a 32-bit one. For
    // example, 8 channels of 32-bit at 192000 Hz give 32 and 6144000, both in range. Header()
    // relies on this when it multiplies in 32 bits.
    HRESULT CheckMediaType(const CMediaType& type) override
    {
        AudioFormat f;
        if (!AudioFormatFromMediaType(type, &f) || !IsWaveSampleFormat(f.sampleFormat))
            return S_FALSE;
        // The header's block size and byte rate must fit their fields.
        const uint64_t blockAlign = uint64_t(AudioBlockAlign(f));
        return blockAlign <= 0xFFFF && blockAlign * uint64_t(f.sampleRate) <= 0xFFFFFFFFu ? S_OK : S_FALSE;
    }
    FlowStatus OnReceive(const CMediaSample& sample) override
    {
        try {
            return m_owner->WriteSample(sample);
        } catch (const std::bad_alloc&) {
            return OutOfMemory();
        }
    }
    FlowStatus OnEndOfStream() override
    {
        try {
            return m_owner->Finish();
        } catch (const std::bad_alloc&) {
            return OutOfMemory();
        }
    }

private:
    // Buffers grow with the samples; running out of memory ends the run, not the program.
    FlowStatus OutOfMemory()
    {
        m_owner->ReportError(E_OUTOFMEMORY);
        return FlowStatus::Error;
    }

    CWaveFileWriter* m_owner;
};

CWaveFileWriter::CWaveFileWriter(uint64_t riffLimit)
    : CBaseFileSink(CLSID_WaveWriter)
    , CMediaTagSink(static_cast<const CBaseFilter&>(*this))
    , m_riffLimit(riffLimit)
{
    AddPin(std::make_unique<CInput>(this));
}

HRESULT CWaveFileWriter::QueryOtherInterface(REFIID iid, void** ppv)
{
    if (iid == IMediaTagSink::kIid)
        return GetInterface<IMediaTagSink>(this, ppv);
    return CBaseFileSink::QueryOtherInterface(iid, ppv);
}

uint32_t CWaveFileWriter::FormatChunkSize() const
{
    return IsExtensible() ? 40 : 16;
}

// RIFF header 12, fmt header 8 plus body, fact 12 when present, INFO, data header 8. That makes 44
// bytes for up to two channels without tags and 80 with an extensible header. Data starts here, so
// m_info must not change within a run.
uint64_t CWaveFileWriter::HeaderSize() const
{
    return 12 + 8 + FormatChunkSize() + (HasFactChunk() ? 12 : 0) + m_info.size() + 8;
}

// With a 44-byte header and 1001 data bytes: 36 + 1001 + 1 = 1038.
uint64_t CWaveFileWriter::RiffSize(uint64_t dataBytes) const
{
    // RIFF chunks are padded to an even size.
    return HeaderSize() - 8 + dataBytes + (dataBytes & 1);
}

std::vector<uint8_t> CWaveFileWriter::Header() const
{
    const int bits = av_get_bytes_per_sample(m_format.sampleFormat) * 8;
    const uint32_t blockAlign = uint32_t(AudioBlockAlign(m_format));
    std::vector<uint8_t> h;
    h.reserve(size_t(HeaderSize()));
    PutTag(h, "RIFF");
    // Fits in 32 bits because WriteSample keeps RiffSize within m_riffLimit.
    Put32(h, uint32_t(RiffSize(m_dataBytes)));
    PutTag(h, "WAVE");
    PutTag(h, "fmt ");
    Put32(h, FormatChunkSize());
    Put16(h, IsExtensible() ? WAVE_FORMAT_EXTENSIBLE : WAVE_FORMAT_PCM);
    Put16(h, uint32_t(m_format.channels));
    Put32(h, uint32_t(m_format.sampleRate));
    Put32(h, uint32_t(m_format.sampleRate) * blockAlign);
    Put16(h, blockAlign);
    Put16(h, uint32_t(bits));
    if (IsExtensible()) {
        Put16(h, 22);
        Put16(h, uint32_t(bits));
        Put32(h, SpeakerMask(m_format.channels));
        PutGuid(h, Guid::FromFourCC(WAVE_FORMAT_PCM));
    }
    if (HasFactChunk()) {
        PutTag(h, "fact");
        Put32(h, 4);
        Put32(h, uint32_t(std::min<uint64_t>(m_frames, 0xFFFFFFFFu)));
    }
    h.insert(h.end(), m_info.begin(), m_info.end());
    PutTag(h, "data");
    Put32(h, uint32_t(m_dataBytes));
    return h;
}

HRESULT CWaveFileWriter::WriteHeader()
{
    const std::vector<uint8_t> header = Header();
    HRESULT hr = m_file.Write(0, header.data(), header.size());
    if (SUCCEEDED(hr))
        m_headerWritten = true;
    return hr;
}

// Writes the header even when no sample came, leaving a file with empty data. For 8-bit mono with
// 1001 bytes and a 44-byte header, the pad byte lands at offset 1045.
HRESULT CWaveFileWriter::Complete()
{
    if (m_dataBytes & 1) {
        const uint8_t pad = 0;
        HRESULT hr = m_file.Write(int64_t(HeaderSize() + m_dataBytes), &pad, 1);
        if (FAILED(hr))
            return hr;
    }
    return WriteHeader();
}

// The INFO chunk is built from the tags as they are at start, which fixes HeaderSize for the whole
// run.
HRESULT CWaveFileWriter::OnStart()
{
    CBasePin* in = GetPin(0);
    if (!in->IsConnected() || !AudioFormatFromMediaType(in->CurrentMediaType(), &m_format))
        return VFW_E_NOT_CONNECTED;
    m_dataBytes = 0;
    m_frames = 0;
    m_headerWritten = false;
    m_full = false;
    m_info = RiffInfoChunk(TagsToWrite());
    return CreateOutputFile(m_file);
}

void CWaveFileWriter::OnStop()
{
    // Stopped in the middle: the samples written so far still make a valid file.
    if (m_headerWritten) {
        try {
            Complete();
        } catch (const std::bad_alloc&) {
            // The header stays as it was last written.
        }
    }
    m_file.Close();
}

FlowStatus CWaveFileWriter::WriteSample(const CMediaSample& sample)
{
    InterleavedAudio audio;
    if (!InterleavedAudioOf(sample, m_format, &audio)) {
        ReportError(VFW_E_TYPE_NOT_ACCEPTED);
        return FlowStatus::NotNegotiated;
    }
    if (audio.bytes == 0)
        return FlowStatus::Ok;
    if (m_full)
        return FlowStatus::Error;
    HRESULT hr = m_headerWritten ? S_OK : WriteHeader();
    // Worked with a limit of 100 and a 44-byte header: 60 bytes in give a RiffSize of 96. A
    // further 10 would give 106, so the file is completed with the 60 and the sample is refused;
    // later samples fail through m_full without a new report.
    if (SUCCEEDED(hr) && RiffSize(m_dataBytes + audio.bytes) > m_riffLimit) {
        // Nothing more goes in, so the file can be completed now.
        m_full = true;
        Complete();
        hr = kErrorFileTooLarge;
    }
    if (SUCCEEDED(hr))
        hr = m_file.Write(int64_t(HeaderSize() + m_dataBytes), audio.data, audio.bytes);
    if (FAILED(hr)) {
        ReportError(hr, m_file.LastErrorText());
        return FlowStatus::Error;
    }
    // Counters advance only after a successful write, so the header counts only bytes that are in
    // the file.
    m_dataBytes += audio.bytes;
    m_frames += uint64_t(audio.frames);
    return FlowStatus::Ok;
}

FlowStatus CWaveFileWriter::Finish()
{
    HRESULT hr = Complete();
    if (FAILED(hr)) {
        ReportError(hr, m_file.LastErrorText());
        return FlowStatus::Error;
    }
    return FlowStatus::Ok;
}

} // namespace vidlume
