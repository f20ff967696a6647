/*
 * Holds a left and a right value on a scale from min_ to max_ and changes them in answer to
 * setters, mouse drags and arrow keys. Layout stores the geometry that Press, Move and ArrowKey
 * read, so it has to run before them and again when the size or the values change. A drag runs
 * from Press through Move calls to Release, with drag_ naming the held part. Value changes reach
 * the owner through Notify.
 */
#include "ui/controls/RangeSliderModel.h"

#include <algorithm>

namespace controls {

// Calling an empty std::function throws, so a model without a notifier skips the call.
void RangeSliderModel::Notify(int code) {
    if (notify_)
        notify_(code);
}

void RangeSliderModel::SetMinMax(double a, double b) {
    min_ = std::min(a, b);
    max_ = std::max(a, b);
    Correct();
}

void RangeSliderModel::SetRange(double left, double right) {
    left_ = left;
    right_ = right;
    Correct();
}

// Each correction notifies at the moment it is made, so a parent reading GetRange from its
// handler sees the values of that step.
void RangeSliderModel::Correct() {
    // With limits 0 and 1, SetRange(-2, -1) raises left_ to 0 (code 1); right_ is then below it
    // and follows to 0 (code 2).
    if (left_ < min_) {
        left_ = min_;
        Notify(1);
        if (right_ < left_) {
            right_ = left_;
            Notify(2);
        }
    }
    if (right_ > max_) {
        right_ = max_;
        Notify(2);
        if (left_ > right_) {
            left_ = right_;
            Notify(1);
        }
    }
}

int RangeSliderModel::PixelOf(double value, const Geometry& g) const {
    // A range of zero width has no pixel scale; both thumbs sit at the start of the track.
    if (max_ == min_)
        return 0;
    // Adding 0.5 before the cast rounds to the nearest pixel: 0.503 on a 0 to 1 scale with U = 170
    // gives 86.01, so 86.
    return static_cast<int>(g.U * (value - min_) / (max_ - min_) + 0.5);
}

RangeSliderModel::Geometry RangeSliderModel::ComputeLayout(int width, int height) const {
    Geometry g;
    g.width = width;
    g.height = height;
    // w and U come first because PixelOf needs g.U. A 200 by 20 control gives w = 15 and U = 170.
    g.w = (3 * height) / 4;
    g.U = width - 2 * g.w;
    g.xL = PixelOf(left_, g);
    g.xR = PixelOf(right_, g);
    g.leftThumb = {g.xL, 0, g.xL + g.w, height};
    // The extra w puts the thumbs side by side when both values are equal, and lets the right one
    // end exactly at width when xR is U.
    g.rightThumb = {g.xR + g.w, 0, g.xR + 2 * g.w, height};
    auto shrink = [](IntRect r) {
        return IntRect{r.left + 1, r.top + 1, r.right - 2, r.bottom - 2};
    };
    g.leftBox = shrink(g.leftThumb);
    g.rightBox = shrink(g.rightThumb);
    g.span = {g.xL + g.w + 1, 1, g.xR + g.w, height - 1};
    return g;
}

const RangeSliderModel::Geometry& RangeSliderModel::Layout(int width, int height) {
    geom_ = ComputeLayout(width, height);
    return geom_;
}

RangeSliderModel::Part RangeSliderModel::Press(int x, int y) {
    // A second press during a drag must not replace the grab offset.
    if (drag_ != Part::None)
        return Part::None;
    const Geometry& g = geom_;
    IntRect between{g.leftBox.right + 1, 0, g.rightBox.left - 1, g.height};
    IntRect hit;
    Part part = Part::None;
    if (g.leftBox.Contains(x, y)) {
        part = Part::LeftThumb;
        hit = g.leftBox;
    } else if (g.rightBox.Contains(x, y)) {
        part = Part::RightThumb;
        hit = g.rightBox;
    } else if (between.Contains(x, y)) {
        part = Part::Span;
        hit = between;
    }
    if (part == Part::None)
        return part;
    drag_ = part;
    // Keeping the pointer's distance from the middle of the hit area stops the part from jumping
    // to the pointer at the first Move.
    grabX_ = x - (hit.left + hit.right) / 2;
    grabY_ = y - (hit.top + hit.bottom) / 2;
    code_ = 0;
    return part;
}

bool RangeSliderModel::Move(int x) {
    if (drag_ == Part::None)
        return false;
    const int w = geom_.w;
    const int U = geom_.U;
    const double p = x - grabX_;
    const double extent = max_ - min_;
    // Without a track or a range there is no scale to turn pixels into values: the drag
    // still reports, but nothing moves.
    const bool scale = U > 0 && extent > 0.0;
    switch (drag_) {
        case Part::LeftThumb: {
            const double before = left_;
            if (scale) {
                // Subtracting half a thumb turns the thumb's centre into a track position: with w
                // = 15 and U = 170, p = 92 gives 85 / 170, the middle of the scale. The thumb then
                // stops at the other one instead of pushing it.
                left_ = min_ + (p - w / 2) / U * extent;
                if (left_ >= right_)
                    left_ = right_;
                if (left_ <= min_)
                    left_ = min_;
            }
            code_ = left_ != before ? 1 : 0;
            break;
        }
        case Part::RightThumb: {
            const double before = right_;
            if (scale) {
                // The right thumb is drawn w further right, so its centre lies one and a half
                // thumb widths past its track position.
                right_ = min_ + (p - (3 * w) / 2) / U * extent;
                if (right_ <= left_)
                    right_ = left_;
                if (right_ >= max_)
                    right_ = max_;
            }
            code_ = right_ != before ? 2 : 0;
            break;
        }
        case Part::Span: {
            if (scale) {
                const double W = right_ - left_;
                // P is the middle of the selection, and W is restored at either end: 0.2 to 0.6
                // dragged to P = 0.1 becomes 0 to 0.4.
                const double P = (p - w) / U * extent;
                left_ = min_ + P - W / 2;
                right_ = min_ + P + W / 2;
                if (left_ <= min_) {
                    left_ = min_;
                    right_ = min_ + W;
                }
                if (right_ >= max_) {
                    right_ = max_;
                    left_ = max_ - W;
                }
            }
            code_ = 3;
            break;
        }
        case Part::None:
            break;
    }
    Notify(code_);
    return true;
}

bool RangeSliderModel::Release() {
    if (drag_ == Part::None)
        return false;
    drag_ = Part::None;
    code_ = 0;
    return true;
}

bool RangeSliderModel::ArrowKey(bool increase, bool shift, bool ctrl) {
    if (ctrl)
        return false;
    const int U = geom_.U;
    if (U <= 0)
        return false;
    const double s = (max_ - min_) / U;
    if (s == 0.0)
        return false;
    // Both values are first rounded to whole track pixels, so a key press also snaps them to that
    // grid.
    int l = static_cast<int>((left_ - min_) / s + 0.5);
    int r = static_cast<int>((right_ - min_) / s + 0.5);
    const int step = increase ? 1 : -1;
    if (shift) {
        r += step;
        if (r < l)
            r = l;
    } else {
        l += step;
        r += step;
    }
    // Both values are written or neither, so a selection touching an end keeps its width.
    if (l >= 0 && r <= U) {
        left_ = min_ + l * s;
        right_ = min_ + r * s;
    }
    Notify(shift ? 1 : 3);
    return true;
}

}  // namespace controls
