#pragma once
// Owners for FFmpeg objects, and the one place where FFmpeg error codes become HRESULTs.

#include "platform/com/HResult.h"
#include "platform/graph/MediaType.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace vidlume {

class CBaseFilter;

struct AVPacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct AVFrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct AVCodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct AVCodecParametersDeleter {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
struct SwsContextDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrContextDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
// A custom I/O context and its buffer (which FFmpeg may have replaced).
struct AVIOContextDeleter {
    void operator()(AVIOContext* io) const
    {
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};
// An I/O context opened by FFmpeg itself with avio_open2 (a file or a network address).
struct AVIOOpenedContextDeleter {
    void operator()(AVIOContext* io) const { avio_closep(&io); }
};
struct AVDictionaryDeleter {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};
// An input format context opened with avformat_open_input.
struct AVInputFormatContextDeleter {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
// An output format context (its pb is owned elsewhere).
struct AVOutputFormatContextDeleter {
    void operator()(AVFormatContext* f) const { avformat_free_context(f); }
};

using AVPacketPtr = std::unique_ptr<AVPacket, AVPacketDeleter>;
using AVFramePtr = std::unique_ptr<AVFrame, AVFrameDeleter>;
using AVCodecContextPtr = std::unique_ptr<AVCodecContext, AVCodecContextDeleter>;
using AVCodecParametersPtr = std::unique_ptr<AVCodecParameters, AVCodecParametersDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;
using AVIOContextPtr = std::unique_ptr<AVIOContext, AVIOContextDeleter>;
using AVIOOpenedContextPtr = std::unique_ptr<AVIOContext, AVIOOpenedContextDeleter>;
using AVDictionaryPtr = std::unique_ptr<AVDictionary, AVDictionaryDeleter>;
using AVInputFormatContextPtr = std::unique_ptr<AVFormatContext, AVInputFormatContextDeleter>;
using AVOutputFormatContextPtr = std::unique_ptr<AVFormatContext, AVOutputFormatContextDeleter>;

// Reference time (100 ns) as an FFmpeg time base.
constexpr AVRational kReferenceTimeBase { 1, 10'000'000 };

// FFmpeg's error as a result code: the system's errors FFmpeg passes on as HResultFromErrno
// reads them (a full disk, a missing file, access denied ...), HTTP 404 as file not found, 401
// and 403 as access denied, invalid data, a missing decoder or demultiplexer, a time-out and an
// interruption with their own codes; everything else is E_FAIL.
HRESULT HResultFromAVError(int error);
// FFmpeg's words for its error (av_strerror).
std::string AVErrorText(int error);

// Reports FFmpeg's error as the filter's failure (ReportError), with FFmpeg's words for it.
void ReportAVError(CBaseFilter& filter, int error);

// For code that hands a failure back as a result code before anyone reports it: turns FFmpeg's
// error into the code and keeps FFmpeg's words for the report.
class CAVErrorText {
public:
    HRESULT Keep(int error)
    {
        m_text = AVErrorText(error);
        return HResultFromAVError(error);
    }
    const std::string& Text() const { return m_text; }
    void Clear() { m_text.clear(); }

private:
    std::string m_text;
};

} // namespace vidlume
