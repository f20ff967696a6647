#include "cli/CliOptions.h"

#include <cstdlib>
#include <functional>

namespace {

bool ParseInt(const std::string& text, int low, int high, int& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

// "640x360" or "640X360"
bool ParseSize(const std::string& text, int& w, int& h) {
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    return ParseInt(text.substr(0, x), 16, 8192, w) && ParseInt(text.substr(x + 1), 16, 8192, h);
}

}  // namespace

bool ParseTimeText(const std::string& text, unsigned& seconds) {
    if (text.empty()) return false;
    unsigned total = 0;
    unsigned field = 0;
    int fields = 1;
    bool digits = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            field = field * 10 + static_cast<unsigned>(c - '0');
            if (field > 1000000) return false;
            digits = true;
        } else if (c == ':') {
            if (!digits || ++fields > 3) return false;
            total = total * 60 + field;
            field = 0;
            digits = false;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    seconds = total * 60 + field;
    return true;
}

bool ParseCliOptions(const std::vector<std::string>& args, CCliOptions& o, std::string& err) {
    // Options that take an integer choice index.
    struct IndexOption {
        const char* name;
        int* target;
        int high;
    };
    const IndexOption indexOptions[] = {
        {"--video-quality", &o.videoQuality, 15}, {"--audio-quality", &o.audioQuality, 31},
        {"--frame-rate", &o.frameRate, 15},       {"--tv-type", &o.tvType, 7},
        {"--aspect", &o.aspect, 7},               {"--letterbox", &o.letterbox, 1},
        {"--video-codec", &o.videoCodec, 15},     {"--audio-codec", &o.audioCodec, 15},
        {"--audio-sample", &o.audioSample, 15},   {"--volume", &o.volume, 16},
        {"--audio-track", &o.audioTrack, 15},     {"--decode-engine", &o.decodeEngine, 2},
        {"--cpu", &o.cpu, 2},
    };
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            o.inputs.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = a, value;
        bool inlineValue = false;
        size_t eq = a.find('=');
        if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            inlineValue = true;
        }
        auto takeValue = [&]() -> bool {
            if (inlineValue) return true;
            if (i + 1 >= args.size()) {
                err = name + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        auto flag = [&](bool& target) {
            if (inlineValue) {
                err = name + " takes no value";
                return false;
            }
            target = true;
            return true;
        };
        if (name == "--help" || name == "-h") {
            if (!flag(o.help)) return false;
        } else if (name == "--list-profiles") {
            if (!flag(o.listProfiles)) return false;
        } else if (name == "--list-options") {
            if (!flag(o.listOptions)) return false;
        } else if (name == "--yes" || name == "-y") {
            if (!flag(o.yes)) return false;
        } else if (name == "--join") {
            if (!flag(o.join)) return false;
        } else if (name == "--profile" || name == "-p") {
            if (!takeValue()) return false;
            o.profile = value;
        } else if (name == "--output" || name == "-o") {
            if (!takeValue()) return false;
            if (value.empty()) {
                err = "--output needs a folder";
                return false;
            }
            o.output = value;
        } else if (name == "--size") {
            if (!takeValue()) return false;
            if (!ParseInt(value, 0, 63, o.size) && !ParseSize(value, o.customWidth, o.customHeight)) {
                err = "--size takes a list index or WIDTHxHEIGHT, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--trim") {
            if (!takeValue()) return false;
            size_t dash = value.find('-');
            if (dash == std::string::npos || !ParseTimeText(value.substr(0, dash), o.trimStart) ||
                !ParseTimeText(value.substr(dash + 1), o.trimEnd) || o.trimEnd <= o.trimStart) {
                err = "--trim takes START-END with END after START (seconds or [HH:]MM:SS), not \"" +
                      value + "\"";
                return false;
            }
            o.trim = true;
        } else if (name == "--subtitle") {
            if (!takeValue()) return false;
            o.subtitle = value;
        } else if (name == "--charset") {
            if (!takeValue()) return false;
            o.charset = value;
        } else if (name == "--subtitle-font") {
            if (!takeValue()) return false;
            o.subtitleFont = value;
        } else if (name == "--disc-label") {
            if (!takeValue()) return false;
            o.discLabel = value;
            o.discLabelSet = true;
        } else {
            const IndexOption* found = nullptr;
            for (const IndexOption& opt : indexOptions)
                if (name == opt.name) found = &opt;
            if (!found) {
                err = "unknown option " + name;
                return false;
            }
            if (!takeValue()) return false;
            if (!ParseInt(value, 0, found->high, *found->target)) {
                err = name + " takes a number from 0 to " + std::to_string(found->high) +
                      ", not \"" + value + "\"";
                return false;
            }
        }
    }
    return true;
}

std::string CliUsage() {
    return R"(Usage: videoconverter-cli [OPTIONS] FILE|FOLDER...

Converts video files with the same output profiles, settings and tools as the window.
It starts from the saved settings and the profile's saved choices, applies the options
below for this run only, and never writes the settings file. A folder adds the files in it
whose extension the product's file-type filter lists (sub-folders are not entered).

Output format
  --list-profiles          list the output profiles: index, name, short name, extension
  -p, --profile NAME|N     output profile by index, section name or short name
  --list-options           list the chosen profile's choices with their indices
  -o, --output DIR         output folder (created when missing)
  --video-quality N        video quality (index into the profile's list)
  --audio-quality N        audio quality
  --size N|WxH             picture size by index, or a custom size such as 640x360
  --frame-rate N           frame rate
  --tv-type N              TV type of disc profiles
  --aspect N               aspect ratio
  --letterbox 0|1          add a letter box to keep the aspect ratio
  --video-codec N          video codec choice
  --audio-codec N          audio codec choice
  --audio-sample N         audio sample rate choice
  --volume N               volume step 0..16 (8 leaves the volume unchanged)

Sources
  --trim START-END         convert only this span of every source (seconds or [HH:]MM:SS)
  --audio-track N          audio stream to use, counted from 0 among the audio streams
  --subtitle FILE          burn in this subtitle file
  --charset N|CODEPAGE     character set of the subtitle text: 0..12 as in the subtitle
                           dialog, or its code page (CP1252, CP1251, CP936...); default:
                           the set of the system's language
  --subtitle-font FILE     font file (default: the set's first installed font)

Batch
  --join                   join all sources into one file named after the first
  --disc-label TEXT        disc label of VCD, SVCD and DVD image profiles
  --decode-engine 0|1|2    0 automatic, 1 built-in decoder only, 2 the alternative decoder
  --cpu 0|1|2              processor share: 0 all, 1 about 85 %, 2 about 70 %
  -y, --yes                answer Yes to questions (otherwise they are answered No)
  -h, --help               show this help

Output: one "Added" line per accepted file, a live progress line on standard error, and
one result line per file: "OK", "FAILED" or "STOPPED". Messages go to standard error.
Ctrl+C stops the running conversion (like the Stop button).
Exit status: 0 when every file converted, 1 when a file failed or was refused, 2 for a
usage error, 130 when stopped.
)";
}
