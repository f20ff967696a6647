#pragma once
// The command line of videoconverter-cli, parsed into plain values; nothing is applied here.
#include <string>
#include <vector>

struct CCliOptions {
    bool help = false;
    bool listProfiles = false;
    bool listOptions = false;
    bool yes = false;
    bool join = false;
    std::string profile;  // name or index; empty: the saved current profile
    std::string output;   // output folder; empty: the saved one
    // Choice indices; -1 keeps the profile's saved choice.
    int videoQuality = -1, audioQuality = -1, size = -1, frameRate = -1, tvType = -1;
    int aspect = -1, letterbox = -1, videoCodec = -1, audioCodec = -1, audioSample = -1;
    int customWidth = 0, customHeight = 0;  // --size WxH
    int volume = -1;                        // 0..16, 8 leaves the volume as it is
    bool trim = false;
    unsigned trimStart = 0, trimEnd = 0;  // seconds
    int audioTrack = -1;
    std::string subtitle, charset, subtitleFont;
    std::string discLabel;
    bool discLabelSet = false;
    int decodeEngine = -1;
    int cpu = -1;
    std::vector<std::string> inputs;  // files and folders, in order
};

// Parses argv (without the program name). False with errorText on a usage error.
bool ParseCliOptions(const std::vector<std::string>& args, CCliOptions& out,
                     std::string& errorText);
// Seconds from "SS", "MM:SS" or "HH:MM:SS"; false when the text is not such a time.
bool ParseTimeText(const std::string& text, unsigned& seconds);
std::string CliUsage();
