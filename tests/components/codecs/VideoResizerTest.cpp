/*
 * Decodes the 320x240, 25 fps H.264 fixture and passes it through the video resizer into a
 * recording sink, then checks the size, frame rate, pixel format, colour matrix and black bars of
 * what arrived. The resizer is always configured before the graph is connected, because its output
 * size is fixed once it is connected. MeanLuma reads the luma plane of the one picture the sink
 * keeps, the first, to tell the bars from the test picture. The last test checks that a commit
 * changing the size is refused after connection while an unchanged size still passes.
 */
#include "TestGraph.h"

#include "components/ffmpeg/CodecMediaTypes.h"
#include "platform/graph/ModuleParameterIds.h"
#include "tests/components/Fixtures.h"

#include <gtest/gtest.h>

using namespace vidlume;
using namespace vidlume::test;

namespace {


// Mean luma of a rectangle of the first frame's Y plane.
double MeanLuma(const AVFrame* f, int x, int y, int w, int h)
{
    // Averages the Y plane over rows [y, y + h) and columns [x, x + w), stepping rows by linesize
    // so padding is skipped; the caller keeps the rectangle inside the picture. For example, the
    // pillarbox case reads a 80x360 strip, which is 28800 bytes.
    double sum = 0;
    for (int r = y; r < y + h; ++r)
        for (int c = x; c < x + w; ++c)
            sum += f->data[0][r * f->linesize[0] + c];
    return sum / (double(w) * h);
}

} // namespace

