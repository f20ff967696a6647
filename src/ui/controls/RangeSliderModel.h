#pragma once
// The rules of the two-thumb range slider that need no pixels: the value corrections, the
// thumb geometry, hit testing, dragging and the arrow keys. CRangeSlider only turns Qt events
// into calls here and paints what Geometry() says.
#include <functional>

namespace controls {

// A rectangle in the Win32 sense: right and bottom edges are outside it.
struct IntRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

class RangeSliderModel {
public:
    enum class Part { None, LeftThumb, RightThumb, Span };

    // Layout of the control for one client size, as painted.
    struct Geometry {
        int width = 0, height = 0;
        int w = 0;           // thumb width: (3 * height) / 4
        int U = 0;           // track width: width - 2w
        int xL = 0, xR = 0;  // pixel positions of the thumbs on the track
        IntRect leftThumb;   // drawn left thumb: xL .. xL + w
        IntRect rightThumb;  // drawn right thumb: xR + w .. xR + 2w
        IntRect leftBox;     // hit areas: the drawn thumbs shrunk by 1 left/top, 2 right/bottom
        IntRect rightBox;
        IntRect span;  // white span: xL + w + 1 .. xR + w, 1 .. height - 1
    };

    // Receives the change code of every notification (see the codes at the operations).
    using Notifier = std::function<void(int code)>;

    RangeSliderModel() = default;
    void SetNotifier(Notifier notifier) { notify_ = std::move(notifier); }

    // Min is the smaller, Max the larger of a and b; then the corrections.
    void SetMinMax(double a, double b);
    // Left and Right as given (no reordering); then the corrections.
    void SetRange(double left, double right);
    double Min() const { return min_; }
    double Max() const { return max_; }
    double Left() const { return left_; }
    double Right() const { return right_; }

    // Recomputes the geometry for a client size (done at every paint) and keeps it as the
    // layout that mouse and keys work on.
    const Geometry& Layout(int width, int height);
    const Geometry& LastLayout() const { return geom_; }
    // The geometry for a client size without keeping it.
    Geometry ComputeLayout(int width, int height) const;

    // Button down at (x, y) of the last layout: starts a drag of the part hit. Returns the
    // part hit (None when the press starts nothing or a drag is already running).
    Part Press(int x, int y);
    // Mouse move while dragging: one drag step and one notification. False when no drag runs.
    bool Move(int x);
    // Button up: ends the drag. False when no drag was running.
    bool Release();
    Part DragPart() const { return drag_; }
    int ChangeCode() const { return code_; }

    // Arrow key: increase is Right arrow, otherwise Left arrow. Returns false for keys the
    // slider leaves alone (Ctrl held, or a zero-width range/track); otherwise notifies
    // (code 3, or 1 with Shift) whether or not anything moved.
    bool ArrowKey(bool increase, bool shift, bool ctrl);

private:
    void Correct();
    void Notify(int code);
    int PixelOf(double value, const Geometry& g) const;

    double min_ = 0.0, max_ = 1.0;
    double left_ = 0.0, right_ = 1.0;
    Geometry geom_;
    Part drag_ = Part::None;
    int grabX_ = 0, grabY_ = 0;
    int code_ = 0;
    Notifier notify_;
};

}  // namespace controls
