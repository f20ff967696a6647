/*
 * Turns the command line's arguments into a CCliOptions, or into false and one error text.
 * ParseCliOptions walks the arguments, keeps plain ones as inputs and hands the rest to
 * ParseOption, which looks the name up in four tables (flags, values with their own reader, list
 * choices, plain numbers) and stores the result through the reader or member pointer found there.
 * A list choice is only recorded here, as an index or a text, because the lists depend on the
 * profile; it is resolved later with MatchChoiceText. The caller's options are written as parsing
 * goes, so after a failure they are partly filled.
 */
#include "cli/CliOptions.h"

#include <cstdlib>
#include <functional>

#include "engine/DiscFit.h"
#include "engine/LoudnessTargets.h"
#include "platform/Utf8.h"

namespace {

// Reads a whole decimal number within low..high. The output is written only on success, so callers
// keep their previous value after a failure. A number too long for a long comes back from strtol
// as its largest or smallest value, which the range check then refuses.
bool ParseInt(const std::string& text, int low, int high, int& out) {
    // strtol reads an empty text as 0 with the end pointer on the terminator, so without this test
    // an empty value would pass wherever 0 is in range.
    if (text.empty())
        return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // The end pointer must have reached the terminator: "12a" stops at the "a" and is refused
    // instead of being read as 12.
    if (*end != '\0' || v < low || v > high)
        return false;
    out = static_cast<int>(v);
    return true;
}

bool AllDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// "640x360" or "640X360": digits on both sides of the x.
bool LooksLikeSize(const std::string& text) {
    size_t x = text.find_first_of("xX");
    return x != std::string::npos && AllDigits(text.substr(0, x)) && AllDigits(text.substr(x + 1));
}

// Call it only after LooksLikeSize, which guarantees the x. The width is stored before the height
// is checked, so "640x9" fails with w already set to 640.
bool ParseSize(const std::string& text, int& w, int& h) {
    size_t x = text.find_first_of("xX");
    return ParseInt(text.substr(0, x), 16, 8192, w) && ParseInt(text.substr(x + 1), 16, 8192, h);
}

// A number where a choice is given: digits, or a minus and digits (refused as out of range
// rather than read as a text).
bool LooksLikeNumber(const std::string& text) {
    // A lone "-" has no digits after it and so counts as a text, while "-1" counts as a number and
    // then fails the lower bound of 0 in ParseInt.
    return AllDigits(text) || (text.size() > 1 && text[0] == '-' && AllDigits(text.substr(1)));
}

// Lower case of one code point of the scripts whose letters users type in either case.
unsigned FoldCodePoint(unsigned cp) {
    if (cp >= 'A' && cp <= 'Z')
        return cp + 32;
    // U+00D7 is the multiplication sign, which sits among the capital letters but has no lower
    // case.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
        return cp + 32;  // Latin-1 letters
    // The capital Y with diaeresis has its lower case back in Latin-1, so it must be handled
    // before the pair rule below, which would turn it into U+0179.
    if (cp == 0x178)
        return 0xFF;
    // The excluded code points are not the capital of a neighbouring pair. U+0130 and U+0138, for
    // instance, are even and would otherwise become U+0131 and U+0139, making different letters
    // compare equal.
    if (cp >= 0x100 && cp <= 0x17F && cp != 0x130 && cp != 0x131 && cp != 0x138 && cp != 0x149 &&
        cp != 0x17F) {
        // Latin Extended-A pairs: even upper/odd lower, except the stretch that is shifted
        // by one (U+0139..U+0148 and U+0179..U+017E).
        const bool shifted = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
        // In the normal stretch U+0160 is even and becomes U+0161; in the shifted one U+0141 is
        // odd and becomes U+0142. A code point that fails its test is already lower case.
        if (shifted ? (cp % 2 == 1) : (cp % 2 == 0))
            return cp + 1;
        return cp;
    }
    // U+03A2 is an unassigned gap in the Greek capitals.
    if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2)
        return cp + 32;  // Greek
    if (cp >= 0x410 && cp <= 0x42F)
        return cp + 32;  // Cyrillic
    // These Cyrillic capitals lie before the basic alphabet and their small letters after it,
    // hence the larger step: U+0401 becomes U+0451.
    if (cp >= 0x400 && cp <= 0x40F)
        return cp + 80;
    return cp;
}

}  // namespace

