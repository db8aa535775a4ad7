/*
 * A DirectShow-style filter that writes an ASF file through libavformat from one raw audio pin and
 * one raw video pin. ConfigureFilterUsingProfile takes at most one audio and one video stream from
 * a profile and remembers their order. OnStart opens a session: an encoder object for each
 * connected pin, the multiplexer's streams in profile order, the tags, the file and the header.
 * Samples reach ReceiveOn from each pin, are encoded under m_sessionLock and go out through
 * WritePacket. Each pin's end of stream drains its encoder; once all inputs have ended, FinishFile
 * writes the trailer. m_failed latches the first error, and CloseSession tears the session down.
 */
#include "CLavfAsfWriter.h"

#include "WindowsMediaCodecs.h"

#include "components/ffmpeg/LavfTags.h"

namespace vidlume {

class CLavfAsfWriter::CInputPin final : public CBaseInputPin {
public:
    // The pin keeps a plain pointer to the writer, which owns it through AddPin.
    CInputPin(CLavfAsfWriter* writer, Kind kind, std::string id) : CBaseInputPin(writer, std::move(id)), m_writer(writer), m_kind(kind) { }

protected:
    HRESULT CheckMediaType(const CMediaType& type) override
    {
        // Only raw formats are accepted; the stream objects convert them to the profile's format
        // themselves.
        const bool raw = m_kind == Kind::Video ? IsRawVideo(type) : IsRawAudio(type);
        return raw ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    FlowStatus OnReceive(const CMediaSample& sample) override { return m_writer->ReceiveOn(m_kind, sample); }
    FlowStatus OnEndOfStream() override { return m_writer->EndOfStreamOn(m_kind); }

private:
    CLavfAsfWriter* m_writer;
    Kind m_kind;
};

CLavfAsfWriter::CLavfAsfWriter() : CBaseFilter(CLSID_WMAsfWriter), CMediaTagSink(static_cast<const CBaseFilter&>(*this))
{
    // The audio pin is added before the video pin.
    m_audioPin = static_cast<CInputPin*>(AddPin(std::make_unique<CInputPin>(this, Kind::Audio, "Audio Input 01")));
    m_videoPin = static_cast<CInputPin*>(AddPin(std::make_unique<CInputPin>(this, Kind::Video, "Video Input 01")));
}

CLavfAsfWriter::~CLavfAsfWriter()
{
    // A writer released while running (outside a graph) still closes its file.
    std::lock_guard lock(m_sessionLock);
    // CloseSession keeps the partial file but writes no trailer; only FinishFile does that.
    CloseSession(false);
}

HRESULT CLavfAsfWriter::QueryOtherInterface(REFIID iid, void** ppv)
{
    if (iid == IFileSinkFilter::kIid)
        return GetInterface<IFileSinkFilter>(this, ppv);
    if (iid == IConfigAsfWriter::kIid)
        return GetInterface<IConfigAsfWriter>(this, ppv);
    if (iid == IMediaTagSink::kIid)
        return GetInterface<IMediaTagSink>(this, ppv);
    return CBaseFilter::QueryOtherInterface(iid, ppv);
}

HRESULT CLavfAsfWriter::SetFileName(const std::string& path, const CMediaType*)
{
    std::lock_guard lock(m_stateLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    if (path.empty())
        return E_INVALIDARG;
    m_path = path;
    return S_OK;
}

HRESULT CLavfAsfWriter::GetCurFile(std::string* path, CMediaType* type)
{
    if (!path)
        return E_POINTER;
    std::lock_guard lock(m_stateLock);
    *path = m_path;
    if (type)
        *type = CMediaType(MEDIATYPE_Stream, GUID_NULL);
    return S_OK;
}

HRESULT CLavfAsfWriter::ConfigureFilterUsingProfile(IWMProfile* profile)
{
    if (!profile)
        return E_POINTER;
    uint32_t count = 0;
    if (HRESULT hr = profile->GetStreamCount(&count); FAILED(hr))
        return hr;
    if (count == 0)
        return E_INVALIDARG;

    std::optional<WM_STREAM_CONFIG> audio, video;
    bool audioFirst = true;
    // Each profile stream must be the first audio stream with an audio encoder and a wave format,
    // or the first video stream with a video encoder and video info; any other stream rejects the
    // whole profile.
    for (uint32_t i = 0; i < count; ++i) {
        WM_STREAM_CONFIG stream;
        if (HRESULT hr = profile->GetStream(i, &stream); FAILED(hr))
            return hr;
        const AVCodecDescriptor* codec = avcodec_descriptor_get(WindowsMediaEncoder(stream.mediaType.subtype));
        if (stream.streamType == MEDIATYPE_Audio && !audio && codec && codec->type == AVMEDIA_TYPE_AUDIO && stream.mediaType.WaveFormat()) {
            audio = std::move(stream);
        } else if (stream.streamType == MEDIATYPE_Video && !video && codec && codec->type == AVMEDIA_TYPE_VIDEO
            && stream.mediaType.VideoInfo()) {
            // True when audio came before video; a profile without video leaves it true.
            audioFirst = audio.has_value();
            video = std::move(stream);
        } else {
            return E_INVALIDARG;
        }
    }

    // The profile is read before the lock is taken, but it is applied only while the filter is
    // stopped.
    std::lock_guard lock(m_stateLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    m_audioConfig = std::move(audio);
    m_videoConfig = std::move(video);
    m_audioFirst = audioFirst;
    return S_OK;
}

HRESULT CLavfAsfWriter::OnStart()
{
    // Called with m_stateLock held, so the file name and the profile stay as they are.
    std::lock_guard lock(m_sessionLock);
    // A session left over from an earlier run is closed, keeping its file, before the new one
    // starts.
    CloseSession(false);
    m_finished = false;
    m_failed = false;
    if (m_path.empty() || (!m_audioConfig && !m_videoConfig))
        return E_UNEXPECTED;
    const bool withAudio = m_audioPin->IsConnected();
    const bool withVideo = m_videoPin->IsConnected();
    if (!withAudio && !withVideo)
        return VFW_E_NOT_CONNECTED;
    // A connected pin without a matching profile stream fails; a profile stream whose pin is
    // unconnected is simply left out of the file.
    if ((withAudio && !m_audioConfig) || (withVideo && !m_videoConfig))
        return VFW_E_TYPE_NOT_ACCEPTED;
    HRESULT hr = OpenSession(withAudio, withVideo);
    // A session that fails to open removes its partial file.
    if (FAILED(hr))
        CloseSession(true);
    return hr;
}

HRESULT CLavfAsfWriter::OpenSession(bool withAudio, bool withVideo)
{
    if (withAudio) {
        AudioFormat input;
        if (!AudioFormatFromMediaType(m_audioPin->CurrentMediaType(), &input))
            return VFW_E_TYPE_NOT_ACCEPTED;
        if (HRESULT hr = CLavcWmaStream::Create(*m_audioConfig, input, &m_audio); FAILED(hr))
            return hr;
    }
    if (withVideo) {
        VideoFormat input;
        if (!VideoFormatFromMediaType(m_videoPin->CurrentMediaType(), &input))
            return VFW_E_TYPE_NOT_ACCEPTED;
        if (HRESULT hr = CLavcWmvStream::Create(*m_videoConfig, input, &m_video); FAILED(hr))
            return hr;
    }

    AVFormatContext* raw = nullptr;
    if (int err = avformat_alloc_output_context2(&raw, nullptr, "asf", nullptr); err < 0)
        return HResultFromAVError(err);
    m_format.reset(raw);
    auto addStream = [&](const AVCodecContext* codec, const WM_STREAM_CONFIG& config, int* index) -> HRESULT {
        AVStream* st = avformat_new_stream(m_format.get(), nullptr);
        if (!st)
            return E_OUTOFMEMORY;
        if (int err = avcodec_parameters_from_context(st->codecpar, codec); err < 0)
            return HResultFromAVError(err);
        // WritePacket rescales to the stream's time base as read at each write, so it follows any
        // change the multiplexer makes to it while writing the header.
        st->time_base = codec->time_base;
        // The multiplexer writes the language list from the primary tag ("de" of "de-CH").
        if (const std::string language = config.language.substr(0, config.language.find('-')); !language.empty())
            av_dict_set(&st->metadata, "language", language.c_str(), 0);
        *index = st->index;
        return S_OK;
    };
    // Streams are added in the profile's order, so their indices in the file follow the profile.
    const Kind order[2] = { m_audioFirst ? Kind::Audio : Kind::Video, m_audioFirst ? Kind::Video : Kind::Audio };
    for (Kind kind : order) {
        HRESULT hr = S_OK;
        if (kind == Kind::Audio && m_audio)
            hr = addStream(m_audio->Codec(), *m_audioConfig, &m_audioIndex);
        else if (kind == Kind::Video && m_video)
            hr = addStream(m_video->Codec(), *m_videoConfig, &m_videoIndex);
        if (FAILED(hr))
            return hr;
    }

    // Tags must be in place before the header is written, because the header carries them.
    SetMuxerTags(&m_format->metadata, TagsToWrite());
    if (HRESULT hr = CreateFile(); FAILED(hr))
        return hr;
    if (int err = avformat_write_header(m_format.get(), nullptr); err < 0)
        return WriteFailure(err);
    return S_OK;
}

HRESULT CLavfAsfWriter::CreateFile()
{
    if (HRESULT hr = m_file.Create(m_path); FAILED(hr))
        return hr;
    // The format context borrows m_io, which borrows m_avio, which borrows m_file; CloseSession
    // releases them in that order.
    m_avio = std::make_unique<CFileStreamAvio>(&m_file);
    m_io = m_avio->OpenWriter();
    if (!m_io)
        return E_OUTOFMEMORY;
    m_format->pb = m_io.get();
    return S_OK;
}

HRESULT CLavfAsfWriter::WriteFailure(int averror)
{
    // The file's own failure (a full disk) rather than what FFmpeg made of it.
    if (const HRESULT file = m_avio->FirstError(); FAILED(file)) {
        m_writeErrorText = m_avio->FirstErrorText();
        return file;
    }
    const HRESULT hr = HResultFromAVError(averror);
    m_writeErrorText = AVErrorText(averror);
    return hr;
}

HRESULT CLavfAsfWriter::WritePacket(int streamIndex, AVRational codecTimeBase, AVPacket* packet)
{
    packet->stream_index = streamIndex;
    // Example: an audio packet timed in 1/44100 ticks is moved to whatever time base the stream
    // ended up with.
    av_packet_rescale_ts(packet, codecTimeBase, m_format->streams[streamIndex]->time_base);
    // Takes the packet's contents, also on failure.
    if (int err = av_interleaved_write_frame(m_format.get(), packet); err < 0)
        return WriteFailure(err);
    return S_OK;
}

std::string CLavfAsfWriter::FailureText(const std::string& streamText) const
{
    // The multiplexer's or the file's words when writing failed, else the encoder's.
    return m_writeErrorText.empty() ? streamText : m_writeErrorText;
}

FlowStatus CLavfAsfWriter::Fail(HRESULT hr, const std::string& detail)
{
    // Callers call this only after releasing m_sessionLock, since it reports to the outside.
    ReportError(hr, detail);
    return FlowStatus::Error;
}

FlowStatus CLavfAsfWriter::ReceiveOn(Kind kind, const CMediaSample& sample)
{
    HRESULT hr = S_OK;
    std::string detail;
    {
        std::lock_guard lock(m_sessionLock);
        // Once failed, every later sample reports an error again without touching the encoders.
        if (m_failed)
            return FlowStatus::Error;
        // Before a session opens or after the file is finished, Flushing tells the upstream filter
        // to stop delivering.
        if (!m_format || m_finished)
            return FlowStatus::Flushing;
        if (kind == Kind::Audio) {
            if (!m_audio)
                return FlowStatus::Ok;
            const AVRational tb = m_audio->Codec()->time_base;
            // The sink carries the stream's index and the codec's time base, so packets are
            // rescaled to the stream's time base.
            hr = m_audio->Write(sample, [&](AVPacket* p) { return WritePacket(m_audioIndex, tb, p); });
        } else {
            if (!m_video)
                return FlowStatus::Ok;
            const AVRational tb = m_video->Codec()->time_base;
            hr = m_video->Write(sample, [&](AVPacket* p) { return WritePacket(m_videoIndex, tb, p); });
        }
        if (FAILED(hr)) {
            m_failed = true;
            // The text is gathered under the lock, and the error is reported after the lock is
            // released.
            detail = FailureText(kind == Kind::Audio ? m_audio->ErrorText() : m_video->ErrorText());
        }
    }
    return FAILED(hr) ? Fail(hr, detail) : FlowStatus::Ok;
}

FlowStatus CLavfAsfWriter::EndOfStreamOn(Kind kind)
{
    HRESULT hr = S_OK;
    std::string detail;
    {
        std::lock_guard lock(m_sessionLock);
        if (m_failed)
            return FlowStatus::Error;
        if (!m_format || m_finished)
            return FlowStatus::Ok;
        // The ended flag keeps a repeated end of stream from draining the same encoder twice;
        // OnStop reads it to drain only what is still open.
        if (kind == Kind::Audio && m_audio && !m_audioEnded) {
            m_audioEnded = true;
            const AVRational tb = m_audio->Codec()->time_base;
            hr = m_audio->Finish([&](AVPacket* p) { return WritePacket(m_audioIndex, tb, p); });
        } else if (kind == Kind::Video && m_video && !m_videoEnded) {
            m_videoEnded = true;
            const AVRational tb = m_video->Codec()->time_base;
            hr = m_video->Finish([&](AVPacket* p) { return WritePacket(m_videoIndex, tb, p); });
        }
        if (FAILED(hr)) {
            m_failed = true;
            detail = FailureText(kind == Kind::Audio ? m_audio->ErrorText() : m_video->ErrorText());
        }
    }
    return FAILED(hr) ? Fail(hr, detail) : FlowStatus::Ok;
}

HRESULT CLavfAsfWriter::FinishFile()
{
    // Set first, so that the file is not finished a second time even if the trailer fails.
    m_finished = true;
    if (int err = av_write_trailer(m_format.get()); err < 0)
        return WriteFailure(err);
    // The trailer may still sit in the I/O buffer, so it is flushed and the I/O error checked
    // before the file is closed.
    avio_flush(m_io.get());
    if (m_io->error < 0)
        return WriteFailure(m_io->error);
    if (HRESULT hr = m_file.Close(); FAILED(hr)) {
        // The file's own words replace any earlier write text.
        m_writeErrorText = m_file.LastErrorText();
        return hr;
    }
    return S_OK;
}

void CLavfAsfWriter::OnAllInputsEnded()
{
    HRESULT hr = S_OK;
    std::string detail;
    {
        // Both inputs may end at once on different threads; only one finishes the file.
        std::lock_guard lock(m_sessionLock);
        // A failed session is not finished, so no trailer follows a broken stream.
        if (!m_format || m_finished || m_failed)
            return;
        hr = FinishFile();
        if (FAILED(hr)) {
            m_failed = true;
            detail = FailureText(std::string());
        }
    }
    if (FAILED(hr)) {
        Fail(hr, detail);
        return;
    }
    // The base class is told that all inputs ended only once the file is complete.
    CBaseFilter::OnAllInputsEnded();
}

void CLavfAsfWriter::OnStop()
{
    std::lock_guard lock(m_sessionLock);
    // Open encoders are drained in audio-then-video order; once one fails, no trailer is written
    // and the file is closed as it is.
    if (m_format && !m_finished && !m_failed) {
        // Stopped before the end: close the file properly with what was converted so far.
        // Nobody is told of a failure here; the graph is already stopping.
        HRESULT hr = S_OK;
        if (m_audio && !m_audioEnded) {
            const AVRational tb = m_audio->Codec()->time_base;
            hr = m_audio->Finish([&](AVPacket* p) { return WritePacket(m_audioIndex, tb, p); });
        }
        if (SUCCEEDED(hr) && m_video && !m_videoEnded) {
            const AVRational tb = m_video->Codec()->time_base;
            hr = m_video->Finish([&](AVPacket* p) { return WritePacket(m_videoIndex, tb, p); });
        }
        if (SUCCEEDED(hr))
            FinishFile();
    }
    CloseSession(false);
}

void CLavfAsfWriter::CloseSession(bool removeFile)
{
    // The format context goes first because it still points at m_io, which in turn depends on
    // m_avio and the file.
    m_format.reset();
    m_io.reset();
    m_avio.reset();
    if (removeFile)
        m_file.Discard();
    else
        m_file.Close();
    m_audio.reset();
    m_video.reset();
    m_audioIndex = m_videoIndex = -1;
    // Clears the per-run state, so the next OnStart begins with both inputs open and no leftover
    // error text.
    m_audioEnded = m_videoEnded = false;
    m_writeErrorText.clear();
}

} // namespace vidlume
