// The burn-in canvas: the picture shown at an instant, stretched to the video's size, and a
// clear canvas between pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SubtitleCanvas.h"

namespace {

// A 2x1 picture: a red pixel and a green one.
venc::SubtitlePicture TwoPixels(double start, double end) {
    venc::SubtitlePicture p;
    p.startTime = start;
    p.endTime = end;
    p.canvasWidth = 2;
    p.canvasHeight = 1;
    p.rgba = {255, 0, 0, 255, 0, 255, 0, 255};
    return p;
}

uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint8_t px[4] = {r, g, b, a};
    uint32_t v;
    memcpy(&v, px, 4);
    return v;
}

uint32_t Pixel(const AVFrame* f, int x, int y) {
    uint32_t v;
    memcpy(&v, f->data[0] + size_t(y) * f->linesize[0] + size_t(x) * 4, 4);
    return v;
}

TEST(SubtitleCanvas, PictureIsStretchedOverTheFrameWhileItIsShown) {
    venc::SubtitleCanvas canvas;
    canvas.Reset(4, 2);
    canvas.Add(TwoPixels(1.0, 2.0));
    std::string error;
    const uint32_t red = Rgba(255, 0, 0, 255);
    const uint32_t clear = 0;

    venc::FramePtr before = canvas.FrameAt(0.5, &error);
    ASSERT_TRUE(before) << error;
    EXPECT_EQ(before->width, 4);
    EXPECT_EQ(before->height, 2);
    EXPECT_EQ(before->format, AV_PIX_FMT_RGBA);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Pixel(before.get(), x, y), clear) << x << "," << y;

    venc::FramePtr during = canvas.FrameAt(1.5, &error);
    ASSERT_TRUE(during) << error;
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(Pixel(during.get(), 0, y), red);
        EXPECT_EQ(Pixel(during.get(), 1, y), red);
        EXPECT_EQ(Pixel(during.get(), 2, y), Rgba(0, 255, 0, 255));
        EXPECT_EQ(Pixel(during.get(), 3, y), Rgba(0, 255, 0, 255));
    }
    // an earlier frame stays as it was drawn: each one gets its own copy
    EXPECT_EQ(Pixel(before.get(), 0, 0), clear);

    venc::FramePtr after = canvas.FrameAt(2.0, &error);  // the end is exclusive
    ASSERT_TRUE(after) << error;
    EXPECT_EQ(Pixel(after.get(), 0, 0), clear);
}

TEST(SubtitleCanvas, LaterPictureWinsAndOldOnesAreDroppedWithoutLosingTheShownOne) {
    venc::SubtitleCanvas canvas;
    canvas.Reset(2, 1);
    venc::SubtitlePicture green = TwoPixels(0.0, 10.0);
    green.rgba = {0, 255, 0, 255, 0, 255, 0, 255};
    canvas.Add(TwoPixels(0.0, 1.0));
    canvas.Add(green);
    std::string error;
    venc::FramePtr f = canvas.FrameAt(0.5, &error);
    ASSERT_TRUE(f) << error;
    EXPECT_EQ(f->data[0][0], 0);  // the later, green one overlaps and wins
    EXPECT_EQ(f->data[0][1], 255);
    // long after the first ended it is dropped; the green one is still shown
    f = canvas.FrameAt(5.0, &error);
    ASSERT_TRUE(f) << error;
    EXPECT_EQ(f->data[0][1], 255);
    // a new input starts clear
    canvas.Reset(2, 1);
    f = canvas.FrameAt(5.0, &error);
    ASSERT_TRUE(f) << error;
    EXPECT_EQ(f->data[0][1], 0);
}

}  // namespace
