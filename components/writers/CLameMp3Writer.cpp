/*
 * Encodes the input pin's 16-bit or float PCM to MP3 with LAME and writes it straight to the
 * sink's file, with m_position holding the next write offset. OnStart opens the encoder for the
 * connected format, creates the file and writes the ID3v2 tag, and records in m_audioStart where
 * the frames begin. WriteSample then encodes each sample and appends the result. Complete runs at
 * end of stream or from OnStop: it flushes LAME, overwrites the first frame with LAME's info frame
 * and appends the ID3v1 tag. m_completed stops Complete from running twice and turns away any
 * later samples.
 */
#include "CLameMp3Writer.h"

#include "components/ffmpeg/InterleavedAudio.h"
#include "components/ffmpeg/LavfTags.h"
#include "platform/graph/CBaseInputPin.h"

#include <new>

#include <lame/lame.h>

#include <cstdarg>

namespace vidlume {

namespace {
    // LAME writes its messages to the console otherwise.
    void Silent(const char*, va_list) { }

    // What lame_encode_flush may produce at most (LAME's own figure).
    constexpr int kFlushBytes = 7200;
}

// Lets LamePtr close the encoder with lame_close whenever it is reset or goes out of scope,
// including when OpenEncoder gives up after lame_init succeeded.
void CLameMp3Writer::LameDeleter::operator()(lame_global_struct* lame) const
{
    lame_close(lame);
}

class CLameMp3Writer::CInput final : public CBaseInputPin {
public:
    explicit CInput(CLameMp3Writer* filter) : CBaseInputPin(filter, "In"), m_owner(filter) { }

protected:
    HRESULT CheckMediaType(const CMediaType& type) override { return Accepts(type) ? S_OK : S_FALSE; }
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

