#include "engine/FailureReason.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/ProgramValues.h"

namespace failure_reason {

namespace {

constexpr const char kSection[] = "BatchReport";

// One row per cause: its word for scripts and its text's key. A new cause is a new
// ToolCause number, a row here and its key in every language file.
struct CauseEntry {
    Cause cause;
    const char* word;
    const char* key;
};
constexpr CauseEntry kCauses[] = {
    {Cause::MissingSource, "missing-source", "Source missing"},
    {Cause::UnreadableSource, "unreadable-source", "Source unreadable"},
    {Cause::SourceNotAllowed, "source-not-allowed", "Source not allowed"},
    {Cause::NoStream, "no-stream", "No stream"},
    {Cause::TrackMissing, "track-missing", "Track missing"},
    {Cause::DiskFull, "disk-full", "Disk full"},
    {Cause::FolderNotWritable, "folder-not-writable", "Folder not writable"},
    {Cause::SettingsRefused, "settings-refused", "Settings refused"},
    {Cause::Killed, "killed", "Tool killed"},
    {Cause::Crashed, "crashed", "Tool crashed"},
    {Cause::Stopped, "stopped", "Stopped by user"},
    {Cause::ToolMissing, "tool-missing", "Tool missing"},
    {Cause::Unknown, "unknown", "Unknown failure"},
    {Cause::SourceCutShort, "source-cut-short", "Source cut short"},
    {Cause::OutputUnplayable, "output-unplayable", "Output unplayable"},
    {Cause::TargetTooSmall, "target-too-small", "Target too small"},
};
// Handed out by AllCauses, so its order is the one callers see. It repeats the causes of kCauses,
// and the check below compares only the two lengths: edit both tables together.
constexpr Cause kAll[] = {
    Cause::MissingSource, Cause::UnreadableSource, Cause::SourceNotAllowed,  Cause::NoStream,
    Cause::TrackMissing,  Cause::DiskFull,         Cause::FolderNotWritable, Cause::SettingsRefused,
    Cause::Killed,        Cause::Crashed,          Cause::Stopped,           Cause::ToolMissing,
    Cause::Unknown,       Cause::SourceCutShort,   Cause::OutputUnplayable,  Cause::TargetTooSmall,
};
static_assert(sizeof kAll / sizeof kAll[0] == sizeof kCauses / sizeof kCauses[0],
              "every cause has its row");

// Null for a cause without a row, such as None. ReasonText and CauseWord turn that into an empty
// text.
const CauseEntry* Entry(Cause cause) {
    for (const CauseEntry& e : kCauses)
        if (e.cause == cause)
            return &e;
    return nullptr;
}

// Splits at line feeds. Text after the last one counts as a line too, so output that breaks off in
// mid-line still shows its end. "10%\r20%\n" gives the one line "20%".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        } else if (c == '\r') {
            current.clear();  // a progress line rewritten in place: keep its last state
        } else {
            current += c;
        }
    }
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

// Puts the value where the translation has its "%s". The text is searched, not used as a printf
// format, so other per cent signs in a translation stay as they are. A translation without the
// mark gets the value after a space, or nothing more when the value is empty.
std::string WithValue(std::string text, const std::string& value) {
    const size_t at = text.find("%s");
    if (at == std::string::npos)
        return value.empty() ? text : text + " " + value;
    return text.replace(at, 2, value);
}

// A tool ended by a signal (exit code 128 + the signal).
Diagnosis SignalDiagnosis(int signal) {
    Diagnosis d;
    d.signal = signal;
    // A file grown past the size limit ends its writer by this signal: the same thing to
    // the user as a full disk.
    if (d.signal == SIGXFSZ) {
        d.cause = Cause::DiskFull;
        d.signal = 0;
        return d;
    }
    const bool own = d.signal == SIGSEGV || d.signal == SIGABRT || d.signal == SIGBUS ||
                     d.signal == SIGFPE || d.signal == SIGILL || d.signal == SIGSYS ||
                     d.signal == SIGTRAP;
    d.cause = own ? Cause::Crashed : Cause::Killed;
    return d;
}

// The smallest size in bytes, shown in megabytes rounded up: a size the user types back in
// must work; "" when the detail is no such number.
std::string SmallestSizeText(const std::string& detail) {
    char* end = nullptr;
    const long long bytes = std::strtoll(detail.c_str(), &end, 10);
    if (end == detail.c_str() || *end != '\0' || bytes <= 0)
        return std::string();
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%lld", (bytes + 99999) / 1000000,
                  (bytes + 99999) % 1000000 / 100000);
    return text;
}

// The signal a tool named as the one that ended it (1 .. 127), 0 when the detail is none.
int NamedSignal(const std::string& detail) {
    char* end = nullptr;
    const long n = std::strtol(detail.c_str(), &end, 10);
    return end != detail.c_str() && *end == '\0' && n > 0 && n < 128 ? static_cast<int>(n) : 0;
}

}  // namespace

Diagnosis Diagnose(int32_t code, const std::string& detail, int exitCode, bool stopped) {
    Diagnosis d;
    if (stopped) {
        d.cause = Cause::Stopped;
        return d;
    }
    if (exitCode > 128)
        return SignalDiagnosis(exitCode - 128);
    // What the tool wrote. A number this program does not know (a newer tool's) and the
    // causes only the program decides count as not said.
    const Cause cause = static_cast<Cause>(code);
    switch (cause) {
        case Cause::MissingSource:
        case Cause::UnreadableSource:
        case Cause::SourceNotAllowed:
        case Cause::NoStream:
        case Cause::TrackMissing:
        case Cause::DiskFull:
        case Cause::FolderNotWritable:
            d.cause = cause;
            break;
        case Cause::SettingsRefused:
            d.cause = cause;
            d.setting = detail;
            break;
        case Cause::TargetTooSmall:
            d.cause = cause;
            d.setting = SmallestSizeText(detail);
            break;
        case Cause::Killed:
            d.cause = cause;
            d.signal = NamedSignal(detail);
            break;
        default:
            d.cause = Cause::Unknown;
            break;
    }
    return d;
}

