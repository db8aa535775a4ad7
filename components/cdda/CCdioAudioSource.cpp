/*
 * Reads the chosen CD track on its own thread and delivers it as timed PCM samples of 25 sectors
 * each. SetDrive opens the disc and SetTrack picks the track's sector range, both only while
 * stopped and unconnected. OnStart then runs Stream, which reads from the pin's chosen start
 * sector to the track's end and finishes with end of stream. OnStop raises m_stopping, which
 * Stream checks before each chunk, and joins the thread.
 */
#include "CCdioAudioSource.h"

#include "CCdioAudioPin.h"
#include "CdSectorReaders.h"
#include "components/ffmpeg/FFmpegHolders.h"
#include "platform/drives/COpticalDisc.h"

#include <QString>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace vidlume {

namespace {
    // A third of a second per sample: small enough for a smooth progress, large enough to cost nothing.
    constexpr int kSectorsPerSample = 25;
} // namespace

// The pin's unique_ptr passes to AddPin; m_output keeps just the raw pointer it returns.
CCdioAudioSource::CCdioAudioSource() : CBaseFilter(CLSID_CDAudioSource)
{
    m_output = static_cast<CCdioAudioPin*>(AddPin(std::make_unique<CCdioAudioPin>(this)));
}

CCdioAudioSource::~CCdioAudioSource()
{
    // Normally the graph has stopped us; a filter released while running still joins its thread.
    m_stopping.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

HRESULT CCdioAudioSource::QueryOtherInterface(REFIID iid, void** ppv)
{
    if (iid == ICDAudioSource::kIid)
        return GetInterface<ICDAudioSource>(this, ppv);
    return CBaseFilter::QueryOtherInterface(iid, ppv);
}

HRESULT CCdioAudioSource::SetDrive(const std::string& drive)
{
    std::lock_guard lock(m_stateLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    if (m_output->IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    // The old disc and track are cleared first, so a refused drive leaves none: SetTrack then
    // answers VFW_E_WRONG_STATE and the pin refuses every type.
    m_disc.reset();
    m_firstSector = m_sectors = 0;
    const QString name = QString::fromStdString(drive);
    // Only a drive letter with its colon, such as "D:", is taken.
    if (name.size() != 2 || !name[0].isLetter() || name[1] != QLatin1Char(':'))
        return E_INVALIDARG;
    QString error;
    std::unique_ptr<COpticalDisc> disc = COpticalDisc::OpenDrive(name[0], &error);
    // A drive without a disc, or a disc without a table of contents, has no track to offer.
    if (disc && disc->Tracks().isEmpty())
        error = disc->TocError();
    if (!disc || disc->Tracks().isEmpty()) {
        ReportError(VFW_E_NOT_FOUND, drive + " " + error.toStdString());
        return VFW_E_NOT_FOUND;
    }
    m_disc = std::move(disc);
    return S_OK;
}

HRESULT CCdioAudioSource::SetTrack(uint16_t position)
{
    std::lock_guard lock(m_stateLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    if (m_output->IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    if (!m_disc)
        return VFW_E_WRONG_STATE;
    // Cleared before checking, so a refused track leaves TrackSectors at 0.
    m_firstSector = m_sectors = 0;
    const QList<CDiscTrack>& tracks = m_disc->Tracks();
    if (position >= tracks.size()) {
        // position counts from 0 and the message from 1: position 12 on a 12-track disc reads "no
        // track 13; it has 12".
        ReportError(E_INVALIDARG, "the disc has no track " + std::to_string(position + 1) + "; it has " + std::to_string(tracks.size()));
        return E_INVALIDARG;
    }
    const CDiscTrack& track = tracks[position];
    // A data track holds no sound: read as audio it would be noise.
    if (!track.audio) {
        ReportError(VFW_E_INVALID_FILE_FORMAT, "track " + std::to_string(track.number) + " is a data track, not music: it is not converted");
        return VFW_E_INVALID_FILE_FORMAT;
    }
    m_firstSector = track.start;
    m_sectors = track.length;
    // A new track starts from its beginning, whatever start the pin held before.
    m_startSector.store(0);
    m_output->SetCurrentPosition(0);
    return S_OK;
}

HRESULT CCdioAudioSource::OnStart()
{
    if (!m_output->IsConnected() || !m_disc || m_sectors <= 0)
        return S_OK; // nothing connected, nothing to read
    m_stopping.store(false);
    // std::thread throws system_error when it cannot start a thread.
    try {
        m_thread = std::thread(&CCdioAudioSource::StreamingThread, this);
    } catch (const std::system_error&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void CCdioAudioSource::OnStop()
{
    m_stopping.store(true);
    if (m_thread.joinable())
        m_thread.join();
    m_stopping.store(false);
}

void CCdioAudioSource::StreamingThread() noexcept
{
    // An exception escaping the thread function would end the process; here it becomes a reported
    // error instead.
    try {
        Stream();
    } catch (const std::bad_alloc&) {
        ReportError(E_OUTOFMEMORY);
    } catch (...) {
        ReportError(E_UNEXPECTED);
    }
}

void CCdioAudioSource::Stream()
{
    std::string detail;
    // A fresh reader is opened for each run, so a paranoia reader's position never carries over
    // from one run to the next.
    std::unique_ptr<ICdSectorReader> reader = OpenSectorReader(*m_disc, &detail);
    if (!reader) {
        ReportError(kErrorDevice, detail);
        return;
    }
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    bool first = true;
    for (int32_t sector = m_startSector.load(); sector < m_sectors;) {
        if (m_stopping.load())
            return;
        // Reads whole chunks of 25 sectors and then a shorter last one: a 110-sector track reads
        // 25, 25, 25, 25, then 10.
        const int count = std::min(kSectorsPerSample, m_sectors - sector);
        AVFramePtr frame(av_frame_alloc());
        if (!frame)
            return ReportError(E_OUTOFMEMORY);
        frame->format = AV_SAMPLE_FMT_S16;
        frame->sample_rate = kSampleRate;
        // 25 sectors make 25 * 588 = 14,700 samples. Packed stereo S16 puts them all in data[0],
        // 58,800 bytes, which is the 25 * 2352 the reader writes.
        frame->nb_samples = count * kSamplesPerSector;
        if (av_channel_layout_copy(&frame->ch_layout, &stereo) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
            return ReportError(E_OUTOFMEMORY);
        // The loop's sector counts from the track's start; the reader wants it counted from the
        // start of the program area.
        HRESULT hr = reader->Read(m_firstSector + sector, count, frame->data[0], &detail);
        if (FAILED(hr))
            return ReportError(hr, detail);
        // Times count from the track's start, so after a seek to sector 150 the first sample
        // starts at 20,000,000 units.
        const REFERENCE_TIME start = CCdioAudioPin::SectorsToTime(sector), stop = CCdioAudioPin::SectorsToTime(sector + count);
        frame->pts = start;
        CMediaSample sample = CMediaSample::FromFrame(frame.release());
        sample.start = start;
        sample.stop = stop;
        sample.syncPoint = true;
        sample.discontinuity = first;
        first = false;
        const FlowStatus status = m_output->Deliver(sample);
        sector += count;
        m_output->SetCurrentPosition(stop);
        if (status != FlowStatus::Ok)
            return; // stopping, or downstream wants no more, or has reported its own failure
    }
    // Reached only after the last sector; a stop or a failure ends the run without end of stream.
    m_output->DeliverEndOfStream();
}

} // namespace vidlume
