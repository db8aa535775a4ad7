/*
 * Demultiplexes whatever the input pin's IAsyncReader serves, using libavformat with custom I/O.
 * OpenInput takes a snapshot of the committed settings; OpenFormat wires ReadBytes and SeekBytes
 * to the reader and probes. CreatePins then makes one output pin per usable stream, ordering a DVD
 * title's audio pins by its information file. OnStart launches StreamingThread: its Stream loop
 * repositions by an index seek or by reopening from the first byte, and Pump reads, time-repairs,
 * skips up to the start and delivers packets. Seeks, pauses and stops reach the thread through
 * m_lock, m_wake, m_seekRequested and the atomic m_stopping.
 */
#include "CLavfDemultiplexer.h"

#include "CLavfDemuxInputPin.h"
#include "CLavfDemuxOutputPin.h"
#include "CStartSkipper.h"
#include "CTimestampRepair.h"
#include "DemuxTime.h"
#include "components/ffmpeg/CodecMediaTypes.h"
#include "components/ffmpeg/LavfTags.h"
#include "platform/disc/IDvdTitleRanges.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace vidlume {

// Converted packet times go straight into samples, so one unknown marker must serve both.
static_assert(kNoTime == AV_NOPTS_VALUE, "packet times and sample times share the 'unknown' value");

namespace {

    constexpr int kIOBufferSize = 64 * 1024;
    constexpr REFERENCE_TIME kNoStop = INT64_MAX;
    constexpr int kMaxRetries = 1000; // demuxers answering "again" without progress
    // Sixty seconds in AV_TIME_BASE units.
    constexpr int64_t kMaxAnalyzeDuration = 60 * int64_t(AV_TIME_BASE);

    REFERENCE_TIME FromAVTime(int64_t t)
    {
        return av_rescale_q(t, AVRational { 1, AV_TIME_BASE }, kReferenceTimeBase);
    }

    // With our own I/O everything a container needs comes from the one input; a playlist or a
    // reference inside it must never make us open another file or address.
    int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
    {
        return AVERROR(EPERM);
    }

    // The subpicture palette of a DVD title source upstream, as the set-up text FFmpeg's DVD
    // subtitle decoder reads ("palette: rrggbb, ..."); empty for any other source.
    std::string DvdPaletteOf(IAsyncReader* reader)
    {
        ComPtr<IPin> pin;
        PIN_INFO info;
        ComPtr<IDvdTitleRanges> title;
        uint32_t palette[16] {};
        // Reader, then its pin, then the pin's filter, then IDvdTitleRanges. Any step failing, or
        // a palette answer other than S_OK, gives an empty string.
        if (FAILED(reader->QueryInterface(IPin::kIid, reinterpret_cast<void**>(pin.ReleaseAndGetAddressOf()))) || FAILED(pin->QueryPinInfo(&info))
            || !info.pFilter
            || FAILED(info.pFilter->QueryInterface(IDvdTitleRanges::kIid, reinterpret_cast<void**>(title.ReleaseAndGetAddressOf())))
            || title->GetSubpicturePalette(palette) != S_OK)
            return {};
        std::string text = "palette:";
        for (int i = 0; i < 16; ++i) {
            // Stored as 0x00YYCrCb, BT.601 with video levels (Y 16 is black, 235 white).
            const double y = 1.164 * ((palette[i] >> 16 & 0xFF) - 16.0), cr = (palette[i] >> 8 & 0xFF) - 128.0, cb = (palette[i] & 0xFF) - 128.0;
            // Rounds to nearest and clamps into 0..255.
            auto channel = [](double v) { return int(std::clamp(v + 0.5, 0.0, 255.0)); };
            char entry[16];
            // The first entry has no comma, giving "palette: 000000, ffffff, ..."; each entry fits
            // well inside 16 chars.
            std::snprintf(entry, sizeof entry, "%s %02x%02x%02x", i ? "," : "", channel(y + 1.596 * cr), channel(y - 0.391 * cb - 0.813 * cr),
                channel(y + 2.018 * cb));
            text += entry;
        }
        return text + "\n";
    }

    // The audio streams of a DVD title source upstream, in the order its information file lists
    // them (0x0000CCII: channels, stream id); empty for any other source.
    std::vector<uint32_t> DvdAudioOf(IAsyncReader* reader)
    {
        ComPtr<IPin> pin;
        PIN_INFO info;
        ComPtr<IDvdTitleRanges> title;
        uint32_t streams[8] {};
        uint32_t count = 0;
        if (FAILED(reader->QueryInterface(IPin::kIid, reinterpret_cast<void**>(pin.ReleaseAndGetAddressOf()))) || FAILED(pin->QueryPinInfo(&info))
            || !info.pFilter
            || FAILED(info.pFilter->QueryInterface(IDvdTitleRanges::kIid, reinterpret_cast<void**>(title.ReleaseAndGetAddressOf())))
            || title->GetAudioStreams(streams, &count) != S_OK)
            return {};
        // Capped at 8, the size of the array handed over.
        return std::vector<uint32_t>(streams, streams + std::min<uint32_t>(count, 8));
    }

    // The id of a program stream's stream: the start code's last byte (0xE0, 0xC0) or the
    // sub-stream id inside private stream 1 (0x80 AC-3, 0xA0 LPCM, 0x20 + n subpictures).
    int ProgramStreamId(const AVStream* stream) { return stream->id >= 0x100 ? (stream->id & 0xFF) : stream->id; }