// Unlike Diagnose, leaves the cause at None for a code it does not handle, because the run itself
// succeeded.
Diagnosis Problem(int32_t code, const std::string& detail) {
    Diagnosis d;
    switch (static_cast<Cause>(code)) {
        case Cause::SourceCutShort: {
            // "reached asked", seconds, as the tool writes them: the full stop whatever the
            // user's locale, so not read with strtod (a German locale stops at the dot).
            const char* at = detail.c_str();
            const char* end = at + detail.size();
            double reached = -1, asked = -1;
            auto [afterReached, e1] = std::from_chars(at, end, reached);
            // Both numbers must be there with one space between: "12.5 60" gives 12.5 and 60. If
            // the first cannot be read, both end as -1; if only the second fails or is not above
            // zero, asked alone is -1.
            if (e1 == std::errc() && afterReached < end && *afterReached == ' ') {
                auto [afterAsked, e2] = std::from_chars(afterReached + 1, end, asked);
                if (e2 != std::errc())
                    asked = -1;
            } else {
                reached = -1;
            }
            d.cause = Cause::SourceCutShort;
            d.reached = reached >= 0 ? reached : -1;
            d.asked = asked > 0 && reached >= 0 ? asked : -1;
            break;
        }
        case Cause::OutputUnplayable:
            d.cause = Cause::OutputUnplayable;
            d.setting = detail;
            break;
        default:
            break;  // no problem, or one this program does not know: the file is fine to it
    }
    return d;
}

// Rounds before splitting, so 59.6 becomes "1:00" and never "0:60". Zero and negative values give
// "0:00".
std::string ClockText(double seconds) {
    const long s = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, (s % 3600) / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string ReasonText(const Diagnosis& d) {
    const CauseEntry* e = Entry(d.cause);
    if (!e)
        return std::string();
    switch (d.cause) {
        case Cause::SourceCutShort: {
            // One missing time is enough to choose the text without times, as the usual one needs
            // both.
            if (d.reached < 0 || d.asked < 0)
                return Tr(kSection, "Source cut short unknown");
            std::string text = Tr(kSection, e->key);
            // The marks are looked up separately, so a translation may put them in either order or
            // leave one out.
            const size_t one = text.find("%1");
            if (one != std::string::npos)
                text.replace(one, 2, ClockText(d.reached));
            const size_t two = text.find("%2");
            if (two != std::string::npos)
                text.replace(two, 2, ClockText(d.asked));
            return text;
        }
        case Cause::OutputUnplayable: {
            // The detail is a fixed word from the tool that selects a more exact text; any other
            // word falls back to the general one.
            const char* key = d.setting == "video"   ? "Output without video"
                              : d.setting == "audio" ? "Output without audio"
                              : d.setting == "start" ? "Output start broken"
                              : d.setting == "end"   ? "Output end broken"
                                                     : e->key;
            return Tr(kSection, key);
        }
        case Cause::SettingsRefused:
        case Cause::TargetTooSmall:
            return WithValue(Tr(kSection, e->key), d.setting);
        case Cause::Killed:
            // An old tool that only said it stopped names no signal.
            if (d.signal == 0)
                return Tr(kSection, "Tool ended");
            return WithValue(Tr(kSection, e->key), std::to_string(d.signal));
        case Cause::Crashed:
            return WithValue(Tr(kSection, e->key), std::to_string(d.signal));
        default:
            return Tr(kSection, e->key);
    }
}

const char* CauseWord(Cause cause) {
    const CauseEntry* e = Entry(cause);
    return e ? e->word : "";
}

// The array is static: the caller must not free it, and count must not be null.
const Cause* AllCauses(size_t* count) {
    *count = sizeof kAll / sizeof kAll[0];
    return kAll;
}

// Collects from the end until count lines are kept, then turns them back into reading order. Lines
// of only spaces and tabs are skipped and do not use up the count.
std::string LastLines(const std::string& text, int count) {
    std::vector<std::string> lines = Lines(text);
    std::vector<std::string> kept;
    for (auto it = lines.rbegin(); it != lines.rend() && static_cast<int>(kept.size()) < count;
         ++it)
        if (it->find_first_not_of(" \t") != std::string::npos)
            kept.push_back(*it);
    std::string out;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (!out.empty())
            out += '\n';
        out += *it;
    }
    return out;
}

std::string ReadTail(const std::string& path, size_t maxBytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return std::string();
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    // A 20000-byte file with the default limit is read from byte 3616; one within the limit is
    // read from its start and keeps its first line.
    long from = size > static_cast<long>(maxBytes) ? size - static_cast<long>(maxBytes) : 0;
    std::fseek(f, from, SEEK_SET);
    std::string text(static_cast<size_t>(size - from), '\0');
    const size_t got = text.empty() ? 0 : std::fread(&text[0], 1, text.size(), f);
    std::fclose(f);
    // The read may bring fewer bytes than measured; the unused zero bytes must not reach the text.
    text.resize(got);
    // A cut in the middle of a line (or of a character) would show half of it.
    if (from > 0) {
        const size_t nl = text.find('\n');
        // With no line feed in the part read, no whole line is known to start there, and the
        // result is empty.
        text = nl == std::string::npos ? std::string() : text.substr(nl + 1);
    }
    return text;
}

}  // namespace failure_reason
