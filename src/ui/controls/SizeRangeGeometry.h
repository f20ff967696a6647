#pragma once
// What the disc-time meter draws, as plain numbers: tick positions, labels, marks and the
// bar's rectangles for one control size. CSizeRange paints exactly this list.
#include <cstdint>
#include <string>
#include <vector>

namespace controls {

// 24-bit colour 0xRRGGBB.
using Rgb = std::uint32_t;
constexpr Rgb MakeRgb(int r, int g, int b) {
    return (static_cast<Rgb>(r & 0xFF) << 16) | (static_cast<Rgb>(g & 0xFF) << 8) |
           static_cast<Rgb>(b & 0xFF);
}

struct SizeRangeMark {
    int value = 0;
    Rgb colour = 0;
    bool solid = true;
};

struct SizeRangeBand {
    int start = 0;
    Rgb colour = 0;
};

// The meter's configuration and value, in the control's own integer units.
struct SizeRangeState {
    int maxValue = 0;
    int minorStep = 0;
    int majorStep = 0;
    std::string unit;
    std::vector<SizeRangeMark> marks;
    std::vector<SizeRangeBand> bands;
    int value = 0;
};

struct SizeRangeLabel {
    int x = 0;    // the label is centred on x
    int top = 0;  // top of the text
    std::string text;
};

struct SizeRangeRect {
    int x = 0, y = 0, width = 0, height = 0;
    Rgb colour = 0;
};

struct SizeRangeScene {
    static constexpr Rgb kBackground = MakeRgb(240, 240, 240);
    static constexpr Rgb kShadow = MakeRgb(50, 50, 50);

    // Unlabelled ticks: vertical lines from y = 0 to y = minorBottom (the end not drawn).
    std::vector<int> minorTicks;
    int minorBottom = 0;
    // Labelled ticks: lines from y = 0 to y = majorBottom, each with its label.
    std::vector<int> majorTicks;
    int majorBottom = 0;
    std::vector<SizeRangeLabel> labels;
    // Marks: 2-pixel lines over the full height.
    std::vector<SizeRangeMark> marks;  // value replaced by its x position
    // Bar: shadow and band rectangles in painting order.
    std::vector<SizeRangeRect> bar;
};

// The scene for a control of width W and height H. A Max value of 0 or less draws nothing but
// the background (there is no scale); a minor or major step of 0 or less leaves out that kind
// of tick.
SizeRangeScene ComputeSizeRangeScene(const SizeRangeState& state, int W, int H);

}  // namespace controls