    // The type of a DVD audio stream known only from the information file.
    HRESULT DvdAudioType(uint32_t stream, CMediaType* type)
    {
        // The low byte is the stream id, the next byte the channel count: 0x0681 is AC-3 with 6
        // channels.
        const int id = int(stream & 0xFF);
        const AVCodecID codec = id >= 0x80 && id < 0x88 ? AV_CODEC_ID_AC3
            : id >= 0x88 && id < 0x90                   ? AV_CODEC_ID_DTS
            : id >= 0xA0 && id < 0xA8                   ? AV_CODEC_ID_PCM_DVD
            : id >= 0xC0 && id < 0xE0                   ? AV_CODEC_ID_MP2
                                                        : AV_CODEC_ID_NONE;
        if (codec == AV_CODEC_ID_NONE)
            return E_INVALIDARG;
        AVCodecParametersPtr p(avcodec_parameters_alloc());
        if (!p)
            return E_OUTOFMEMORY;
        p->codec_type = AVMEDIA_TYPE_AUDIO;
        p->codec_id = codec;
        // Rate and sample size are fixed, not read from data; the channel count is clamped into
        // 1..8.
        p->sample_rate = 48000;
        p->bits_per_coded_sample = codec == AV_CODEC_ID_PCM_DVD ? 16 : 0;
        av_channel_layout_default(&p->ch_layout, std::clamp(int(stream >> 8 & 0xFF), 1, 8));
        return MediaTypeFromCodecParameters(p.get(), AVRational { 0, 1 }, type);
    }

    // Gives a DVD subtitle stream without set-up data the palette (the subtitle decoder's own
    // guess of colours is grey).
    void SetDvdPalette(AVCodecParameters* p, const std::string& palette)
    {
        // Only DVD subtitles without extradata are touched; existing set-up data is kept.
        if (p->codec_id != AV_CODEC_ID_DVD_SUBTITLE || p->extradata_size > 0 || palette.empty())
            return;
        // av_mallocz zeroes the padding past the text that FFmpeg expects after extradata; the
        // codec parameters own the block from here on.
        auto* data = static_cast<uint8_t*>(av_mallocz(palette.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!data)
            return;
        std::memcpy(data, palette.data(), palette.size());
        p->extradata = data;
        p->extradata_size = int(palette.size());
    }

} // namespace

// Per-stream state for one Pump run, indexed like m_pinOfStream.
struct CLavfDemultiplexer::StreamState {
    CLavfDemuxOutputPin* pin = nullptr;
    bool audio = false;
    bool ended = false;   // no more samples on this pin in this run
    bool started = false; // a sample went out since the start or seek
};

CLavfDemultiplexer::CLavfDemultiplexer(const CLSID& clsid, bool withConfig)
    : CBaseFilter(clsid)
    , CModuleConfig({
          CModuleParameters::Definition::Int(DEMUX_ProgramStream, 0, 0, 1),
          CModuleParameters::Definition::Int(DEMUX_ProbeSize, 5'000'000, 4096, INT32_MAX),
          CModuleParameters::Definition::Int(DEMUX_SeekByIndex, 1, 0, 1),
          CModuleParameters::Definition::Int(DEMUX_KeepTimestamps, 0, 0, 1),
          CModuleParameters::Definition::Int(DEMUX_GenerateTimes, 0, 0, 1),
          CModuleParameters::Definition::Int(DEMUX_DropCorrupt, 0, 0, 1),
      }, S_FALSE)
    , m_withConfig(withConfig)
{
    // Output pins are made later, by CreatePins, once an input is connected.
    AddPin(std::make_unique<CLavfDemuxInputPin>(this));
}

CLavfDemultiplexer::~CLavfDemultiplexer()
{
    // Normally the graph has stopped us; a filter released while running still joins its thread.
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_lock);
            m_stopping.store(true);
        }
        m_wake.notify_all();
        // A blocked SyncRead returns on flush, letting the thread reach its stop check; the flush
        // ends only after the join.
        if (m_reader)
            m_reader->BeginFlush();
        m_thread.join();
        if (m_reader)
            m_reader->EndFlush();
    }
}

HRESULT CLavfDemultiplexer::QueryOtherInterface(REFIID iid, void** ppv)
{
    // The configuration interface is offered only when the constructor asked for it.
    if (m_withConfig && iid == IModuleConfig::kIid)
        return GetInterface<IModuleConfig>(this, ppv);
    if (iid == IMediaTagSource::kIid)
        return GetInterface<IMediaTagSource>(this, ppv);
    return CBaseFilter::QueryOtherInterface(iid, ppv);
}

HRESULT CLavfDemultiplexer::GetTags(CMediaTags* tags)
{
    if (!tags)
        return E_POINTER;
    std::lock_guard state(m_stateLock);
    // While streaming, the thread may replace m_format through Reopen, so tags are read only when
    // stopped.
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    *tags = TagsOfFormat(m_format.get());
    return tags->IsEmpty() ? S_FALSE : S_OK;
}

// ---- Parameters -------------------------------------------------------------------------------

CLavfDemultiplexer::Settings CLavfDemultiplexer::CommittedSettings() const
{
    // One snapshot, so a commit between two reads cannot mix old and new values.
    const std::vector<VARIANT> values = m_parameters.Committed();
    // Each value is the lVal at the parameter's index in the single snapshot.
    auto value = [&](const Guid& id) { return values[size_t(m_parameters.IndexOf(id))].lVal; };
    Settings s;
    s.programStream = value(DEMUX_ProgramStream);
    s.probeSize = value(DEMUX_ProbeSize);
    s.seekByIndex = value(DEMUX_SeekByIndex);
    s.keepTimestamps = value(DEMUX_KeepTimestamps);
    s.generateTimes = value(DEMUX_GenerateTimes);
    s.dropCorrupt = value(DEMUX_DropCorrupt);
    return s;
}

// ---- Input ------------------------------------------------------------------------------------

