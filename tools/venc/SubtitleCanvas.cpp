/*
 * Turns timed bitmap pictures into full-size RGBA frames, one for each instant asked for. Reset
 * comes first, because it sets the size that FrameAt allocates and scales to. FrameAt then picks
 * the picture for t, redraws the cached canvas if that choice changed, and returns a new reference
 * to it.
 */
#include "SubtitleCanvas.h"

#include <cstring>

namespace venc {

void SubtitleCanvas::Reset(int width, int height) {
    pictures_.clear();
    shown_ = -2;
    canvas_.reset();
    width_ = width;
    height_ = height;
}

FramePtr SubtitleCanvas::FrameAt(double t, std::string* error) {
    // pictures that ended long ago are dropped (the canvas keeps what it shows)
    while (pictures_.size() > 1 && pictures_.front().endTime < t - 1.0) {
        pictures_.erase(pictures_.begin());
        // the index of the one on the canvas moves down; if it went, the canvas is redrawn
        shown_ = shown_ > 0 ? shown_ - 1 : -2;
    }
    int active = -1;
    // Searched from the back, so where two pictures overlap in time the one added later wins.
    for (size_t i = pictures_.size(); i-- > 0;) {
        if (pictures_[i].startTime <= t && t < pictures_[i].endTime) {
            active = int(i);
            break;
        }
    }
    if (active != shown_ || !canvas_) {
        // A new frame rather than a repaint: clones returned earlier share the old frame's pixels
        // and may still be in use.
        canvas_ = MakeFrame();
        if (!canvas_) {
            *error = "out of memory";
            return nullptr;
        }
        canvas_->format = AV_PIX_FMT_RGBA;
        canvas_->width = width_;
        canvas_->height = height_;
        if (av_frame_get_buffer(canvas_.get(), 0) < 0) {
            canvas_.reset();
            *error = "out of memory";
            return nullptr;
        }
        for (int y = 0; y < height_; ++y) {
            uint8_t* row = canvas_->data[0] + size_t(y) * canvas_->linesize[0];
            memset(row, 0, size_t(width_) * 4);
            if (active < 0)
                continue;
            const SubtitlePicture& p = pictures_[active];
            // Nearest-row scaling: from a 480-row picture to 1080 rows, y 540 reads row 240 and y
            // 1079 reads row 479.
            int sy = int(int64_t(y) * p.canvasHeight / height_);
            for (int x = 0; x < width_; ++x) {
                int sx = int(int64_t(x) * p.canvasWidth / width_);
                memcpy(row + size_t(x) * 4, &p.rgba[(size_t(sy) * p.canvasWidth + sx) * 4], 4);
            }
        }
        shown_ = active;
    }
    FramePtr copy(av_frame_clone(canvas_.get()));
    if (!copy)
        *error = "out of memory";
    return copy;
}

}  // namespace venc