// Folds code point by code point, independent of the locale. The result is meant for comparing,
// with both sides folded, and not for showing to the user.
std::string FoldCase(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned cp = 0;
        const size_t len = platform::DecodeUtf8(text, i, cp);
        // Moving on by a single byte keeps the loop going forward and lets decoding pick up again
        // at the next valid character.
        if (len == 0) {  // not UTF-8: the byte as it is
            out += text[i++];
            continue;
        }
        platform::AppendUtf8(out, FoldCodePoint(cp));
        i += len;
    }
    return out;
}

// Returns the index of the first entry with a spelling equal to the text apart from case, or -1.
// The whole text must match, not a part of it. When two entries share a spelling the earlier one
// wins, so the order of the list matters.
int MatchChoiceText(const std::string& text,
                    const std::vector<std::vector<std::string>>& spellings) {
    const std::string wanted = FoldCase(text);
    // Empty spellings are skipped, so a missing translation cannot match an empty text.
    for (size_t i = 0; i < spellings.size(); ++i)
        for (const std::string& s : spellings[i])
            if (!s.empty() && FoldCase(s) == wanted)
                return static_cast<int>(i);
    return -1;
}

// Reads a size in decimal units and writes bytes only on success. "1.5GB" gives whole 1, fraction
// 5 and fractionScale 10, so 1000000000 + 5 * 1000000000 / 10 = 1500000000. Digits on one side of
// the separator are enough: ".5MB" and "5.MB" are both read.
bool ParseSizeText(const std::string& text, long long& bytes) {
    // digits with at most one decimal separator (full stop or comma, whatever the locale)
    size_t i = 0;
    long long whole = 0, fraction = 0, fractionScale = 1;
    bool digits = false, separator = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (separator) {
                // Nine decimals are kept and later ones are read but ignored, which keeps both
                // numbers small enough for a long long.
                if (fractionScale < 1000000000LL) {
                    fraction = fraction * 10 + (c - '0');
                    fractionScale *= 10;
                }
            } else {
                // Tested before the multiplication, so a long row of digits is refused before it
                // can overflow.
                if (whole > 100000000000000LL)
                    return false;
                whole = whole * 10 + (c - '0');
            }
        } else if ((c == '.' || c == ',') && !separator) {
            separator = true;
        } else {
            // A second separator ends the number too; it then becomes part of the unit, which no
            // longer matches, so "1.2.3" is refused.
            break;
        }
    }
    if (!digits)
        return false;
    while (i < text.size() && text[i] == ' ')
        ++i;
    std::string unit;
    // Everything left over is the unit, upper-cased for ASCII only. Spaces are skipped before it
    // but not after it, so "25 MB" is read and "25 MB " is not.
    for (; i < text.size(); ++i)
        unit += static_cast<char>(text[i] >= 'a' && text[i] <= 'z' ? text[i] - 32 : text[i]);
    long long factor = 0;
    // A number without a unit means megabytes: "25" is 25000000 bytes. A factor still at 0
    // afterwards marks an unknown unit.
    if (unit == "B")
        factor = 1;
    else if (unit == "KB" || unit == "K")
        factor = 1000;
    else if (unit.empty() || unit == "MB" || unit == "M")
        factor = 1000000;
    else if (unit == "GB" || unit == "G")
        factor = 1000000000;
    // Dividing the limit instead of multiplying the number avoids the overflow it guards against.
    // For GB the whole part may be at most 100000.
    if (!factor || whole > 100000000000000LL / factor)
        return false;
    // The cast drops what is left of a byte, so the result never exceeds the size asked for.
    bytes = whole * factor + static_cast<long long>(static_cast<double>(fraction) * factor /
                                                    static_cast<double>(fractionScale));
    return true;
}