int CLavfDemultiplexer::ReadBytes(void* opaque, uint8_t* buffer, int size)
{
    // opaque is the demultiplexer passed to avio_alloc_context.
    auto* self = static_cast<CLavfDemultiplexer*>(opaque);
    int32_t got = 0;
    // SyncRead takes an absolute position, so this class keeps the stream position itself in
    // m_ioPosition.
    const HRESULT hr = self->m_reader->SyncRead(self->m_ioPosition, size, buffer, &got);
    if (FAILED(hr)) {
        // While stopping, the reader is flushed on purpose.
        if (self->m_stopping.load())
            return AVERROR_EXIT;
        // Stored so OpenFormat and Pump report the reader's HRESULT instead of FFmpeg's generic
        // EIO.
        self->m_ioError.store(hr);
        return AVERROR(EIO);
    }
    self->m_ioPosition += got;
    // Zero bytes without failure is the end of the data.
    return got > 0 ? got : AVERROR_EOF;
}

int64_t CLavfDemultiplexer::SeekBytes(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<CLavfDemultiplexer*>(opaque);
    // AVSEEK_FORCE is ignored; every seek only moves m_ioPosition.
    whence &= ~AVSEEK_FORCE;
    int64_t total = -1;
    // Only AVSEEK_SIZE and SEEK_END need the length; an unknown length makes both fail with
    // ENOSYS.
    if (whence == AVSEEK_SIZE || whence == SEEK_END) {
        int64_t available = 0;
        if (FAILED(self->m_reader->Length(&total, &available)) || total < 0)
            return AVERROR(ENOSYS);
        if (whence == AVSEEK_SIZE)
            return total;
    }
    int64_t base;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = self->m_ioPosition; break;
    case SEEK_END: base = total; break;
    default: return AVERROR(EINVAL);
    }
    int64_t target;
    // Overflow or a negative target is refused; a target past the end is accepted and reads there
    // yield end of file.
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        return AVERROR(EINVAL);
    self->m_ioPosition = target;
    return target;
}

int CLavfDemultiplexer::Interrupted(void* opaque)
{
    // FFmpeg polls this during blocking work, so a stop also cuts probing and reading short.
    return static_cast<CLavfDemultiplexer*>(opaque)->m_stopping.load() ? 1 : 0;
}

HRESULT CLavfDemultiplexer::OpenFormat(const Settings& settings)
{
    // The format context refers to m_io through pb, so it goes first.
    m_format.reset();
    m_io.reset();
    m_ioPosition = 0;
    m_ioError.store(S_OK);
    m_freshlyOpened = false;

    int64_t total = -1, available = 0;
    if (FAILED(m_reader->Length(&total, &available)))
        total = -1;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
    if (!buffer)
        return E_OUTOFMEMORY;
    // Read-only: write flag 0 and no write callback.
    AVIOContext* io = avio_alloc_context(buffer, kIOBufferSize, 0, this, &ReadBytes, nullptr, &SeekBytes);
    if (!io) {
        av_free(buffer);
        return E_OUTOFMEMORY;
    }
    m_io.reset(io);
    // A source of unknown size (a live network stream) is read front to back only.
    io->seekable = total >= 0 ? AVIO_SEEKABLE_NORMAL : 0;

    AVFormatContext* format = avformat_alloc_context();
    if (!format)
        return E_OUTOFMEMORY;
    format->pb = io;
    // With custom I/O, closing the format leaves pb alone, and m_io frees it.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Each flag follows its committed setting, so Reopen with m_openedWith recreates the same
    // behaviour.
    if (settings.generateTimes)
        format->flags |= AVFMT_FLAG_GENPTS;
    if (settings.dropCorrupt)
        format->flags |= AVFMT_FLAG_DISCARD_CORRUPT;
    format->probesize = settings.probeSize;
    // Program streams show new streams at any time, so probing reads on to one of the limits;
    // the probe size is meant to be the one that counts.
    format->max_analyze_duration = kMaxAnalyzeDuration;
    format->interrupt_callback = { &CLavfDemultiplexer::Interrupted, this };
    // Any nested open gets EPERM from RefuseNestedOpen.
    format->io_open = &RefuseNestedOpen;
    format->protocol_whitelist = av_strdup("none"); // the same for containers nested inside
    if (!format->protocol_whitelist) {
        avformat_free_context(format);
        return E_OUTOFMEMORY;
    }
    // The setting forces FFmpeg's "mpeg" demuxer; otherwise the format is probed.
    const AVInputFormat* container = settings.programStream ? av_find_input_format("mpeg") : nullptr;

    auto failure = [&](int error) {
        // A reader error recorded during the call wins over FFmpeg's own code.
        const HRESULT io = m_ioError.load();
        if (FAILED(io))
            return io;
        // Data that ends before the container could be understood is no valid file either.
        return error == AVERROR_EOF ? VFW_E_INVALID_FILE_FORMAT : HResultFromAVError(error);
    };
    // On failure avformat_open_input frees the context (not our I/O context).
    int ret = avformat_open_input(&format, "", container, nullptr);
    if (ret < 0)
        return failure(ret);
    // Owned only once open succeeded, since a failed open already freed it.
    m_format.reset(format);
    ret = avformat_find_stream_info(format, nullptr);
    if (ret < 0)
        return failure(ret);
    // Stream probing can stop at a read error yet still succeed, so the recorded error is checked
    // too.
    if (FAILED(m_ioError.load()))
        return m_ioError.load();
    // Nothing has been read past probing yet, which lets Reposition skip a reopen for a start at
    // 0.
    m_freshlyOpened = true;
    return S_OK;
}

