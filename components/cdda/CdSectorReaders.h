#pragma once
// Reading a CD's audio sectors into host-order 16-bit stereo samples: through libcdio-paranoia on
// a real drive (overlapping reads verified, jitter corrected, failed sectors retried), straight
// from the file on an image. Used by one thread at a time.

#include "platform/com/HResult.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vidlume {

class COpticalDisc;

class ICdSectorReader {
public:
    virtual ~ICdSectorReader() = default;
    // count sectors from the disc's sector (from the start of its program area) into out, which
    // holds count * 2352 bytes. A failure, with the reason in *detail, means the sectors could not
    // be read even after retrying; out then holds nothing usable.
    virtual HRESULT Read(int32_t sector, int count, uint8_t* out, std::string* detail) = 0;
};

// The reader that suits the disc; null, with the reason, when the drive refuses audio reading.
// The disc must outlive the reader.
std::unique_ptr<ICdSectorReader> OpenSectorReader(COpticalDisc& disc, std::string* detail);

} // namespace vidlume
