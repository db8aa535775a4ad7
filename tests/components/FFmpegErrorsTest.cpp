#include "components/ffmpeg/FFmpegHolders.h"
#include "platform/graph/GraphInterfaces.h"

#include <cerrno>

#include <gtest/gtest.h>

using namespace vidlume;

// FFmpeg's own codes have meanings of their own; the system's errors it passes on read as the
// system's table has them, so a full disk is the same code behind a multiplexer as behind a file.
TEST(FFmpegErrorsTest, AVErrorsBecomeResultCodes)
{
    struct Case {
        int error;
        HRESULT expected;
    };
    const Case cases[] = {
        { 0, S_OK },
        { 5, S_OK },
        { AVERROR_INVALIDDATA, VFW_E_INVALID_FILE_FORMAT },
        { AVERROR_DECODER_NOT_FOUND, VFW_E_UNKNOWN_FILE_TYPE },
        { AVERROR_DEMUXER_NOT_FOUND, VFW_E_UNKNOWN_FILE_TYPE },
        { AVERROR_HTTP_NOT_FOUND, HResultFromWin32(ERROR_FILE_NOT_FOUND) },
        { AVERROR_HTTP_UNAUTHORIZED, E_ACCESSDENIED },
        { AVERROR_HTTP_FORBIDDEN, E_ACCESSDENIED },
        { AVERROR(ETIMEDOUT), VFW_E_TIMEOUT },
        { AVERROR_EXIT, E_ABORT },
        { AVERROR_EOF, E_FAIL },
        { AVERROR_BUG, E_FAIL },
        { AVERROR(ENOSPC), kErrorDiskFull },
        { AVERROR(ENOENT), HResultFromWin32(ERROR_FILE_NOT_FOUND) },
        { AVERROR(ENOMEM), E_OUTOFMEMORY },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HResultFromAVError(c.error), c.expected) << AVErrorText(c.error) << ": " << HResultToString(HResultFromAVError(c.error));

    for (int error : { ENOENT, ENOTDIR, EEXIST, EACCES, EPERM, EROFS, ENOSPC, EDQUOT, EFBIG, ENAMETOOLONG, EINVAL, ENOMEM, EIO, EPIPE })
        EXPECT_EQ(HResultFromAVError(AVERROR(error)), HResultFromErrno(error)) << "errno " << error;
}
