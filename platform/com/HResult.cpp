/*
 * Maps errno values to result codes through one fixed table, and turns errno values and result
 * codes into text for error reports. Several errno values share one code, so the errno cannot be
 * read back from the result.
 */
#include "HResult.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vidlume {

HRESULT HResultFromErrno(int error)
{
    switch (error) {
    case 0: return S_OK;
    case ENOENT: return HResultFromWin32(ERROR_FILE_NOT_FOUND);
    case ENOTDIR: return HResultFromWin32(ERROR_PATH_NOT_FOUND);
    case EEXIST: return kErrorFileExists;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return E_ACCESSDENIED;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EFBIG: return kErrorFileTooLarge;
    case ENAMETOOLONG: return kErrorNameTooLong;
    case EINVAL: return E_INVALIDARG;
    case ENOMEM: return E_OUTOFMEMORY;
    case EIO: return kErrorDevice;
    default: return E_FAIL;
    }
}

std::string ErrnoText(int error)
{
    char buf[256];
    return strerror_r(error, buf, sizeof buf);
}

std::string HResultToString(HRESULT hr)
{
    char buf[16];
    // The cast to unsigned prints a failure such as E_FAIL as 0x80004005, not as a negative
    // number; the ten characters and the terminator fit in the 16-byte buffer.
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<uint32_t>(hr));
    return buf;
}

} // namespace vidlume
