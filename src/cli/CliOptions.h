#pragma once
// The command line of videoconverter-cli, parsed into plain values; nothing is applied here.
#include <string>
#include <vector>

// A choice given by its index in a list or by the text the list shows; neither: keep the
// saved one. The text is matched against the profile's lists later, when they are known.
struct CCliChoice {
    int index = -1;
    std::string text;
    // The digits of an index as typed: a list that shows this number as an entry's text
    // (frame rates "15", "25") takes it as that text when the number is past its entries.
    std::string digits;
    bool Given() const { return index >= 0 || !text.empty(); }
};

struct CCliOptions {
    bool help = false;
    bool version = false;
    bool listProfiles = false;
    bool listOptions = false;
    bool yes = false;
    bool join = false;
    bool quiet = false;    // only what went wrong
    bool verbose = false;  // the tools' own output too
    bool json = false;     // one JSON object per event on standard output
    std::string profile;   // name or index; empty: the saved current profile
    std::string output;    // output folder; empty: the saved one
    CCliChoice videoQuality, audioQuality, size, frameRate, tvType;
    CCliChoice aspect, videoCodec, audioCodec, audioSample, decodeEngine, cpu;
    int letterbox = -1;
    int customWidth = 0, customHeight = 0;  // --size WxH that names no entry of the list
    int volume = -1;                        // 0..16, 8 leaves the volume as it is
    bool trim = false;
    unsigned trimStart = 0, trimEnd = 0;  // milliseconds
    int audioTrack = -1;
    std::string subtitle, charset, subtitleFont;
    int subtitleMode = -1;  // --subtitle-mode burn|track: 0, 1; -1 not given
    std::string discLabel;
    bool discLabelSet = false;
    long long targetBytes = 0;  // --target-size: each output at most this many bytes
    int dvdImageForm = -1;      // --dvd-image folder|iso|both: 0, 1, 2; -1 the saved setting
    int fitDisc = -1;  // --fit-disc cd650|cd700|cd800|dvd5|dvd9|off: 1..5, 0; -1 the saved setting
    int jobs = -1;     // --jobs N|auto: rows converted at once, 0 Auto; -1 the saved setting
    std::vector<std::string> inputs;  // files and folders, in order
    // --loudness LUFS|off: the normalisation target (0 off), when loudnessSet
    int loudness = 0;
    bool loudnessSet = false;
    int keepAllAudio = -1;  // --audio-tracks all|one: 1, 0; -1 the saved setting
};

// Parses argv (without the program name). False with errorText on a usage error.
bool ParseCliOptions(const std::vector<std::string>& args, CCliOptions& out,
                     std::string& errorText);
// Bytes from "25MB", "700 KB", "1.5GB", "4,7 GB" (a bare number is megabytes; KB, MB and
// GB are 1000, 1000^2 and 1000^3 bytes: a limit stated either way is kept); false when the
// text is not such a size.
bool ParseSizeText(const std::string& text, long long& bytes);
// Seconds from "SS", "MM:SS" or "HH:MM:SS"; false when the text is not such a time.
bool ParseTimeText(const std::string& text, unsigned& seconds);
// A trim point: ParseTimeText's forms with ".m", ".mm" or ".mmm" if wanted, in milliseconds.
bool ParseTrimText(const std::string& text, unsigned& milliseconds);
// The text with the letters of Latin, Greek and Cyrillic script in lower case, for matching
// what a user typed against a list's shown text whatever its case.
std::string FoldCase(const std::string& text);
// The entry one of whose spellings (its text in the list, its translation...) equals text
// case-insensitively; -1 when none does.
int MatchChoiceText(const std::string& text,
                    const std::vector<std::vector<std::string>>& spellings);
std::string CliUsage();