std::string CLavfDemultiplexer::PinIdFor(const AVStream* stream, std::vector<int>& kindCount) const
{
    const AVMediaType kind = stream->codecpar->codec_type;
    const char* name = kind == AVMEDIA_TYPE_VIDEO ? "Video" : kind == AVMEDIA_TYPE_AUDIO ? "Audio" : "Subtitle";
    char id[64];
    // Program streams name pins by stream id. Subtitle id 0x21 gives "Subpicture (ID 189/33 @
    // Prog# 0)"; audio 0x80 gives "Audio 0x80".
    if (m_programStream) {
        const int streamId = ProgramStreamId(stream);
        if (kind == AVMEDIA_TYPE_SUBTITLE && streamId >= 0x20 && streamId <= 0x3F)
            std::snprintf(id, sizeof id, "Subpicture (ID 189/%d @ Prog# 0)", streamId);
        else
            std::snprintf(id, sizeof id, "%s 0x%X", name, unsigned(streamId));
        return id;
    }
    // Other containers number pins per kind: "Video", then "Video 2", "Video 3".
    const int n = ++kindCount[kind == AVMEDIA_TYPE_VIDEO ? 0 : kind == AVMEDIA_TYPE_AUDIO ? 1 : 2];
    if (n == 1)
        return name;
    std::snprintf(id, sizeof id, "%s %d", name, n);
    return id;
}

HRESULT CLavfDemultiplexer::CreatePins()
{
    const AVFormatContext* format = m_format.get();
    // Set by the demuxer actually in use, so a probed program stream counts as well as a forced
    // one.
    m_programStream = std::strcmp(format->iformat->name, "mpeg") == 0;
    m_timesMayJump = (format->iformat->flags & AVFMT_TS_DISCONT) != 0;
    // Becomes the start offset CTimestampRepair is built with in Pump.
    m_startOffset = format->start_time != AV_NOPTS_VALUE ? FromAVTime(format->start_time) : 0;
    const REFERENCE_TIME containerDuration = format->duration > 0 ? FromAVTime(format->duration) : kNoTime;

    m_pinOfStream.assign(format->nb_streams, nullptr);
    m_codecOfStream.assign(format->nb_streams, AV_CODEC_ID_NONE);
    m_latePins.clear();
    // Reopen trims the stream tables back to this count, dropping late streams.
    m_probedStreams = format->nb_streams;
    std::vector<int> kindCount(3, 0);
    // Only a program stream with a reader asks upstream for a DVD palette.
    const std::string palette = m_programStream && m_reader ? DvdPaletteOf(m_reader.Get()) : std::string();
    // A DVD title's audio pins follow its information file: in its order, and also for the
    // streams that first show after the probed part (they get their pin now and their stream
    // when it shows).
    const std::vector<uint32_t> dvdAudio = m_programStream && m_reader ? DvdAudioOf(m_reader.Get()) : std::vector<uint32_t>();
    struct Candidate {
        int stream = -1; // -1: a DVD audio stream not seen yet
        int dvdId = 0;
        CMediaType type;
        std::string id;
        REFERENCE_TIME duration = kNoTime;
    };
    std::vector<Candidate> candidates;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        SetDvdPalette(stream->codecpar, palette);
        const AVCodecParameters* p = stream->codecpar;
        // A cover picture is no video stream.
        const bool wanted = (p->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            || p->codec_type == AVMEDIA_TYPE_AUDIO || p->codec_type == AVMEDIA_TYPE_SUBTITLE;
        // avg_frame_rate when both its parts are positive, else r_frame_rate.
        const AVRational rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
        Candidate c;
        // A stream without a pin is set to discard everything, so av_read_frame skips its packets.
        if (!wanted || p->codec_id == AV_CODEC_ID_NONE || FAILED(MediaTypeFromCodecParameters(p, rate, &c.type))) {
            stream->discard = AVDISCARD_ALL;
            continue;
        }
        c.stream = int(i);
        c.duration = containerDuration;
        if (stream->duration > 0 && stream->time_base.num > 0 && stream->time_base.den > 0)
            c.duration = av_rescale_q(stream->duration, stream->time_base, kReferenceTimeBase);
        c.id = PinIdFor(stream, kindCount);
        candidates.push_back(std::move(c));
    }
    // Result order: non-audio candidates in probe order, then the listed audio in information-file
    // order, whether seen or late, then any audio the file does not list.
    if (!dvdAudio.empty()) {
        std::vector<Candidate> ordered;
        auto isAudio = [format](const Candidate& c) { return c.stream >= 0 && format->streams[c.stream]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO; };
        for (Candidate& c : candidates)
            if (!isAudio(c))
                ordered.push_back(std::move(c));
        for (uint32_t listed : dvdAudio) {
            const int id = int(listed & 0xFF);
            auto seen = std::find_if(candidates.begin(), candidates.end(),
                [&](const Candidate& c) { return isAudio(c) && ProgramStreamId(format->streams[c.stream]) == id; });
            if (seen != candidates.end()) {
                ordered.push_back(std::move(*seen));
                // -2 fails isAudio, so a taken candidate is neither matched again nor appended at
                // the end.
                seen->stream = -2; // taken
                continue;
            }
            Candidate late;
            late.dvdId = id;
            late.duration = containerDuration;
            char name[32];
            std::snprintf(name, sizeof name, "Audio 0x%X", unsigned(id));
            late.id = name;
            // A listed id DvdAudioType cannot type gets no pin.
            if (SUCCEEDED(DvdAudioType(listed, &late.type)))
                ordered.push_back(std::move(late));
        }
        for (Candidate& c : candidates)
            if (isAudio(c))
                ordered.push_back(std::move(c));
        candidates = std::move(ordered);
    }
    for (Candidate& c : candidates) {
        auto pin = std::make_unique<CLavfDemuxOutputPin>(this, c.id, std::move(c.type), c.stream, c.duration);
        auto* added = static_cast<CLavfDemuxOutputPin*>(AddPin(std::move(pin)));
        m_outputs.push_back(added);
        // A late pin has no stream index until AttachLatePin finds its stream during Pump.
        if (c.stream < 0) {
            m_latePins.push_back({ c.dvdId, added, false });
            continue;
        }
        m_pinOfStream[size_t(c.stream)] = added;
        m_codecOfStream[size_t(c.stream)] = format->streams[c.stream]->codecpar->codec_id;
    }
    // An input with no usable stream fails, and OpenInput then closes it.
    return m_outputs.empty() ? VFW_E_INVALID_FILE_FORMAT : S_OK;
}

