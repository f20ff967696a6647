#pragma once
// What the device a profile is made for can play: its largest frame, highest frame rate,
// codec profile and level, and highest video bit rate. The engine hands them to the encoder
// (-maxframe, -maxfps, -maxlevel, -maxkbit), whose encode plan keeps the output inside them.
// One row per device profile, keyed by the profile's short name; a profile without a row
// (generic, disc, pass-through, or a database's own) has no limits. The table is listed in
// docs/profiles.md.
#include <string>
#include <vector>

struct DeviceLimits {
    const char* shortName;
    int maxWidth, maxHeight;   // the largest frame, fit-inside
    int maxFps;                // frames per second
    const char* codecProfile;  // as the device states it: "H.264 Baseline", "MPEG-4 SP", "WMV8"
    const char* level;         // venc's -maxlevel ("1.3", "3.1"; MPEG-4 Part 2 "3", "4a"); "" none
    int maxKbit;               // highest video bit rate, kbit/s
    const char* source;        // the maker's published document the figures come from
};

// The row of the profile with this short name, or nullptr.
const DeviceLimits* DeviceLimitsFor(const std::string& shortName);

// Every row, in the database's order.
const std::vector<DeviceLimits>& AllDeviceLimits();

// The encoder options that state the row: " -maxframe WxH -maxfps N -maxkbit N [-maxlevel L]".
std::string DeviceLimitOptions(const DeviceLimits& limits);