// Reads one to three fields separated by colons, each step multiplying the sum so far by 60:
// "1:02:03" goes 1, 62, 3723. Fields are not held to 59, so "90:00" is 5400 seconds. The output is
// written only on success.
bool ParseTimeText(const std::string& text, unsigned& seconds) {
    if (text.empty())
        return false;
    unsigned total = 0;
    unsigned field = 0;
    int fields = 1;
    bool digits = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            field = field * 10 + static_cast<unsigned>(c - '0');
            // With each field at most 1000000, three fields sum to at most 3661000000, which still
            // fits a 32-bit unsigned.
            if (field > 1000000)
                return false;
            digits = true;
        } else if (c == ':') {
            // Each colon needs digits before it, which refuses ":30" and "1::2"; the same test
            // after the loop refuses "1:".
            if (!digits || ++fields > 3)
                return false;
            total = total * 60 + field;
            field = 0;
            digits = false;
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    seconds = total * 60 + field;
    return true;
}

// Reads a time with an optional fraction into milliseconds: "1:02.5" is 62 seconds and 500 ms, so
// 62500.
bool ParseTrimText(const std::string& text, unsigned& milliseconds) {
    const size_t dot = text.find('.');
    unsigned seconds = 0;
    // Without a dot, substr takes the whole text. The limit keeps the result within 32 bits:
    // 4000000 * 1000 + 999 is below 4294967295.
    if (!ParseTimeText(text.substr(0, dot), seconds) || seconds > 4000000u)
        return false;
    unsigned fraction = 0;
    if (dot != std::string::npos) {
        const std::string digits = text.substr(dot + 1);
        if (digits.empty() || digits.size() > 3)
            return false;
        // Missing digits are filled with zeros on the right, since they are decimals: ".5" gives
        // 500 and ".05" gives 50.
        for (size_t i = 0; i < 3; ++i) {
            const char c = i < digits.size() ? digits[i] : '0';
            if (c < '0' || c > '9')
                return false;
            fraction = fraction * 10 + static_cast<unsigned>(c - '0');
        }
    }
    milliseconds = seconds * 1000u + fraction;
    return true;
}