HRESULT CLavfDemultiplexer::CheckSameStreams()
{
    AVFormatContext* format = m_format.get();
    // After a reopen every pinned probed stream must sit at the same index with the same codec, or
    // the pins would carry the wrong data.
    for (size_t i = 0; i < m_pinOfStream.size(); ++i) {
        if (!m_pinOfStream[i])
            continue;
        if (i >= format->nb_streams || format->streams[i]->codecpar->codec_id != m_codecOfStream[i])
            return VFW_E_INVALID_FILE_FORMAT;
    }
    // A fresh format context has default discard values, so the unpinned streams are muted again.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = i < m_pinOfStream.size() && m_pinOfStream[i] ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    return S_OK;
}

HRESULT CLavfDemultiplexer::OpenInput(IAsyncReader* reader)
{
    if (!reader)
        return E_POINTER;
    CloseInput();
    int64_t total = -1, available = 0;
    // A known length of 0 is refused; a failed Length call lets the open go on.
    if (SUCCEEDED(reader->Length(&total, &available)) && total == 0)
        return VFW_E_FILE_TOO_SHORT;
    m_reader = reader;
    // Kept, so that Reopen opens with the same settings even after later commits.
    m_openedWith = CommittedSettings();
    HRESULT hr = OpenFormat(m_openedWith);
    if (SUCCEEDED(hr))
        hr = CreatePins();
    // Undoes partly made pins and the opened format.
    if (FAILED(hr))
        CloseInput();
    return hr;
}

void CLavfDemultiplexer::CloseInput()
{
    for (CLavfDemuxOutputPin* pin : m_outputs)
        RemovePin(pin);
    m_outputs.clear();
    m_pinOfStream.clear();
    m_codecOfStream.clear();
    m_latePins.clear();
    m_format.reset();
    m_io.reset();
    m_reader.Reset();
    m_freshlyOpened = false;
}

// ---- Seeking ----------------------------------------------------------------------------------

HRESULT CLavfDemultiplexer::SetPositions(const CLavfDemuxOutputPin& pin, REFERENCE_TIME* current, uint32_t currentFlags,
    REFERENCE_TIME* stop, uint32_t stopFlags)
{
    // Both positioning bits set at once is no valid mode.
    const uint32_t startHow = currentFlags & AM_SEEKING_PositioningBitsMask;
    const uint32_t stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
    if (startHow == AM_SEEKING_PositioningBitsMask || stopHow == AM_SEEKING_PositioningBitsMask)
        return E_INVALIDARG;
    if ((startHow != AM_SEEKING_NoPositioning && !current) || (stopHow != AM_SEEKING_NoPositioning && !stop))
        return E_POINTER;

    std::lock_guard lock(m_lock);
    REFERENCE_TIME start = m_start;
    REFERENCE_TIME end = m_stop.load();
    if (startHow == AM_SEEKING_AbsolutePositioning) {
        start = *current;
    } else if (startHow == AM_SEEKING_RelativePositioning) {
        // Relative start counts from the pin's current position.
        start = AddTimes(pin.CurrentPosition(), *current);
    }
    if (stopHow == AM_SEEKING_AbsolutePositioning) {
        end = *stop;
    } else if (stopHow == AM_SEEKING_RelativePositioning) {
        // A relative stop counts from the set stop, else from the pin's duration; with neither
        // known there is no base.
        const REFERENCE_TIME base = end != kNoStop ? end : pin.Duration();
        if (base == kNoTime)
            return E_INVALIDARG;
        end = AddTimes(base, *stop);
    }
    start = std::max<REFERENCE_TIME>(start, 0); // "unset" comes as -1: the beginning
    // A negative stop means none.
    if (end < 0)
        end = kNoStop;
    if (end != kNoStop && end < start)
        return E_INVALIDARG;

    // Every output pin passes the graph's call on: the same start again, with nothing delivered
    // since the thread went there, is no new seek.
    const bool moved = startHow != AM_SEEKING_NoPositioning && (start != m_start || m_deliveredSinceSeek);
    m_start = start;
    m_stop.store(end);
    // A running or paused thread restarts from m_start; stopped, only the pins' positions change,
    // and the next run starts there.
    if (moved && !IsStopped()) {
        m_seekRequested = true;
        m_wake.notify_all();
    }
    if (IsStopped())
        for (CLavfDemuxOutputPin* output : m_outputs)
            output->SetCurrentPosition(start);
    return S_OK;
}

HRESULT CLavfDemultiplexer::GetStopPosition(const CLavfDemuxOutputPin& pin, REFERENCE_TIME* stop) const
{
    if (!stop)
        return E_POINTER;
    const REFERENCE_TIME end = m_stop.load();
    *stop = end != kNoStop ? end : pin.Duration();
    // E_FAIL when neither a stop nor a duration is known.
    return *stop == kNoTime ? E_FAIL : S_OK;
}

// ---- Streaming --------------------------------------------------------------------------------