// Decoded 320x240 (4:3) pictures resized: size, letterbox and pillarbox bars where the aspect
// ratio asks for them, stretching when it is not kept.
TEST(VideoResizerTest, ResizesAndKeepsTheAspectRatio)
{
    // Worked bars for the 320x240 (4:3) source: into 640x360 the kept width is 360 * 4/3 = 480,
    // leaving (640 - 480) / 2 = 80 columns each side; into 320x320 the height is 320 * 3/4 = 240,
    // leaving 40 rows each side; announced 16:9 into 640x480 gives 640 * 9/16 = 360 rows, leaving
    // 60 each side.
    struct Case {
        const char* name;
        uint32_t width, height, keep;
        const char* announcedAspect; // the picture aspect the source announces, "" for its own
        int outWidth, outHeight;
        int barLeft, barTop; // black columns at the left, rows at the top
    };
    const Case cases[] = {
        { "pillarbox", 640, 360, 1, "", 640, 360, 80, 0 },
        { "stretched", 640, 360, 0, "", 640, 360, 0, 0 },
        { "letterbox", 320, 320, 1, "", 320, 320, 0, 40 },
        { "same aspect", 640, 480, 1, "", 640, 480, 0, 0 },
        { "odd sizes round down", 321, 241, 1, "", 320, 240, 0, 0 },
        { "source size", 0, 0, 1, "", 320, 240, 0, 0 },
        { "wide pixels fill 16:9", 640, 360, 1, "16:9", 640, 360, 0, 0 },
        { "wide pixels in 4:3", 640, 480, 1, "16:9", 640, 480, 0, 60 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileSourceOptions options;
        // Only cases with an announced aspect edit the type, and the edit always writes 16:9; the
        // text of the field is not parsed.
        if (*c.announcedAspect) {
            options.editVideoType = [](CMediaType& t) {
                VIDEOINFOHEADER2 header = *t.VideoInfo2();
                // The extra data is copied out before SetVideoInfo2 rewrites the format block and
                // is passed back, so the decoder still gets its set-up data.
                const std::vector<uint8_t> extra = t.ExtraData();
                header.dwPictAspectRatioX = 16;
                header.dwPictAspectRatioY = 9;
                t.SetVideoInfo2(header, extra);
            };
        }
        TestGraph g;
        CTestSource* source = g.AddSource(FixturePath("h264_aac.mp4"), options);
        ComPtr<IBaseFilter> decoder = g.Add(CLSID_H264Decoder);
        ComPtr<IBaseFilter> resizer = g.Add(CLSID_VideoResizer);
        CTestSink* sink = g.AddSink(CTestSink::VideoSubtype(MEDIASUBTYPE_I420));
        ASSERT_TRUE(source && decoder && resizer);
        // A mode of 1 keeps the aspect ratio and 0 stretches. A width and height of 0 keep the
        // source size.
        ASSERT_EQ(Configure(resizer.Get(), { { PARAM_ResizeMode, VARIANT::UI4(c.keep) }, { PARAM_ResizeWidth, VARIANT::UI4(c.width) }, { PARAM_ResizeHeight, VARIANT::UI4(c.height) } }), S_OK);
        ASSERT_EQ(g.Chain(source, "Video", { decoder.Get(), resizer.Get(), sink }), S_OK);
        ASSERT_EQ(g.Run(), EC_COMPLETE);

        const CMediaType type = sink->ConnectedType();
        ASSERT_NE(type.BitmapHeader(), nullptr);
        EXPECT_EQ(type.BitmapHeader()->biWidth, c.outWidth);
        EXPECT_EQ(type.BitmapHeader()->biHeight, c.outHeight);
        // 400000 units is the 25 fps frame time of the fixture, which the resizer passes through
        // unchanged.
        EXPECT_EQ(type.AvgTimePerFrame(), 400000);
        ASSERT_EQ(sink->Samples().size(), 50u);
        const AVFrame* f = sink->FirstFrame();
        ASSERT_EQ(f->width, c.outWidth);
        ASSERT_EQ(f->height, c.outHeight);
        EXPECT_EQ(f->format, AV_PIX_FMT_YUV420P);

        // Black (16) exactly where the bars are; the test picture itself is far from black.
        if (c.barLeft) {
            EXPECT_EQ(MeanLuma(f, 0, 0, c.barLeft, f->height), 16.0);
            EXPECT_EQ(MeanLuma(f, f->width - c.barLeft, 0, c.barLeft, f->height), 16.0);
        }
        if (c.barTop) {
            EXPECT_EQ(MeanLuma(f, 0, 0, f->width, c.barTop), 16.0);
            EXPECT_EQ(MeanLuma(f, 0, f->height - c.barTop, f->width, c.barTop), 16.0);
        }
        // Strips 4 pixels wide just inside the bars must be brighter than 20, so the picture was
        // not blacked out along with the bars. In the letterbox case these are columns 0 to 3 over
        // rows 40 to 279, and rows 40 to 43 over the full width.
        EXPECT_GT(MeanLuma(f, c.barLeft, c.barTop, 4, f->height - 2 * c.barTop), 20.0);
        EXPECT_GT(MeanLuma(f, c.barLeft, c.barTop, f->width - 2 * c.barLeft, 4), 20.0);
    }
}

// Full-HD output is scaled in high quality and tagged BT.709; other sizes keep the source's matrix.
TEST(VideoResizerTest, HighDefinitionOutputUsesBt709)
{
    // Each run resizes to 1920x1080 with the aspect kept; only the full-HD flag differs, and it
    // alone decides whether frames are tagged BT.709 or keep the source's BT.470BG.
    for (uint32_t hd : { 0u, 1u }) {
        SCOPED_TRACE(hd);
        TestGraph g;
        CTestSource* source = g.AddSource(FixturePath("h264_aac.mp4"));
        ComPtr<IBaseFilter> decoder = g.Add(CLSID_H264Decoder);
        ComPtr<IBaseFilter> resizer = g.Add(CLSID_VideoResizer);
        CTestSink* sink = g.AddSink(CTestSink::AnyRawVideo());
        ASSERT_TRUE(source && decoder && resizer);
        ASSERT_EQ(Configure(resizer.Get(), { { PARAM_ResizeMode, VARIANT::UI4(1) }, { PARAM_ResizeWidth, VARIANT::UI4(1920) }, { PARAM_ResizeHeight, VARIANT::UI4(1080) },
                                               { PARAM_ResizeFullHd, VARIANT::UI4(hd) } }),
            S_OK);
        ASSERT_EQ(g.Chain(source, "Video", { decoder.Get(), resizer.Get(), sink }), S_OK);
        ASSERT_EQ(g.Run(), EC_COMPLETE);
        ASSERT_EQ(sink->Samples().size(), 50u);
        EXPECT_EQ(sink->Samples()[0].width, 1920);
        EXPECT_EQ(sink->Samples()[0].colorspace, hd ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG);
    }
}

// Once connected, the output size is fixed: a commit that would change it is refused.
TEST(VideoResizerTest, RefusesSizeChangesWhileConnected)
{
    TestGraph g;
    CTestSource* source = g.AddSource(FixturePath("h264_aac.mp4"));
    ComPtr<IBaseFilter> decoder = g.Add(CLSID_H264Decoder);
    ComPtr<IBaseFilter> resizer = g.Add(CLSID_VideoResizer);
    CTestSink* sink = g.AddSink(CTestSink::AnyRawVideo());
    ASSERT_TRUE(source && decoder && resizer);
    ASSERT_EQ(Configure(resizer.Get(), { { PARAM_ResizeWidth, VARIANT::UI4(160) }, { PARAM_ResizeHeight, VARIANT::UI4(120) } }), S_OK);
    ASSERT_EQ(g.Chain(source, "Video", { decoder.Get(), resizer.Get(), sink }), S_OK);
    // A width of 320 would change the connected 160x120 output, so the commit is refused.
    EXPECT_EQ(Configure(resizer.Get(), { { PARAM_ResizeWidth, VARIANT::UI4(320) } }), VFW_E_ALREADY_CONNECTED);
    // Changing the mode while keeping the width at 160 leaves the size unchanged, so it is
    // accepted.
    EXPECT_EQ(Configure(resizer.Get(), { { PARAM_ResizeMode, VARIANT::UI4(0) }, { PARAM_ResizeWidth, VARIANT::UI4(160) } }), S_OK);
    VARIANT width;
    ComPtr<IModuleConfig> config;
    ASSERT_EQ(resizer.As(&config), S_OK);
    // Reading the width back shows the refused commit left 160 in place.
    EXPECT_EQ(config->GetValue(PARAM_ResizeWidth, &width), S_OK);
    EXPECT_EQ(width.ulVal, 160u);
}
