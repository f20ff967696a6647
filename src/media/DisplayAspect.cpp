/*
 * Turns a picture size and pixel aspect into a ratio, then into text: the first listed shape close
 * enough gives its name, otherwise the ratio itself is printed.
 */
#include "media/DisplayAspect.h"

#include <cmath>
#include <cstdio>

namespace display_aspect {

namespace {
struct Named {
    int w, h;
};
constexpr Named kNamed[] = {{16, 9}, {4, 3}, {1, 1}, {9, 16}, {3, 4}, {21, 9}};
}  // namespace

double Of(int width, int height, int sarNum, int sarDen) {
    if (width <= 0 || height <= 0)
        return 0;
    const bool square = sarNum <= 0 || sarDen <= 0;
    const double sar = square ? 1.0 : double(sarNum) / double(sarDen);
    return double(width) * sar / double(height);
}

std::string Text(int width, int height, int sarNum, int sarDen) {
    const double d = Of(width, height, sarNum, sarDen);
    if (!(d > 0) || !std::isfinite(d))
        return std::string();
    char buf[48];
    for (const Named& n : kNamed) {
        // The difference is relative, so wide and tall shapes get the same tolerance: 1366x768
        // with square pixels is 1.7786, or 1.0005 times 16:9.
        if (std::fabs(d * n.h / n.w - 1.0) <= 0.01) {
            std::snprintf(buf, sizeof buf, "%d:%d", n.w, n.h);
            return buf;
        }
    }
    // Whole hundredths printed as integers: no locale's decimal comma can creep in.
    const long long hundredths = std::llround(d * 100.0);
    // Padding keeps the zero: 205 hundredths print as 2.05:1, not 2.5:1.
    std::snprintf(buf, sizeof buf, "%lld.%02lld:1", hundredths / 100, hundredths % 100);
    return buf;
}

}  // namespace display_aspect
