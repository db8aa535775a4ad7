#pragma once
// The component tests' scripted source. It delivers its samples in order from a streaming thread
// of its own, the way a demultiplexer does, then the end of every stream. The samples are made
// before the run - a fixture's compressed packets read with libavformat, synthetic pictures and
// sound, whatever a test adds - or, for long raw streams, by a generator on the streaming thread.
// The first sample on each pin is a discontinuity.
//
// A pin whose receiver answers EndOfStream gets nothing more. Flushing (the graph stops), Error
// (the receiver reported why) and NotNegotiated (reported here as VFW_E_TYPE_NOT_ACCEPTED, as a
// parser reports it) end the thread without an end of stream. It can hold before a chosen
// sample until the graph stops it, so a test stops a graph in the middle of a stream at a known
// point; every wait for it is bounded.

#include "components/ffmpeg/CodecMediaTypes.h"
#include "platform/graph/CBaseFilter.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vidlume::test {

// How FromFile changes what the file holds, for the cases a clean file does not cover.
struct FileSourceOptions {
    bool stripTimestamps = false;                   // packets carry no pts or dts
    int damagedVideoPacket = -1;                    // this video packet's payload is overwritten with garbage
    std::function<void(CMediaType&)> editVideoType; // what the pins announce, changed
    std::function<void(CMediaType&)> editAudioType;
};

// Raw pictures (a moving gradient) and sound (a 440 Hz tone) for Synthetic.
struct SyntheticMedia {
    std::optional<VideoFormat> video = VideoFormat { AV_PIX_FMT_YUV420P, 320, 240, { 1, 1 }, 400'000 };
    std::optional<AudioFormat> audio = AudioFormat { AV_SAMPLE_FMT_S16, 44100, 2 };
    REFERENCE_TIME duration = 2 * kUnitsPerSecond;
};

class CTestSource final : public CBaseFilter {
public:
    static constexpr CLSID kClsid = MakeGuid("7E570000-0000-4000-8000-000000000001");
    // Makes the sample with this index (from 0) on the streaming thread.
    using Generator = std::function<CMediaSample(int index)>;

    CTestSource();
    ~CTestSource() override;

    // The first video and the first audio stream of a media file on pins "Video" and "Audio"
    // (those the file has), their packets in file order with times in reference time, typed as
    // MediaTypeFromCodecParameters types them. Null (and a test failure) when the file cannot be
    // read.
    static ComPtr<CTestSource> FromFile(const std::string& path, const FileSourceOptions& options = {});
    // A 440 Hz tone in the packed sample format, as decoded frames of 1024 samples on pin "Audio".
    static ComPtr<CTestSource> FromAudio(const AudioFormat& format, double seconds);
    // Synthetic pictures in the video format on "Video" and sound on "Audio" (those the media
    // has), decoded frames in time order.
    static ComPtr<CTestSource> Synthetic(const SyntheticMedia& media);
    // count samples from the generator on one pin "Out" offering the type.
    static ComPtr<CTestSource> Generated(const CMediaType& type, int count, Generator generate);

    // A pin that offers exactly this type and connects only with it.
    IPin* AddOutput(const std::string& id, const CMediaType& type);
    // A sample for the pin, delivered after those added before.
    void Add(const std::string& pin, const CMediaSample& sample);

    IPin* Pin(const std::string& id) const;
    // The number of samples the source delivers, on all pins.
    size_t SampleCount() const;
    // The samples a pin delivers, in order (sharing their data with what is delivered).
    std::vector<CMediaSample> SamplesOn(const std::string& pin) const;
    // Every byte of the audio frames the source delivers, in order (packed formats).
    std::vector<uint8_t> AudioBytes() const;

    // Before delivering the sample with this index (all pins counted), or the first one that
    // starts at or after the time, wait until stopped.
    void HoldBefore(size_t index) { m_holdAt = index; }
    void HoldAt(REFERENCE_TIME time);
    // Waits until the streaming thread holds or has ended; false (and a test failure) when that
    // takes more than ten seconds.
    bool WaitUntilHeld();
    // The start time of the last sample delivered on a pin; kNoTime before any.
    REFERENCE_TIME LastStart(const std::string& pin) const;
    bool ThreadRunning() const { return m_thread.joinable(); }

protected:
    HRESULT OnStart() override;
    void OnStop() override;

private:
    class COutput;
    struct Item {
        COutput* pin;
        CMediaSample sample;
    };

    COutput* Output(const std::string& id) const;
    void Stream();
    // Holds before sample i when asked to; false once stopping.
    bool MayDeliver(size_t i, const CMediaSample& sample);

    std::vector<COutput*> m_outputs;
    std::vector<Item> m_items;
    COutput* m_generatedOn = nullptr;
    int m_generatedCount = 0;
    Generator m_generate;
    size_t m_holdAt = SIZE_MAX;
    REFERENCE_TIME m_holdTime = kNoTime;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stopping = false;
    bool m_heldOrEnded = false;
    std::thread m_thread;
};

} // namespace vidlume::test
