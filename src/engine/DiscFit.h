#pragma once
// Fit to disc: the video rate that makes the ticked titles of a VCD, SVCD or DVD image fill
// the chosen disc, within the format's rates, or how many minutes are too many for it. The
// window's disc meter and the command line show the same plan; the batch hands each title
// its share of the disc as a size target.
#include <cstdint>
#include <string>
#include <vector>

namespace disc_fit {

enum class Disc { None = 0, Cd650, Cd700, Cd800, Dvd5, Dvd9 };
enum class Format { Vcd, Svcd, Dvd };

// The disc of a word: "cd650", "cd700", "cd800", "dvd5", "dvd9" (any case; "off" and "" are
// None); false for any other word.
bool DiscNamed(const std::string& word, Disc* disc);
const char* DiscWord(Disc disc);

// What the disc holds for the titles' streams: a CD in its Mode 2 Form 2 sectors as a BIN
// holds them (2324 bytes of each 2352), less the sectors of the file system and of each
// title's gap; a DVD in its 2048-byte sectors, less the IFO files and the file system.
int64_t StreamBytes(Disc disc, Format format, int titles);

struct Plan {
    bool ok = false;
    int videoKbit = 0;                // the rate every title is encoded at
    std::vector<int64_t> titleBytes;  // each title's share of the disc: its size target
    int64_t plannedBytes = 0;         // what the titles will take of it
    int64_t capacityBytes = 0;        // StreamBytes
    int fillPerMille = 0;             // plannedBytes of capacityBytes, in tenths of a per cent
    int minutesTooMany = 0;           // when !ok: whole minutes to untick (rounded up)
};

// The plan for titles of these lengths (seconds) with the given audio rate (kbit/s).
// VCD's video rate is fixed (1150 kbit/s): only whether the minutes fit. SVCD: up to the
// 2516 kbit/s ceiling of its stream, DVD: video and audio up to 9800 kbit/s together, the
// video not above 9000. Below the format's lowest sensible rate (SVCD 1000, DVD 1500 kbit/s)
// the titles do not fit: minutesTooMany says how many minutes must go.
Plan PlanFit(Disc disc, Format format, const std::vector<double>& titleSeconds, int audioKbit);

// The disc meter while fit to disc is on: how full the plan leaves the disc, in whole per
// cent (100: full). Titles that do not fit show the share they would need at the format's
// lowest rate (above 100); no titles show 0.
int MeterPercent(const Plan& plan, const std::vector<double>& titleSeconds);

}  // namespace disc_fit