HRESULT CLavfDemultiplexer::Run(REFERENCE_TIME start)
{
    // The base class changes the state; the empty critical section and the notify make a thread
    // waiting in WaitUntilRunning see it.
    HRESULT hr = CBaseFilter::Run(start);
    {
        // Taking the lock orders the state change before the thread's next look at it.
        std::lock_guard lock(m_lock);
    }
    m_wake.notify_all();
    return hr;
}

HRESULT CLavfDemultiplexer::Pause()
{
    HRESULT hr = CBaseFilter::Pause();
    {
        std::lock_guard lock(m_lock);
    }
    m_wake.notify_all();
    return hr;
}

HRESULT CLavfDemultiplexer::OnStart()
{
    // Without an open input no thread is started.
    if (!m_format)
        return S_OK; // nothing connected, nothing to stream
    {
        std::lock_guard lock(m_lock);
        // Reset before the thread exists, so it never sees a previous run's stop or seek.
        m_stopping.store(false);
        m_seekRequested = false;
        m_deliveredSinceSeek = false;
    }
    try {
        m_thread = std::thread(&CLavfDemultiplexer::StreamingThread, this);
    } catch (const std::system_error&) {
        // A thread that cannot start is reported as out of memory.
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CLavfDemultiplexer::OnStop()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping.store(true);
    }
    m_wake.notify_all();
    // A read that waits for the network ends now, so the thread sees the stop.
    if (m_reader)
        m_reader->BeginFlush();
    if (m_thread.joinable())
        m_thread.join();
    if (m_reader)
        m_reader->EndFlush();
    // Cleared after the join so ReadBytes and Interrupted behave normally for the next run.
    m_stopping.store(false);
}

void CLavfDemultiplexer::StreamingThread() noexcept
{
    try {
        // Exceptions are turned into reported errors, since one leaving a thread function would
        // terminate the process.
        Stream();
    } catch (const std::bad_alloc&) {
        ReportError(E_OUTOFMEMORY);
    } catch (...) {
        ReportError(E_UNEXPECTED);
    }
}

void CLavfDemultiplexer::Stream()
{
    AVPacketPtr packet(av_packet_alloc());
    if (!packet) {
        ReportError(E_OUTOFMEMORY);
        return;
    }
    // One snapshot per run; commits take effect on the next start.
    const Settings settings = CommittedSettings();
    REFERENCE_TIME backoff = 0, backoffFor = kNoTime;
    for (;;) {
        REFERENCE_TIME start;
        bool flush;
        {
            std::lock_guard lock(m_lock);
            m_seekRequested = false;
            start = m_start;
            // Flushing is needed only if samples went out since the last seek.
            flush = m_deliveredSinceSeek;
            m_deliveredSinceSeek = false;
        }
        if (flush)
            FlushDownstream();
        // Backoff carries over only while retrying the same start.
        if (start != backoffFor)
            backoff = 0;
        bool seeked = false;
        // A failed Reposition has already reported its error (unless stopping) and counts as
        // halted.
        const Outcome outcome = Reposition(start, backoff, settings, &seeked) ? Pump(packet.get(), start, seeked, settings) : Outcome::Halted;
        if (outcome == Outcome::Stopped)
            return;
        if (outcome == Outcome::Overshot) {
            // Doubling, with saturation. For a start of 10 s the seek targets go 9, 8, 6 and 2 s;
            // a backoff of 16 s makes the target negative, so Reposition reopens from the
            // beginning.
            backoff = !backoff ? kUnitsPerSecond : backoff > INT64_MAX / 2 ? INT64_MAX : 2 * backoff;
            backoffFor = start;
            continue;
        }
        if (outcome == Outcome::Seek)
            continue;
        // Ended or halted: a new position starts over, the stop ends the thread.
        std::unique_lock lock(m_lock);
        // After an end or a halt the thread idles until a seek or a stop.
        m_wake.wait(lock, [&] { return m_stopping.load() || m_seekRequested; });
        if (m_stopping.load())
            return;
    }
}

void CLavfDemultiplexer::FlushDownstream()
{
    // Every pin begins flushing before any pin ends it.
    for (CLavfDemuxOutputPin* pin : m_outputs)
        pin->DeliverBeginFlush();
    for (CLavfDemuxOutputPin* pin : m_outputs)
        pin->DeliverEndFlush();
}

bool CLavfDemultiplexer::Reopen()
{
    // Going back through every container's own index is not possible; opening the input again
    // from its first byte is, and it gives exactly the state of the first run.
    HRESULT hr = OpenFormat(m_openedWith);
    // Streams that showed after the probing show again, perhaps in another order.
    m_pinOfStream.resize(m_probedStreams);
    m_codecOfStream.resize(m_probedStreams);
    // Late pins are detached so AttachLatePin can bind them to the streams as they show again.
    for (LatePin& late : m_latePins)
        late.attached = false;
    if (SUCCEEDED(hr))
        hr = CheckSameStreams();
    if (FAILED(hr)) {
        // A failure while stopping is expected and is not reported.
        if (!m_stopping.load())
            ReportError(hr);
        return false;
    }
    return true;
}

