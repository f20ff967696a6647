#pragma once
// Rules that the window and the command line both show: the totals of the ticked rows, the
// disc-time meter's scale and capacity, and the question the Stop button asks. Each lives
// here once; the front ends only draw or print what these return.
#include <cstdint>
#include <functional>
#include <string>

#include "profiles/Profile.h"

// Looks up the localised text of a key of section "MainDialog".
using TrFn = std::function<std::string(const std::string& key)>;

// "Total Files Number" count, six blanks, "Total Duration" hh:mm:ss.
std::string TotalsLine(const TrFn& tr, int count, uint32_t totalSeconds);

// Whole minutes of a total in seconds, as the meter shows them (single precision, truncated).
int MeterMinutes(uint32_t totalSeconds);

// The disc-time meter of an image profile: capacity in minutes (where the red band starts and
// what the free-space rule divides by) and how the scale is drawn.
struct CMeterScale {
    int capacity;  // minutes
    int scaleEnd;
    int minorStep;
    int majorStep;
};
// Scale for the profile's image kind and the quality choice q. A q outside 0..3 takes the
// nearest row, so a profile with more qualities still gets a meter that makes sense.
CMeterScale DiscMeterScale(const CProfile& profile, int q);

// The text of the Stop button's OK/Cancel question (caption "Warning").
std::string StopQuestion(const TrFn& tr);