namespace {

// An option without a value.
struct FlagOption {
    const char* name;
    const char* shortName;  // nullptr: none
    // A pointer to the member to set, so that a new flag needs only a row in the table.
    bool CCliOptions::*target;
};
const FlagOption kFlagOptions[] = {
    {"--help", "-h", &CCliOptions::help},
    {"--version", nullptr, &CCliOptions::version},
    {"--quiet", "-q", &CCliOptions::quiet},
    {"--verbose", "-v", &CCliOptions::verbose},
    {"--json", nullptr, &CCliOptions::json},
    {"--list-profiles", nullptr, &CCliOptions::listProfiles},
    {"--list-options", nullptr, &CCliOptions::listOptions},
    {"--yes", "-y", &CCliOptions::yes},
    {"--join", nullptr, &CCliOptions::join},
};

// An option with a value of its own form: the reader sets the options from the value, or
// returns false with the error text.
using ValueReader = bool (*)(const std::string& value, CCliOptions& o, std::string& err);
struct ValueOption {
    const char* name;
    const char* shortName;  // nullptr: none
    ValueReader read;
};

// Three forms end up in the options: an index alone, a text alone, or for WxH both the text and
// the custom width and height. ApplyChoices relies on this: a customWidth above 0 means a custom
// size is possible, and the text lets it prefer a list entry of that size.
bool ReadSize(const std::string& value, CCliOptions& o, std::string& err) {
    // Clears what an earlier --size left, so that "--size 640x360 --size 2" does not keep the
    // custom width.
    o.size = CCliChoice();
    o.customWidth = o.customHeight = 0;
    if (LooksLikeNumber(value)) {
        if (!ParseInt(value, 0, 63, o.size.index)) {
            err =
                "--size takes an entry of the list (its text or index 0 to 63) or "
                "WIDTHxHEIGHT, not \"" +
                value + "\"";
            return false;
        }
    } else if (LooksLikeSize(value)) {
        // The list may show this size itself; else it is a custom size.
        if (!ParseSize(value, o.customWidth, o.customHeight)) {
            err = "--size " + value + ": width and height must be 16 to 8192";
            return false;
        }
        o.size.text = value;
    } else if (value.empty()) {
        err = "--size needs a value";
        return false;
    } else {
        o.size.text = value;
    }
    return true;
}

// Splits at the first dash: "10-1:30" gives 10000 and 90000 ms. The missing dash is tested first,
// as the substrings depend on its position. The trim flag is set last, so it is true only once
// both ends are known and in order.
bool ReadTrim(const std::string& value, CCliOptions& o, std::string& err) {
    size_t dash = value.find('-');
    if (dash == std::string::npos || !ParseTrimText(value.substr(0, dash), o.trimStart) ||
        !ParseTrimText(value.substr(dash + 1), o.trimEnd) || o.trimEnd <= o.trimStart) {
        err =
            "--trim takes START-END with END after START (seconds or [HH:]MM:SS, each "
            "with .mmm if wanted), not \"" +
            value + "\"";
        return false;
    }
    o.trim = true;
    return true;
}

bool ReadSubtitleMode(const std::string& value, CCliOptions& o, std::string& err) {
    if (value != "burn" && value != "track") {
        err = "--subtitle-mode takes burn or track, not \"" + value + "\"";
        return false;
    }
    o.subtitleMode = value == "track" ? 1 : 0;
    return true;
}

bool ReadTargetSize(const std::string& value, CCliOptions& o, std::string& err) {
    if (!ParseSizeText(value, o.targetBytes) || o.targetBytes < 4096 ||
        o.targetBytes > 10000000000000LL) {
        err =
            "--target-size takes a size from 4KB to 10000GB such as 25MB, 700KB or "
            "1.5GB, not \"" +
            value + "\"";
        return false;
    }
    return true;
}

bool ReadJobs(const std::string& value, CCliOptions& o, std::string& err) {
    // 0 stands for auto, which is why the number itself must start at 1: "--jobs 0" is refused.
    if (FoldCase(value) == "auto") {
        o.jobs = 0;
    } else if (!ParseInt(value, 1, 64, o.jobs)) {
        err = "--jobs takes auto or a count from 1 to 64, not \"" + value + "\"";
        return false;
    }
    return true;
}

bool ReadFitDisc(const std::string& value, CCliOptions& o, std::string& err) {
    disc_fit::Disc disc = disc_fit::Disc::None;
    if (!disc_fit::DiscNamed(value, &disc)) {
        err = "--fit-disc takes cd650, cd700, cd800, dvd5, dvd9 or off, not \"" + value + "\"";
        return false;
    }
    // Stored only after the name was recognised, as the number of the enum value.
    o.fitDisc = static_cast<int>(disc);
    return true;
}

bool ReadLoudness(const std::string& value, CCliOptions& o, std::string& err) {
    if (!loudness::Parse(value, &o.loudness)) {
        err =
            "--loudness takes a target in LUFS from -70 to -5 (-23, -16, -14) or off, "
            "not \"" +
            value + "\"";
        return false;
    }
    // Records that the option was given, since "off" is a valid value too and the target alone
    // need not show it.
    o.loudnessSet = true;
    return true;
}

bool ReadAudioTracks(const std::string& value, CCliOptions& o, std::string& err) {
    const std::string v = FoldCase(value);
    // -1 marks an unknown word and is tested right below.
    o.keepAllAudio = v == "all" ? 1 : v == "one" ? 0 : -1;
    if (o.keepAllAudio < 0) {
        err = "--audio-tracks takes all or one, not \"" + value + "\"";
        return false;
    }
    return true;
}

bool ReadDvdImage(const std::string& value, CCliOptions& o, std::string& err) {
    const std::string v = FoldCase(value);
    o.dvdImageForm = v == "folder" ? 0 : v == "iso" ? 1 : v == "both" ? 2 : -1;
    if (o.dvdImageForm < 0) {
        err = "--dvd-image takes folder, iso or both, not \"" + value + "\"";
        return false;
    }
    return true;
}

// The lambdas capture nothing, so they convert to the plain function pointer of ValueOption. The
// profile is stored as typed; FindProfile resolves it against the profile table.
const ValueOption kValueOptions[] = {
    {"--profile", "-p",
     [](const std::string& v, CCliOptions& o, std::string&) {
         o.profile = v;
         return true;
     }},
    {"--output", "-o",
     [](const std::string& v, CCliOptions& o, std::string& err) {
         if (v.empty()) {
             err = "--output needs a folder";
             return false;
         }
         o.output = v;
         return true;
     }},
    {"--size", nullptr, ReadSize},
    {"--trim", nullptr, ReadTrim},
    {"--subtitle", nullptr,
     [](const std::string& v, CCliOptions& o, std::string&) {
         o.subtitle = v;
         return true;
     }},
    {"--charset", nullptr,
     [](const std::string& v, CCliOptions& o, std::string&) {
         o.charset = v;
         return true;
     }},
    {"--subtitle-mode", nullptr, ReadSubtitleMode},
    {"--subtitle-font", nullptr,
     [](const std::string& v, CCliOptions& o, std::string&) {
         o.subtitleFont = v;
         return true;
     }},
    {"--target-size", nullptr, ReadTargetSize},
    {"--jobs", nullptr, ReadJobs},
    {"--fit-disc", nullptr, ReadFitDisc},
    {"--loudness", nullptr, ReadLoudness},
    {"--audio-tracks", nullptr, ReadAudioTracks},
    {"--dvd-image", nullptr, ReadDvdImage},
    {"--disc-label", nullptr,
     [](const std::string& v, CCliOptions& o, std::string&) {
         o.discLabel = v;
         // Lets an empty label given on purpose be told from no label option at all.
         o.discLabelSet = true;
         return true;
     }},
};

// Options that take a choice: an index into the list, or the text the list shows.
// A list whose entries are numbers (frame rates) takes a number past any index as a text.
struct ChoiceOption {
    const char* name;
    CCliChoice CCliOptions::*target;
    // The highest index the parser accepts, not the length of a profile's list; ApplyChoice checks
    // the index against the actual list.
    int high;
    bool numbersShown = false;
};
// For --decode-engine and --cpu the bound here is the only one: ApplySettingChoice uses an index
// as it is, so their 2 must stay in step with the entries of their lists.
const ChoiceOption kChoiceOptions[] = {
    {"--video-quality", &CCliOptions::videoQuality, 15},
    {"--audio-quality", &CCliOptions::audioQuality, 31},
    {"--frame-rate", &CCliOptions::frameRate, 15, true},
    {"--tv-type", &CCliOptions::tvType, 7},
    {"--aspect", &CCliOptions::aspect, 7},
    {"--video-codec", &CCliOptions::videoCodec, 15},
    {"--audio-codec", &CCliOptions::audioCodec, 15},
    {"--audio-sample", &CCliOptions::audioSample, 15},
    {"--decode-engine", &CCliOptions::decodeEngine, 2},
    {"--cpu", &CCliOptions::cpu, 2},
};

// Options that take a number only.
struct NumberOption {
    const char* name;
    int CCliOptions::*target;
    int high;
};
const NumberOption kNumberOptions[] = {
    {"--letterbox", &CCliOptions::letterbox, 1},
    {"--volume", &CCliOptions::volume, 16},
    {"--audio-track", &CCliOptions::audioTrack, 15},
};

// Separate from NamedOrShort because choice and number options have no shortName member to
// compare. The result points into the static table, or is nullptr when no row has the name.
template <typename Option, size_t N>
const Option* Named(const Option (&table)[N], const std::string& name) {
    for (const Option& opt : table)
        if (name == opt.name)
            return &opt;
    return nullptr;
}

template <typename Option, size_t N>
const Option* NamedOrShort(const Option (&table)[N], const std::string& name) {
    for (const Option& opt : table)
        if (name == opt.name || (opt.shortName && name == opt.shortName))
            return &opt;
    return nullptr;
}

// Sorts a value into index or text. For --frame-rate, "12" is within 0 to 15 and becomes an index,
// "25" is past it and becomes a text, and "-1" is refused. Each accepted form starts from a fresh
// CCliChoice, so a repeated option leaves nothing of the earlier one.
bool ReadChoice(const ChoiceOption& opt, const std::string& name, const std::string& value,
                CCliOptions& o, std::string& err) {
    CCliChoice& target = o.*opt.target;
    if (LooksLikeNumber(value)) {
        target = CCliChoice();
        if (ParseInt(value, 0, opt.high, target.index)) {
            // Kept so that ApplyChoice can try the number as a text when it lies past the list:
            // with Auto, 15, 12, 10 the index 12 does not exist, but the text "12" is entry 2.
            target.digits = value;
        } else if (opt.numbersShown && AllDigits(value) && value.size() <= 8) {
            target.text = value;  // no index: the entry showing it, if any
        } else {
            err = name + " takes an entry's text or its index from 0 to " +
                  std::to_string(opt.high) + ", not \"" + value + "\"";
            return false;
        }
    } else if (value.empty()) {
        err = name + " needs a value";
        return false;
    } else {
        target = CCliChoice();
        target.text = value;
    }
    return true;
}

// One option at args[i] (i moves past a value given as the next argument).
bool ParseOption(const std::vector<std::string>& args, size_t& i, CCliOptions& o,
                 std::string& err) {
    const std::string& a = args[i];
    std::string name = a, value;
    bool inlineValue = false;
    size_t eq = a.find('=');
    // Only long options take "=value"; "-p=3" stays whole and is an unknown option. The split is
    // at the first "=", so the value may contain more of them.
    if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
        inlineValue = true;
    }
    // Flags come first, before any value is fetched, so a flag never swallows the next argument.
    if (const FlagOption* flag = NamedOrShort(kFlagOptions, name)) {
        if (inlineValue) {
            err = name + " takes no value";
            return false;
        }
        o.*flag->target = true;
        return true;
    }
    const ValueOption* valued = NamedOrShort(kValueOptions, name);
    const ChoiceOption* choice = Named(kChoiceOptions, name);
    const NumberOption* number = Named(kNumberOptions, name);
    if (!valued && !choice && !number) {
        err = "unknown option " + name;
        return false;
    }
    // "--size=" counts as an inline, empty value and is left to the reader to refuse, instead of
    // taking the next argument.
    if (!inlineValue) {
        if (i + 1 >= args.size()) {
            err = name + " needs a value";
            return false;
        }
        // The next argument is taken whatever it looks like, which is how "--letterbox -1" reaches
        // the range check; it also means "--output --json" names a folder "--json".
        value = args[++i];
    }
    if (valued)
        return valued->read(value, o, err);
    if (choice)
        return ReadChoice(*choice, name, value, o, err);
    if (!ParseInt(value, 0, number->high, o.*number->target)) {
        err = name + " takes a number from 0 to " + std::to_string(number->high) + ", not \"" +
              value + "\"";
        return false;
    }
    return true;
}

}  // namespace

