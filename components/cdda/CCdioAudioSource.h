#pragma once
// The audio CD track source (CLSID_CDAudioSource) on libcdio: reads one track of the disc in an
// optical drive of the drive table and delivers it as 44.1 kHz 16-bit stereo PCM frames on its
// output pin "Audio", then the end of stream exactly at the track's last sector.
//
// A real drive is read through libcdio-paranoia, which verifies overlapping reads, corrects
// jitter and retries failed sectors; an image is read straight (cdio_read_audio_sectors). A
// sector that cannot be read even so stops the stream with EC_ERRORABORT: a gap of silence or
// noise is never passed off as the track.
//
// Control through ICDAudioSource (drive, then track) while stopped and before the output pin
// connects. The disc stays open from SetDrive until the filter is released. Reading runs on the
// filter's own streaming thread, started when the graph leaves the stopped state and joined in Stop.

#include "platform/graph/CBaseFilter.h"
#include "platform/graph/CDAudioInterfaces.h"

#include <atomic>
#include <memory>
#include <thread>

namespace vidlume {

class CCdioAudioPin;
class COpticalDisc;

class CCdioAudioSource final : public CBaseFilter, public ICDAudioSource {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kSamplesPerSector = 588;
    static constexpr int kBytesPerSector = 2352;

    CCdioAudioSource();
    ~CCdioAudioSource() override;

    VIDLUME_UNKNOWN_VIA(CBaseFilter)

    // ICDAudioSource. VFW_E_NOT_STOPPED while streaming, VFW_E_ALREADY_CONNECTED once the output
    // is connected; SetTrack before SetDrive is VFW_E_WRONG_STATE.
    HRESULT SetDrive(const std::string& drive) override;
    HRESULT SetTrack(uint16_t position) override;

    // Of the chosen track; 0 before one is chosen.
    int32_t TrackSectors() const { return m_sectors; }
    // Where the next run starts, in sectors from the track's start (the pin's seeking).
    void SetStartSector(int32_t sector) { m_startSector.store(sector); }

protected:
    HRESULT QueryOtherInterface(REFIID iid, void** ppv) override;
    HRESULT OnStart() override;
    void OnStop() override;

private:
    void StreamingThread() noexcept;
    void Stream();

    CCdioAudioPin* m_output;
    std::unique_ptr<COpticalDisc> m_disc;
    int32_t m_firstSector = 0; // of the track, from the start of the disc's program area
    int32_t m_sectors = 0;
    std::atomic<int32_t> m_startSector { 0 };
    std::thread m_thread;
    std::atomic<bool> m_stopping { false };
};

} // namespace vidlume
