/*
 * Keeps one fixed table of playback limits per device profile and turns a row into encoder
 * options. A caller finds a row by short name or walks the whole table, then passes the row on to
 * be written as text. Lookups hand out pointers and references into the shared table, which stays
 * unchanged once built, so no caller owns or frees a row. The table is filled during static
 * initialization, so code running before main in another source file must not count on finding
 * rows in it.
 */
#include "profiles/DeviceLimits.h"

namespace {

// The figures are the makers' published ones. Where a profile lists a frame larger than the
// decoder's stated size (a screen wider than the video it is said to play), the frame holds
// the listed sizes; the level still bounds what the decoder is asked to do.
const std::vector<DeviceLimits> kRows = {
    {"apple-ipod", 320, 240, 30, "H.264 Baseline", "1.3", 768,
     "iPod classic Technical Specifications"},
    {"apple-iphone", 640, 480, 30, "H.264 Baseline", "3", 1500,
     "iPhone 3GS Technical Specifications"},
    {"apple-ipad", 1280, 768, 30, "H.264 Main", "3.1", 14000,
     "iPad Technical Specifications (720p video, 1024x768 display)"},
    {"apple-appletv", 1280, 720, 30, "H.264 Main", "3.1", 14000,
     "Apple TV (2nd generation) Technical Specifications"},
    {"sony-psp", 720, 480, 30, "H.264 Main", "3", 10000, "PSP-2000 specifications"},
    {"sony-ps3", 1920, 1080, 30, "H.264 High", "4.1", 50000,
     "PlayStation 3 User's Guide: playable video formats"},
    {"sony-walkman", 320, 240, 30, "H.264 Baseline", "1.3", 768,
     "NWZ-A820 Series Operating Guide: specifications"},
    {"blackberry-bold", 480, 360, 30, "H.264 Baseline", "3", 1500,
     "BlackBerry Bold 9000 supported media types"},
    {"blackberry-storm", 480, 360, 30, "H.264 Baseline", "3", 1500,
     "BlackBerry Storm 9500 supported media types"},
    {"blackberry-curve", 320, 240, 30, "MPEG-4 SP", "4a", 768,
     "BlackBerry Curve 8900 supported media types"},
    {"archos-605", 800, 576, 30, "MPEG-4 ASP", "5", 2500,
     "ARCHOS 605 WiFi specifications (ASP@L5 up to 720x576, 800x480 display)"},
    {"archos-5", 1280, 720, 30, "H.264 Main", "3.1", 14000,
     "ARCHOS 5 Internet Tablet specifications"},
    {"creative-zen", 320, 240, 30, "MPEG-4 ASP", "3b", 1500,
     "Creative ZEN specifications: video formats"},
    {"creative-visionm", 640, 480, 30, "MPEG-4 SP", "4a", 2500,
     "Creative Zen Vision:M specifications: video formats"},
    {"iriver-p7", 480, 272, 30, "MPEG-4 ASP", "4", 2000, "iriver P7 specifications"},
    {"iriver-e100", 320, 240, 30, "MPEG-4 ASP", "3", 768, "iriver E100 specifications"},
    {"nokia-n95", 320, 240, 30, "MPEG-4 SP", "4a", 768, "Nokia N95 device specifications"},
    {"nokia-n97", 640, 360, 30, "H.264 Baseline", "3", 2000, "Nokia N97 device specifications"},
    {"nokia-s40", 176, 144, 15, "MPEG-4 SP", "3", 384,
     "Nokia Series 40 5th Edition device specifications"},
    {"motorola-razr", 176, 144, 15, "MPEG-4 SP", "0b", 128,
     "Motorola RAZR V3 specifications: video playback"},
    {"motorola-droid", 854, 480, 30, "H.264 Baseline", "3.1", 2000,
     "Motorola DROID specifications: video playback"},
    {"sonyericsson-k800", 320, 240, 15, "MPEG-4 SP", "3", 384, "Sony Ericsson K800i White Paper"},
    {"sonyericsson-w995", 320, 240, 30, "H.264 Baseline", "1.3", 768,
     "Sony Ericsson W995 White Paper"},
    {"palm-pre", 480, 320, 30, "H.264 Baseline", "3", 1500, "Palm Pre technical specifications"},
    {"palm-treo", 320, 240, 15, "MPEG-4 SP", "3", 384,
     "Palm Treo 650 specifications: video playback"},
    {"microsoft-zune", 720, 480, 30, "H.264 Baseline", "3", 2500,
     "Zune HD technical specifications"},
    {"microsoft-xbox360", 1920, 1080, 30, "H.264 High", "4.1", 20000,
     "Xbox 360 supported video formats"},
    {"microsoft-winmobile", 640, 480, 30, "WMV8", "", 1000,
     "Windows Media Player 10 Mobile supported formats"},
    // today's phones and tablets: the platform's published decoding floor for 1080p, at the
    // profile's own level (1080p at 60 frames) and the level's frame
    {"generic-phone-h264", 1920, 1080, 60, "H.264 High", "4.2", 20000,
     "Android Compatibility Definition Document: video decoding, H.264 HD 1080p"},
    {"generic-phone-hevc", 1920, 1080, 60, "H.265 Main", "4.1", 20000,
     "Android Compatibility Definition Document: video decoding, H.265 HD 1080p"},
};

}  // namespace

// Compares the full text, case included, from the top row down: "apple-ipod" is found,
// "Apple-iPod" or "apple" is not. If two rows shared a short name, the first would win.
const DeviceLimits* DeviceLimitsFor(const std::string& shortName) {
    // The loop variable has to stay a reference: the address returned is that of the table's own
    // element, and a copy would be gone after the return.
    for (const DeviceLimits& row : kRows)
        if (shortName == row.shortName)
            return &row;
    // Test for this before calling DeviceLimitOptions, which takes a reference and needs a real
    // row.
    return nullptr;
}

const std::vector<DeviceLimits>& AllDeviceLimits() {
    return kRows;
}

// The leading blank lets the text be appended to options already collected. The apple-ipod row
// gives " -maxframe 320x240 -maxfps 30 -maxkbit 768 -maxlevel 1.3"; codecProfile and source stay
// out of it.
std::string DeviceLimitOptions(const DeviceLimits& l) {
    std::string s = " -maxframe " + std::to_string(l.maxWidth) + "x" + std::to_string(l.maxHeight) +
                    " -maxfps " + std::to_string(l.maxFps) + " -maxkbit " +
                    std::to_string(l.maxKbit);
    // An empty level drops the whole option instead of leaving it without a value, so the
    // microsoft-winmobile row ends at "-maxkbit 1000". The test reads the first character, so
    // level must not be null.
    if (*l.level)
        s += std::string(" -maxlevel ") + l.level;
    return s;
}