    CLameMp3Writer* m_owner;
};

CLameMp3Writer::CLameMp3Writer() : CBaseFileSink(CLSID_MP3Writer), CMediaTagSink(static_cast<const CBaseFilter&>(*this))
{
    AddPin(std::make_unique<CInput>(this));
}

HRESULT CLameMp3Writer::QueryOtherInterface(REFIID iid, void** ppv)
{
    if (iid == IMediaTagSink::kIid)
        return GetInterface<IMediaTagSink>(this, ppv);
    return CBaseFileSink::QueryOtherInterface(iid, ppv);
}

CLameMp3Writer::LamePtr CLameMp3Writer::OpenEncoder(const AudioFormat& format)
{
    LamePtr lame(lame_init());
    if (!lame)
        return nullptr;
    lame_set_errorf(lame.get(), &Silent);
    lame_set_debugf(lame.get(), &Silent);
    lame_set_msgf(lame.get(), &Silent);
    lame_set_in_samplerate(lame.get(), format.sampleRate);
    lame_set_num_channels(lame.get(), format.channels);
    // The tags are ours (ID3v2.4 in UTF-8, which LAME's writer does not make); the info frame
    // is the first frame after them.
    lame_set_write_id3tag_automatic(lame.get(), 0);
    lame_set_bWriteVbrTag(lame.get(), 1);
    // Fails for a rate or channel count LAME refuses; the half-built encoder is closed by LamePtr,
    // so callers only ever see null.
    if (lame_init_params(lame.get()) < 0)
        return nullptr;
    return lame;
}

bool CLameMp3Writer::Accepts(const CMediaType& type)
{
    AudioFormat f;
    if (!AudioFormatFromMediaType(type, &f))
        return false;
    if (f.sampleFormat != AV_SAMPLE_FMT_S16 && f.sampleFormat != AV_SAMPLE_FMT_FLT)
        return false;
    if (f.channels < 1 || f.channels > 2)
        return false;
    // LAME itself decides which rates it can resample from.
    return bool(OpenEncoder(f));
}

HRESULT CLameMp3Writer::OnStart()
{
    CBasePin* in = GetPin(0);
    // m_format comes from the type Accepts already checked, and it later decides the sample layout
    // WriteSample expects.
    if (!in->IsConnected() || !AudioFormatFromMediaType(in->CurrentMediaType(), &m_format))
        return VFW_E_NOT_CONNECTED;
    m_lame = OpenEncoder(m_format);
    if (!m_lame)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Each run restarts at offset 0. m_audioStart stays 0 until the ID3v2 tag is written, so after
    // a failed start OnStop sees nothing encoded and skips Complete.
    m_position = 0;
    m_audioStart = 0;
    m_completed = false;
    const CMediaTags tags = TagsToWrite();
    // Built now but written only after the last frame, by Complete.
    m_id3v1 = Id3v1Tag(tags);
    HRESULT hr = CreateOutputFile(m_file);
    if (FAILED(hr))
        return hr;
    const std::vector<uint8_t> id3v2 = Id3v2Tag(tags);
    if (FAILED(hr = Append(id3v2.data(), int(id3v2.size()))))
        return hr;
    m_audioStart = m_position;
    return S_OK;
}

void CLameMp3Writer::OnStop()
{
    // Stopped in the middle: what was encoded still makes a complete file.
    if (m_lame && m_position > m_audioStart && !m_completed) {
        try {
            // The result is ignored: the file is closed whatever Complete returned.
            Complete();
        } catch (const std::bad_alloc&) {
            // The file keeps LAME's placeholder frame; it still plays.
        }
    }
    m_file.Close();
    // m_lame stays null until the next OnStart, so a second OnStop does not try to complete the
    // file again.
    m_lame.reset();
}

HRESULT CLameMp3Writer::Append(const unsigned char* data, int length)
{
    // Empty pieces, such as an empty tag or an encode call with no output yet, are skipped.
    // m_position advances only on a successful write, so it stays at the end of what was written.
    if (length <= 0)
        return S_OK;
    HRESULT hr = m_file.Write(m_position, data, size_t(length));
    if (SUCCEEDED(hr))
        m_position += length;
    return hr;
}

HRESULT CLameMp3Writer::Complete()
{
    // Set before anything can fail, so a failed flush is not retried by OnStop and WriteSample
    // refuses later samples.
    m_completed = true;
    m_buffer.resize(kFlushBytes);
    int n = lame_encode_flush(m_lame.get(), m_buffer.data(), int(m_buffer.size()));
    if (n < 0)
        return E_FAIL;
    HRESULT hr = Append(m_buffer.data(), n);
    if (FAILED(hr))
        return hr;
    // When the buffer is too small, lame_get_lametag_frame returns the size it needs, so the
    // second call after the resize fills it.
    size_t tag = lame_get_lametag_frame(m_lame.get(), m_buffer.data(), m_buffer.size());
    if (tag > m_buffer.size()) {
        m_buffer.resize(tag);
        tag = lame_get_lametag_frame(m_lame.get(), m_buffer.data(), m_buffer.size());
    }
    // The info frame takes the place of the empty frame LAME put first.
    if (tag > 0 && tag <= m_buffer.size() && int64_t(tag) <= m_position - m_audioStart)
        hr = m_file.Write(m_audioStart, m_buffer.data(), tag);
    // The ID3v1 tag goes last, and only when overwriting the first frame did not fail.
    if (SUCCEEDED(hr))
        hr = Append(m_id3v1.data(), int(m_id3v1.size()));
    return hr;
}

FlowStatus CLameMp3Writer::WriteSample(const CMediaSample& sample)
{
    InterleavedAudio audio;
    if (!InterleavedAudioOf(sample, m_format, &audio)) {
        ReportError(VFW_E_TYPE_NOT_ACCEPTED);
        return FlowStatus::NotNegotiated;
    }
    if (audio.frames == 0)
        return FlowStatus::Ok;
    // The encoder has already been flushed, so further audio ends the stream instead of being
    // encoded.
    if (m_completed)
        return FlowStatus::EndOfStream;
    // LAME's worst case for one call is 1.25 bytes per frame plus 7200; for 1152 frames that is
    // 1440 + 7200 = 8640 bytes.
    m_buffer.resize(size_t(audio.frames) * 5 / 4 + 7200);
    const int capacity = int(m_buffer.size());
    int n;
    if (m_format.sampleFormat == AV_SAMPLE_FMT_S16) {
        // LAME only reads its input; the cast is for its older declarations.
        auto* pcm = const_cast<short*>(reinterpret_cast<const short*>(audio.data));
        // For one channel, the same buffer is passed for both channel arguments.
        n = m_format.channels == 2 ? lame_encode_buffer_interleaved(m_lame.get(), pcm, audio.frames, m_buffer.data(), capacity)
                                   : lame_encode_buffer(m_lame.get(), pcm, pcm, audio.frames, m_buffer.data(), capacity);
    } else {
        auto* pcm = reinterpret_cast<const float*>(audio.data);
        n = m_format.channels == 2
            ? lame_encode_buffer_interleaved_ieee_float(m_lame.get(), pcm, audio.frames, m_buffer.data(), capacity)
            : lame_encode_buffer_ieee_float(m_lame.get(), pcm, pcm, audio.frames, m_buffer.data(), capacity);
    }
    // -2 is LAME's allocation failure; any other negative result, such as a buffer too small,
    // becomes E_FAIL.
    HRESULT hr = n < 0 ? (n == -2 ? E_OUTOFMEMORY : E_FAIL) : Append(m_buffer.data(), n);
    if (FAILED(hr)) {
        ReportError(hr, m_file.LastErrorText());
        return FlowStatus::Error;
    }
    return FlowStatus::Ok;
}

FlowStatus CLameMp3Writer::Finish()
{
    // A repeated end of stream reports success without flushing again.
    if (m_completed)
        return FlowStatus::Ok;
    HRESULT hr = Complete();
    if (FAILED(hr)) {
        ReportError(hr, m_file.LastErrorText());
        return FlowStatus::Error;
    }
    return FlowStatus::Ok;
}

} // namespace vidlume
