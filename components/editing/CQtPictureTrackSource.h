#pragma once
// The video group of a rendered timeline, from still pictures read with Qt's image readers (BMP,
// JPEG, PNG and the other formats Qt reads): frames of the group's size in 32-bit RGB at the
// group's frame rate, each frame showing the picture whose interval holds the frame's start
// (black where none does), a JPEG's EXIF orientation applied, and fitted into the frame as its
// source's stretch mode says: RESIZEF_PRESERVEASPECTRATIO whole with its aspect ratio kept and
// black borders, RESIZEF_CROP filling the frame with its aspect ratio kept and its middle shown,
// RESIZEF_STRETCH filling the frame. Frame n starts at n / rate; every frame that starts before
// the range's length is delivered, the last one stopping at the length.
//
// Each picture is decoded once (JPEGs at a reduced scale where the frame is smaller), on a helper
// thread while the picture before it is on screen, and all frames of its interval share that one
// picture's buffer; only the picture on screen and the next one are held, so memory does not
// grow with the number of pictures.
//
// The output pin offers the frames as 32-bit RGB first and then as I420 of the same size and
// rate: a consumer that takes only I420 (an encoder) connects directly and gets each picture
// converted once, instead of a colour converter between them converting every frame. A picture that
// cannot be read then stops the stream with EC_ERRORABORT and the reader's words.

#include "CTimelineGroupSource.h"

#include "components/ffmpeg/FFmpegHolders.h"

#include <string>
#include <vector>

namespace vidlume {

class CQtPictureTrackSource final : public CTimelineGroupSource {
public:
    struct Picture {
        REFERENCE_TIME start = 0; // on the rendered range, from 0
        REFERENCE_TIME stop = 0;
        std::string path;
        int stretchMode = RESIZEF_PRESERVEASPECTRATIO;
    };

    // pictures: later entries win where intervals overlap.
    CQtPictureTrackSource(int width, int height, AVRational frameRate, std::vector<Picture> pictures, REFERENCE_TIME length);
    ~CQtPictureTrackSource() override;

    // Whether the file can be opened and names a picture format Qt reads (without decoding it):
    // S_OK, or the reason with the reader's words in *detail.
    static HRESULT CheckPicture(const std::string& path, std::string* detail);

    // The picture fitted into a black frame of the size as the stretch mode says, as 32-bit RGB
    // (AV_PIX_FMT_BGRA, opaque).
    static HRESULT RenderPicture(const std::string& path, int stretchMode, int width, int height, AVFramePtr* frame, std::string* detail);

protected:
    bool Stream(REFERENCE_TIME from) override;

private:
    struct Decoded {
        HRESULT hr = S_OK;
        AVFramePtr frame;
        std::string detail;
    };

    REFERENCE_TIME FrameStart(int64_t n) const;
    // The picture on screen at t (-1: none, black), and the one that follows picture index
    // (or black) shown at t.
    int PictureAt(REFERENCE_TIME t) const;
    int PictureAfter(int index, REFERENCE_TIME t) const;
    // The picture (or black for -1) as a frame; reads only what the constructor set, so it may
    // run beside the streaming thread.
    Decoded Decode(int index, bool yuv) const;

    int m_width, m_height;
    AVRational m_rate;
    std::vector<Picture> m_pictures;
};

} // namespace vidlume
