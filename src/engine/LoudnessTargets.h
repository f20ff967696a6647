#pragma once
// The loudness targets the program offers ("Normalise loudness"): the settings hold the
// target in LUFS (0: off, the volume step applies); the encoder measures and normalises.
#include <string>

namespace loudness {

// In the order the Advanced dialog lists them after "Off".
constexpr int kTargets[] = {-23, -16, -14};
constexpr int kTargetCount = 3;

// A stored value as the batch uses it: a target from -70 to -5 LUFS, else 0 (off).
int Effective(int stored);

// A command-line value: "off" (0), or a target such as "-16" (also "-16LUFS"). False for
// anything else.
bool Parse(const std::string& text, int* lufs);

}  // namespace loudness
