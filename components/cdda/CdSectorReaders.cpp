/*
 * Builds the sector reader for a disc. An image is copied straight through COpticalDisc, while a
 * real drive goes through libcdio-paranoia on the disc's own cdio handle. The paranoia reader
 * reads one sector per call and turns any sector paranoia gives up on into a failure, caught
 * through a thread-local flag that its callback sets.
 */
#include "CdSectorReaders.h"

#include "platform/drives/COpticalDisc.h"
#include "platform/graph/GraphInterfaces.h"

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace vidlume {

namespace {

    constexpr int kBytesPerSector = CDIO_CD_FRAMESIZE_RAW;
    // Attempts per sector before paranoia gives it up as lost.
    constexpr int kRetries = 20;

    // An image holds the samples as the disc does, little-endian.
    class CImageReader final : public ICdSectorReader {
    public:
        explicit CImageReader(COpticalDisc& disc) : m_disc(disc) { }

        HRESULT Read(int32_t sector, int count, uint8_t* out, std::string* detail) override
        {
            if (!m_disc.ReadImageSectors(sector, count, out, detail))
                return kErrorDevice;
            // On a little-endian host this loop compiles away; on a big-endian one the two bytes
            // of each 16-bit sample are swapped.
            if constexpr (std::endian::native == std::endian::big) {
                for (int i = 0; i < count * kBytesPerSector; i += 2)
                    std::swap(out[i], out[i + 1]);
            }
            return S_OK;
        }

    private:
        COpticalDisc& m_disc;
    };

    // Paranoia reports what it did through a plain function; the reading thread's own flag
    // collects the one report that matters.
    thread_local bool t_sectorLost = false;

    // PARANOIA_CB_SKIP marks a stretch paranoia skipped; every other event is ignored.
    void OnParanoiaEvent(long, paranoia_cb_mode_t mode)
    {
        if (mode == PARANOIA_CB_SKIP)
            t_sectorLost = true;
    }

    class CParanoiaReader final : public ICdSectorReader {
    public:
        CParanoiaReader(cdrom_drive_t* drive, cdrom_paranoia_t* paranoia) : m_drive(drive), m_paranoia(paranoia) { }

        // The cdio handle belongs to the disc, so the drive closes without freeing it.
        ~CParanoiaReader() override
        {
            cdio_paranoia_free(m_paranoia);
            cdio_cddap_close_no_free_cdio(m_drive);
        }

        HRESULT Read(int32_t sector, int count, uint8_t* out, std::string* detail) override
        {
            // Consecutive reads continue from where paranoia stands. An m_next of -1, at first and
            // after a failure, forces a seek.
            if (sector != m_next)
                cdio_paranoia_seek(m_paranoia, sector, SEEK_SET);
            for (int i = 0; i < count; ++i) {
                // Reset for each sector, so the flag speaks for this sector's read only.
                t_sectorLost = false;
                const int16_t* samples = cdio_paranoia_read_limited(m_paranoia, &OnParanoiaEvent, kRetries);
                if (!samples || t_sectorLost) {
                    m_next = -1;
                    *detail = "the disc cannot be read at sector " + std::to_string(sector + i);
                    return kErrorDevice;
                }
                // Each paranoia read returns one sector of 2352 bytes.
                std::memcpy(out + size_t(i) * kBytesPerSector, samples, kBytesPerSector);
            }
            m_next = sector + count;
            return S_OK;
        }

    private:
        cdrom_drive_t* m_drive;
        cdrom_paranoia_t* m_paranoia;
        int32_t m_next = -1;
    };

} // namespace

std::unique_ptr<ICdSectorReader> OpenSectorReader(COpticalDisc& disc, std::string* detail)
{
    if (disc.IsImage())
        return std::make_unique<CImageReader>(disc);
    // Paranoia's messages are discarded; the only reason given is the one in *detail.
    cdrom_drive_t* drive = cdio_cddap_identify_cdio(disc.Handle(), CDDA_MESSAGE_FORGETIT, nullptr);
    if (!drive || cdio_cddap_open(drive) != 0) {
        if (drive)
            cdio_cddap_close_no_free_cdio(drive);
        *detail = "the drive does not read audio";
        return nullptr;
    }
    cdrom_paranoia_t* paranoia = cdio_paranoia_init(drive);
    if (!paranoia) {
        cdio_cddap_close_no_free_cdio(drive);
        *detail = "the drive does not read audio";
        return nullptr;
    }
    // Full checking with the never-skip bit cleared, so paranoia gives up after kRetries attempts
    // instead of retrying without end. The skip then reaches OnParanoiaEvent.
    cdio_paranoia_modeset(paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    return std::make_unique<CParanoiaReader>(drive, paranoia);
}

} // namespace vidlume