bool CLavfDemultiplexer::Reposition(REFERENCE_TIME start, REFERENCE_TIME backoff, const Settings& settings, bool* seeked)
{
    *seeked = false;
    bool placed = m_freshlyOpened; // nothing read yet: at the beginning already
    const REFERENCE_TIME target = start - backoff;
    // An index seek is tried only for a positive start and target, with the setting on and a
    // seekable input.
    if (start > 0 && target > 0 && settings.seekByIndex && (m_io->seekable & AVIO_SEEKABLE_NORMAL)) {
        const int64_t base = m_format->start_time != AV_NOPTS_VALUE ? m_format->start_time : 0;
        // The target goes into AV_TIME_BASE units past the container's start time. With at as both
        // target and upper bound, the seek lands at or before it, and CStartSkipper drops forward
        // to the start.
        const int64_t at = AddTimes(base, av_rescale(target, AV_TIME_BASE, kUnitsPerSecond));
        *seeked = avformat_seek_file(m_format.get(), -1, INT64_MIN, at, at, 0) >= 0;
        // A failed seek may leave the input anywhere: start over from the beginning, where
        // dropping what lies before the start reaches it too.
        placed = *seeked;
    }
    // Not already at the beginning and no successful seek: reopen from the first byte.
    if (!placed && !Reopen())
        return false;
    m_freshlyOpened = false;
    return true;
}

bool CLavfDemultiplexer::WaitUntilRunning(Outcome* why)
{
    std::unique_lock lock(m_lock);
    // Also wakes on Run or Stop, since a state other than paused ends the wait; a stop is then
    // caught by m_stopping.
    m_wake.wait(lock, [&] { return m_stopping.load() || m_seekRequested || State() != State_Paused; });
    if (m_stopping.load()) {
        *why = Outcome::Stopped;
        return false;
    }
    if (m_seekRequested) {
        *why = Outcome::Seek;
        return false;
    }
    return true;
}

void CLavfDemultiplexer::MarkDelivered()
{
    std::lock_guard lock(m_lock);
    m_deliveredSinceSeek = true;
}

FlowStatus CLavfDemultiplexer::DeliverPacket(AVPacketPtr packet, std::vector<StreamState>& streams)
{
    StreamState& state = streams[size_t(packet->stream_index)];
    CMediaSample sample = CMediaSample::FromPacket(packet.release());
    const AVPacket* p = sample.Packet();
    // Times were converted by CTimestampRepair in Pump before the packet got here.
    sample.start = p->pts;
    sample.stop = p->pts != AV_NOPTS_VALUE && p->duration > 0 ? AddTimes(p->pts, p->duration) : kNoTime;
    // Every audio packet counts as a sync point; video only on key frames.
    sample.syncPoint = state.audio || (p->flags & AV_PKT_FLAG_KEY);
    // A stream's first sample after a start or a seek is marked a discontinuity and sets
    // m_deliveredSinceSeek, so a later seek flushes.
    sample.discontinuity = !state.started;
    if (!state.started) {
        state.started = true;
        MarkDelivered();
    }
    const FlowStatus status = state.pin->Deliver(sample);
    // Packets without a pts leave the pin's position as it was.
    if (p->pts != AV_NOPTS_VALUE)
        state.pin->SetCurrentPosition(p->pts);
    return status;
}

bool CLavfDemultiplexer::AllConnectedEnded(const std::vector<StreamState>& streams) const
{
    // With no connected pin the result is false, so the streams never end by this path.
    bool anyConnected = false;
    for (const StreamState& s : streams) {
        if (!s.pin || !s.pin->IsConnected())
            continue;
        anyConnected = true;
        if (!s.ended)
            return false;
    }
    return anyConnected;
}

void CLavfDemultiplexer::EndAll(std::vector<StreamState>& streams)
{
    // Counts as delivery, so a seek after the end flushes the end-of-stream away.
    MarkDelivered();
    for (StreamState& s : streams) {
        if (s.pin && !s.ended) {
            s.ended = true;
            s.pin->DeliverEndOfStream();
        }
    }
    // A stream the title lists but the data never had ends with the others.
    for (LatePin& late : m_latePins)
        if (!late.attached)
            late.pin->DeliverEndOfStream();
}

bool CLavfDemultiplexer::AttachLatePin(int index)
{
    // Only audio streams can take a late pin, matched by program stream id.
    if (m_latePins.empty() || index < 0 || unsigned(index) >= m_format->nb_streams)
        return false;
    const AVStream* stream = m_format->streams[index];
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return false;
    for (LatePin& late : m_latePins) {
        if (late.attached || late.id != ProgramStreamId(stream))
            continue;
        if (size_t(index) >= m_pinOfStream.size()) {
            m_pinOfStream.resize(size_t(index) + 1, nullptr);
            m_codecOfStream.resize(size_t(index) + 1, AV_CODEC_ID_NONE);
        }
        // An index that already has a pin keeps it.
        if (m_pinOfStream[size_t(index)])
            return false;
        m_pinOfStream[size_t(index)] = late.pin;
        m_codecOfStream[size_t(index)] = stream->codecpar->codec_id;
        late.attached = true;
        return true;
    }
    return false;
}

bool CLavfDemultiplexer::Settle(FlowStatus status, int index, std::vector<StreamState>& streams, Outcome* outcome)
{
    // True means Pump must return *outcome; false means go on reading.
    switch (status) {
    case FlowStatus::Ok:
        return false;
    case FlowStatus::EndOfStream:
        streams[size_t(index)].ended = true;
        if (!AllConnectedEnded(streams))
            return false;
        EndAll(streams);
        *outcome = Outcome::Ended;
        return true;
    case FlowStatus::Flushing:
        *outcome = m_stopping.load() ? Outcome::Stopped : Outcome::Halted;
        return true;
    case FlowStatus::NotNegotiated:
        ReportError(VFW_E_TYPE_NOT_ACCEPTED);
        *outcome = Outcome::Halted;
        return true;
    case FlowStatus::Error:
        *outcome = Outcome::Halted;
        return true;
    }
    return false;
}

