#pragma once
// Draws DVD subpictures into decoded pictures: the subpicture packets (FFmpeg's dvdsub decoder,
// with the disc's palette when the stream's set-up data carries one as "palette: rrggbb, ...")
// are decoded as they arrive and kept until their display time is over; each picture gets the
// ones showing at its time blended in. Pictures in 4:2:0 YUV (what MPEG-2 decodes to) are drawn
// into; others pass unchanged.
//
// Thread-safe: the subpicture pin and the video pin may deliver on different threads.

#include "components/ffmpeg/FFmpegHolders.h"
#include "platform/graph/FilterAuthoring.h"
#include "platform/graph/GraphInterfaces.h"

#include <mutex>
#include <vector>

namespace vidlume {

class CDvdSubpictureOverlay {
public:
    CDvdSubpictureOverlay() = default;
    ~CDvdSubpictureOverlay();
    CDvdSubpictureOverlay(const CDvdSubpictureOverlay&) = delete;
    CDvdSubpictureOverlay& operator=(const CDvdSubpictureOverlay&) = delete;

    // Whether the type is a DVD subpicture stream this overlay takes.
    static bool Accepts(const CMediaType& type);

    // Opens the subpicture decoder for the type (at the start of streaming); Close forgets every
    // subpicture. A failure leaves the overlay closed: pictures then pass unchanged.
    HRESULT Open(const CMediaType& type);
    void Close();

    // One subpicture packet with its presentation time (100 ns). A packet that does not decode
    // is dropped: a damaged subtitle never ends a conversion.
    void Receive(const AVPacket& packet, REFERENCE_TIME start);
    // A seek: the subpictures received so far belong to the old position.
    void Flush();

    // Blends the subpictures showing at time t into the picture, making its data its own first
    // (the decoder may still hold the buffers as references). S_OK when something was drawn,
    // S_FALSE when nothing shows, E_OUTOFMEMORY when the picture could not be copied.
    HRESULT Draw(AVFrame* picture, REFERENCE_TIME t);

private:
    struct Bitmap {
        int x = 0, y = 0, width = 0, height = 0;
        std::vector<uint8_t> y_, u, v, alpha; // per pixel, alpha 0..255
    };
    struct Shown {
        REFERENCE_TIME begin = 0;
        REFERENCE_TIME end = INT64_MAX;
        std::vector<Bitmap> bitmaps;
    };

    mutable std::mutex m_lock;
    AVCodecContextPtr m_codec;
    std::vector<Shown> m_shown; // by begin
};

} // namespace vidlume
