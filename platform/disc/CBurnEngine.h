#pragma once
// The burning engine on libburn. The burner drives are those of the drive table: real optical
// drives through their device nodes, and "burner" entries whose blank disc is a file (libburn's
// stdio: pseudo-drive). An ISO image is written as it is; a video DVD folder is made into an
// image by genisoimage (-dvd-video: the UDF bridge with VIDEO_TS first, which players need) and
// streamed into the burn through a pipe, so no second copy of the disc lands on the computer.
//
// A file used as a blank disc is blank again after a failed or aborted burn: removed when the
// burn created it, emptied otherwise. Its room is its file system's free space with what it
// holds; and it is never the image being burnt nor inside the folder being burnt, since the burn
// writes it from the first byte while the data is still being read.

#include "platform/com/ComPtr.h"
#include "platform/disc/IBurnEngine.h"

namespace vidlume {

ComPtr<IBurnEngine> CreateBurnEngine();

} // namespace vidlume
