/*
 * The functions keep no state: texts are assembled from looked-up labels, and meter figures come
 * from fixed tables picked by image kind and quality.
 */
#include "engine/SharedRules.h"

#include <algorithm>

#include "app/Utilities.h"
#include "engine/EngineText.h"

using engine_text::Format;

std::string TotalsLine(const TrFn& tr, int count, uint32_t totalSeconds) {
    return Format("%s%d      %s%s", tr("Total Files Number").c_str(), count,
                  tr("Total Duration").c_str(), TimeText(totalSeconds).c_str());
}

int MeterMinutes(uint32_t totalSeconds) {
    // A started minute is dropped: 3599 seconds give about 59.98, so 59.
    const float minutes = static_cast<float>(totalSeconds) * (1.0f / 60.0f);
    return static_cast<int>(minutes);
}

CMeterScale DiscMeterScale(const CProfile& profile, int q) {
    static const CMeterScale dvd[4] = {
        {210, 225, 5, 30}, {180, 195, 5, 15}, {150, 165, 5, 15}, {120, 135, 5, 15}};
    static const CMeterScale svcd[4] = {
        {50, 55, 1, 5}, {45, 49, 1, 5}, {41, 45, 1, 5}, {38, 43, 1, 5}};
    static const CMeterScale vcd[4] = {
        {124, 130, 2, 20}, {104, 120, 1, 10}, {84, 96, 1, 10}, {74, 85, 1, 10}};
    // Each table has four rows, so this must come before the indexing; a q of 7 reads row 3.
    q = std::clamp(q, 0, 3);
    if (profile.IsDvdImage())
        return dvd[q];
    if (profile.IsSvcdImage())
        return svcd[q];
    // Any profile that is neither a DVD nor an SVCD image ends up here.
    return vcd[q];
}

std::string StopQuestion(const TrFn& tr) {
    return Format("\n  %s         \n\n", tr("Are you sure").c_str());
}