// Options and inputs may come in any order, and a repeated option replaces its earlier value. It
// stops at the first error. Flags such as --help are only recorded, so a wrong option after them
// still fails, and an empty list of inputs is not refused here.
bool ParseCliOptions(const std::vector<std::string>& args, CCliOptions& o, std::string& err) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" and an empty argument count as inputs. After "--" everything does, so a file
        // whose name starts with a dash can be given.
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            o.inputs.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        // ParseOption moves i past a value it took from the next argument, so the loop does not
        // read that value again as an input.
        if (!ParseOption(args, i, o, err))
            return false;
    }
    // Checked after the loop because the two flags can come in either order.
    if (o.quiet && o.verbose) {
        err = "--quiet and --verbose exclude each other";
        return false;
    }
    return true;
}

std::string CliUsage() {
    // A raw string: line breaks and indentation are printed as they stand. Nothing derives the
    // ranges and names in it from the tables above, so a change to an option has to be made in
    // both places.
    return R"(Usage: videoconverter-cli [OPTIONS] FILE|FOLDER...

Converts video files with the same output profiles, settings and tools as the window.
It starts from the saved settings and the profile's saved choices, applies the options
below for this run only, and never writes the settings file. A folder adds the files in it
whose extension the product's file-type filter lists (sub-folders are not entered).

Output format
  --list-profiles          list the output profiles: index, name, short name, extension
  -p, --profile NAME|N     output profile by index, name as shown or short name
  --list-options           list the chosen profile's choices with their indices
  -o, --output DIR         output folder (created when missing)
  --video-quality TEXT|N   video quality, by the text the list shows ("High Quality") or
                           by its index; texts match whatever their case
  --audio-quality TEXT|N   audio quality
  --size TEXT|N|WxH        picture size: an entry of the list, or a custom size such as
                           640x360 when the list has no such entry
  --frame-rate TEXT|N      frame rate
  --tv-type TEXT|N         TV type of disc profiles
  --aspect TEXT|N          aspect ratio
  --letterbox 0|1          add a letter box to keep the aspect ratio
  --video-codec TEXT|N     video codec choice
  --audio-codec TEXT|N     audio codec choice
  --audio-sample TEXT|N    audio sample rate choice
  --volume N               volume step 0..16 (8 leaves the volume unchanged)
  --loudness LUFS|off      normalise the sound's loudness to -23 (EBU R128), -16 or -14
                           (streaming) LUFS, true peak under -1 dBTP; replaces --volume

Sources
  --trim START-END         convert only this span of every source (seconds or [HH:]MM:SS,
                           with .mmm milliseconds if wanted)
  --audio-track N          audio stream to use, counted from 0 among the audio streams
  --audio-tracks all|one   all: keep every audio track (Matroska, WebM, MP4, MOV), the
                           chosen one first; one: the chosen one only
  --subtitle FILE          burn in this subtitle file
  --charset TEXT|N         character set of the subtitle text: its row in the subtitle
                           dialog's list (from 0), its name there, whole or without its
                           last part (Russian), or its code page (CP1252, CP1251, KOI8-R,
                           UTF-8...); default: the set the file is written in as
                           detected, else the set of the system's language
  --subtitle-font FILE     font file (default: the set's first installed font)
  --subtitle-mode burn|track
                           burn the subtitles into the picture, or add them as a subtitle
                           track where the format takes one (Matroska, MP4, MOV, WebM;
                           elsewhere they are burnt in); default: a --subtitle file is
                           burnt in, a file found beside the video is a track where taken

Batch
  --join                   join all sources into one file named after the first
  --disc-label TEXT        disc label of VCD, SVCD and DVD image profiles
  --fit-disc DISC          image profiles fill a disc (cd650, cd700, cd800, dvd5, dvd9, off):
                           the video rate follows from the ticked titles' minutes
  --dvd-image FORM         what DVD image profiles write: folder, iso (a disc image) or both
  --target-size SIZE       each file at most SIZE (25MB, 700KB, 1.5GB; 1 MB = 1000000 bytes):
                           the bit rate follows from the length converted
  --jobs N|auto            files converted at once (default auto: as many as the cores the
                           format's encoder leaves idle; 1 converts one after the other)
  --decode-engine TEXT|N   as the Settings dialog shows it: 0 "Auto", 1 the built-in
                           decoder (FFmpeg), 2 "GStreamer" (the alternative decoder)
  --cpu TEXT|N             processor share: 0 "100% CPU usage", 1 "85% CPU usage",
                           2 "70% CPU usage"
  -y, --yes                answer Yes to questions (otherwise they are answered No)

Output
  -q, --quiet              print only what went wrong: failures and their reasons, errors
  -v, --verbose            print the tools' own output too, as it comes
  --json                   one JSON object per line on standard output for each event
                           (added, progress, result, summary, error); nothing else goes
                           to standard output
  --version                show the program's name and version, and the versions of the
                           libraries its tools were built with
  -h, --help               show this help

Output: one "Added" line per accepted file, a progress line on standard error ("k/n",
percentages, speed and time left; on a terminal redrawn in place, otherwise a plain line
every few seconds), and one result line per file: "OK", "FAILED" (with the reason when it
is known) or "STOPPED". Messages go to standard error.
Ctrl+C stops the running conversion (like the Stop button).
Exit status: 0 when every file converted, 1 when a file failed or was refused, 2 for a
usage error, 130 when stopped.
)";
}
