#pragma once
// The sound group of a rendered timeline, from a music file read with libavformat and decoded
// with libavcodec (MP3, AAC/M4A, WAV and whatever else FFmpeg reads): the sound in the group's
// format (resampled and remixed with swresample), sample-exact over the range - silence before
// the music's start on the timeline, the music from its media start, silence after it ends or
// after its stop, and silence throughout for a group without music - delivered a tenth of a
// second at a time, ending exactly at the range's length. The music plays at its own speed from
// its media start: a media stop that differs from the length on the timeline does not stretch it.
//
// The file is opened by Create and stays open until the filter goes. A start position seeks in
// it (or, for a file that cannot seek, reads it again from its beginning) and drops what lies
// before the position. A packet that does not decode is skipped, as players do; a file that can
// no longer be read stops the stream with EC_ERRORABORT.

#include "CTimelineGroupSource.h"

#include "components/codecs/CSwrResampler.h"
#include "components/ffmpeg/FFmpegHolders.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidlume {

class CLavfMusicTrackSource final : public CTimelineGroupSource {
public:
    struct Music {
        std::string path;
        REFERENCE_TIME start = 0; // on the rendered range, from 0
        REFERENCE_TIME stop = 0;
        REFERENCE_TIME mediaStart = 0; // the file's position heard at start
    };

    // Opens the music (when there is some) and finds its first sound stream and decoder; on
    // failure the reason, with FFmpeg's words in *detail, and no filter.
    static HRESULT Create(const CMediaType& type, std::optional<Music> music, REFERENCE_TIME length, ComPtr<CLavfMusicTrackSource>* source, std::string* detail);

    CLavfMusicTrackSource(const CMediaType& type, const AudioFormat& format, std::optional<Music> music, REFERENCE_TIME length);
    ~CLavfMusicTrackSource() override;

protected:
    bool Stream(REFERENCE_TIME from) override;

private:
    HRESULT Open(std::string* detail);
    // Positions the decoder so the next sound taken is the media time's.
    HRESULT SeekMusic(REFERENCE_TIME mediaTime, std::string* detail);
    // Decodes until more sound is pending; false at the end of the music. A read failure is
    // returned in *hr.
    bool DecodeMore(HRESULT* hr, std::string* detail);
    void Take(const CSwrResampler::Output& output);

    AudioFormat m_format;
    int m_blockAlign;
    std::optional<Music> m_music;
    AVInputFormatContextPtr m_input;
    AVCodecContextPtr m_decoder;
    int m_stream = -1;
    std::unique_ptr<CSwrResampler> m_resampler;
    bool m_used = false;       // read since opened: a new start must seek
    bool m_draining = false;   // the file ended; the decoder gives what it holds
    int64_t m_dropSamples = 0; // of the output format, before the sought position
    REFERENCE_TIME m_seekTarget = kNoTime; // until the first decoded frame after a seek
    std::vector<uint8_t> m_pending; // decoded sound in the output format
    size_t m_pendingOffset = 0;
};

} // namespace vidlume
