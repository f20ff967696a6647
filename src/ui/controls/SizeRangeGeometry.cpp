/*
 * Converts a meter's settings and value into pixel positions for one control size. A single factor
 * k, pixels per unit, scales ticks, marks and bar alike, while vertical positions are fractions of
 * H. Nothing is kept between calls.
 */
#include "ui/controls/SizeRangeGeometry.h"

#include <algorithm>
#include <cstdio>

namespace controls {

SizeRangeScene ComputeSizeRangeScene(const SizeRangeState& s, int W, int H) {
    SizeRangeScene scene;
    if (s.maxValue <= 0)
        return scene;
    const double k = static_cast<double>(W) / s.maxValue;

    scene.minorBottom = static_cast<int>(0.2 * H);
    if (s.minorStep > 0) {
        // The tick at maxValue is left out: 100 with a step of 10 gives ticks 0 to 90.
        const int n = s.maxValue / s.minorStep;
        for (int i = 0; i < n; ++i)
            scene.minorTicks.push_back(static_cast<int>(static_cast<double>(i) * s.minorStep * k));
    }

    scene.majorBottom = static_cast<int>(0.5 * H);
    if (s.majorStep > 0) {
        const int m = s.maxValue / s.majorStep + 1;
        const int labelTop = static_cast<int>(0.6 * H);
        for (int i = 0; i < m; ++i) {
            const int x = static_cast<int>(static_cast<double>(i) * s.majorStep * k);
            // A label this close to the right edge would be cut off.
            if (!(x < 0.95 * W))
                continue;
            scene.majorTicks.push_back(x);
            char text[32];
            std::snprintf(text, sizeof text, "%d", i * s.majorStep);
            scene.labels.push_back({x, labelTop, std::string(text) + s.unit});
        }
    }

    for (const SizeRangeMark& mark : s.marks) {
        SizeRangeMark m = mark;
        m.value = static_cast<int>(mark.value * k);
        scene.marks.push_back(m);
    }

    // A value beyond the scale fills the bar only to its end.
    const int v = std::min(s.value, s.maxValue);
    // Each band reaches from its start to v, so later bands paint over earlier ones and must be
    // added in ascending order. With starts 0 and 80 and v = 90, the second covers 80 to 90.
    for (const SizeRangeBand& band : s.bands) {
        if (band.start > v)
            continue;
        const double x0 = band.start * k;
        const int x1 = static_cast<int>(v * k);
        const double g = x1 - x0;
        scene.bar.push_back({static_cast<int>(x0 + 1), static_cast<int>(0.1 * H + 1),
                             static_cast<int>(g + 1), static_cast<int>(0.3 * H + 1),
                             SizeRangeScene::kShadow});
        scene.bar.push_back({static_cast<int>(x0), static_cast<int>(0.1 * H), static_cast<int>(g),
                             static_cast<int>(0.3 * H), band.colour});
    }
    return scene;
}

}  // namespace controls
