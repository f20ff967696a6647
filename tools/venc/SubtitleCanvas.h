#pragma once
// Bitmap subtitles (DVD, PGS) burnt into the picture: the pictures the input hands over are
// drawn, stretched to the video's size, on an RGBA canvas that the filter graph lays over
// every frame. The canvas is redrawn only when the picture shown changes.
#include <string>
#include <vector>

#include "InputSource.h"
#include "Libav.h"

namespace venc {

class SubtitleCanvas {
public:
    // A new input: its video size, no pictures yet.
    void Reset(int width, int height);
    void Add(SubtitlePicture picture) { pictures_.push_back(std::move(picture)); }
    // A canvas frame for the instant t (seconds): the picture shown then, or clear. Null with
    // *error when memory runs out.
    FramePtr FrameAt(double t, std::string* error);

private:
    std::vector<SubtitlePicture> pictures_;
    int shown_ = -2;  // index of the picture on the canvas, -1 clear, -2 not drawn yet
    FramePtr canvas_;
    int width_ = 0, height_ = 0;
};

}  // namespace venc