bool CLavfDemultiplexer::DeliverEach(std::vector<AVPacketPtr> packets, std::vector<StreamState>& streams, Outcome* outcome)
{
    for (AVPacketPtr& packet : packets) {
        const int index = packet->stream_index;
        // A stream that already ended takes no more samples.
        if (streams[size_t(index)].ended)
            continue;
        if (Settle(DeliverPacket(std::move(packet), streams), index, streams, outcome))
            return true;
    }
    return false;
}

CLavfDemultiplexer::Outcome CLavfDemultiplexer::Pump(AVPacket* packet, REFERENCE_TIME start, bool seeked, const Settings& settings)
{
    std::vector<StreamState> streams(m_pinOfStream.size());
    int mainVideo = -1; // the stream whose key frames decide where streaming starts
    std::vector<int> subtitles;
    for (size_t i = 0; i < streams.size(); ++i) {
        const AVMediaType kind = m_format->streams[i]->codecpar->codec_type;
        streams[i].pin = m_pinOfStream[i];
        streams[i].audio = kind == AVMEDIA_TYPE_AUDIO;
        if (kind == AVMEDIA_TYPE_SUBTITLE)
            subtitles.push_back(int(i));
        if (streams[i].pin) {
            streams[i].pin->SetCurrentPosition(start);
            // The first connected video stream guides where streaming starts.
            if (mainVideo < 0 && kind == AVMEDIA_TYPE_VIDEO && streams[i].pin->IsConnected())
                mainVideo = int(i);
        }
    }
    // Time repair runs only when the container allows jumps and the setting does not ask to keep
    // times.
    CTimestampRepair times(*m_format, m_startOffset, m_timesMayJump && !settings.keepTimestamps);
    CStartSkipper skipper(start, mainVideo, seeked, std::move(subtitles));
    int retries = 0;
    int64_t packetsRead = 0;

    for (;;) {
        Outcome outcome;
        if (!WaitUntilRunning(&outcome))
            return outcome;
        // After the wait, so no packet is read while paused.
        const int ret = av_read_frame(m_format.get(), packet);
        // Checked before the result, since a stop makes the read fail on purpose.
        if (m_stopping.load()) {
            av_packet_unref(packet);
            return Outcome::Stopped;
        }
        if (const HRESULT io = m_ioError.load(); FAILED(io)) {
            av_packet_unref(packet);
            ReportError(io);
            return Outcome::Halted;
        }
        // EAGAIN is retried up to kMaxRetries - 1 times in a row; after that it counts as an
        // error.
        if (ret == AVERROR(EAGAIN) && ++retries < kMaxRetries)
            continue;
        // Any error after at least one packet, or a clean end of file, ends the streams normally.
        if (ret < 0) {
            // Damaged data after good data ends the streams as the end of the file does.
            if (ret == AVERROR_EOF || packetsRead > 0) {
                // The video ended before the start: the other streams may go on past it.
                if (DeliverEach(skipper.TakeLeftOver(), streams, &outcome))
                    return outcome;
                EndAll(streams);
                return Outcome::Ended;
            }
            // A failure before any packet is reported as an error, not as an end.
            ReportAVError(*this, ret);
            return Outcome::Halted;
        }
        retries = 0;
        ++packetsRead;
        AVPacketPtr owned(av_packet_alloc());
        if (!owned) {
            av_packet_unref(packet);
            ReportError(E_OUTOFMEMORY);
            return Outcome::Halted;
        }
        // Moving the data out lets the one packet be reused by the next read.
        av_packet_move_ref(owned.get(), packet);
        const int index = owned->stream_index;
        // A stream that showed up after the probing has no pin, unless the DVD title listed it.
        if (index >= 0 && (size_t(index) >= streams.size() || !streams[size_t(index)].pin) && AttachLatePin(index)) {
            // Grown to cover the index AttachLatePin just added.
            streams.resize(m_pinOfStream.size());
            streams[size_t(index)].pin = m_pinOfStream[size_t(index)];
            streams[size_t(index)].audio = true;
            streams[size_t(index)].pin->SetCurrentPosition(start);
        }
        // Packets of streams without a pin are dropped.
        if (index < 0 || size_t(index) >= streams.size() || !streams[size_t(index)].pin)
            continue;
        // Converted before the stop check, since m_stop is in the converted time.
        times.Convert(owned.get());
        StreamState& state = streams[size_t(index)];
        if (state.ended)
            continue;

        // Decode order (dts) when known, else pts, decides against the stop.
        const REFERENCE_TIME order = owned->dts != AV_NOPTS_VALUE ? owned->dts : owned->pts;
        const REFERENCE_TIME stop = m_stop.load();
        // A packet at or past the stop ends its own stream; the others go on until each reaches
        // it.
        if (stop != kNoStop && order != AV_NOPTS_VALUE && order >= stop) {
            state.ended = true;
            MarkDelivered();
            if (Settle(state.pin->DeliverEndOfStream(), index, streams, &outcome))
                return outcome;
            if (AllConnectedEnded(streams)) {
                EndAll(streams);
                return Outcome::Ended;
            }
            continue;
        }

        // Drop and Held go on reading; Overshot restarts in Stream with a longer backoff; Deliver
        // sends the packet.
        switch (skipper.Take(owned)) {
        case CStartSkipper::Verdict::Drop:
        case CStartSkipper::Verdict::Held:
            continue;
        case CStartSkipper::Verdict::Overshot:
            return Outcome::Overshot;
        case CStartSkipper::Verdict::Deliver:
            break;
        }
        // The key frame before the start, and what plays with it, go first.
        if (DeliverEach(skipper.TakeReleased(), streams, &outcome))
            return outcome;
        // Delivering the released packets may have ended this stream.
        if (state.ended)
            continue;
        if (Settle(DeliverPacket(std::move(owned), streams), index, streams, &outcome))
            return outcome;
    }
}

} // namespace vidlume
