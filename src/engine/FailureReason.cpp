#include "engine/FailureReason.h"

#include <csignal>
#include <cstdio>
#include <vector>

#include "app/ProgramValues.h"

namespace failure_reason {

namespace {

constexpr const char kSection[] = "BatchReport";

bool Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The text after `marker` up to the first of `stops` (or the line's end).
std::string After(const std::string& line, const char* marker, const char* stops) {
    const size_t at = line.find(marker);
    if (at == std::string::npos)
        return std::string();
    const size_t from = at + std::char_traits<char>::length(marker);
    const size_t to = line.find_first_of(stops, from);
    return line.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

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

std::string WithValue(std::string text, const std::string& value) {
    const size_t at = text.find("%s");
    if (at == std::string::npos)
        return value.empty() ? text : text + " " + value;
    return text.replace(at, 2, value);
}

}  // namespace

Diagnosis Diagnose(const std::string& log, int exitCode, bool stopped) {
    Diagnosis d;
    if (stopped) {
        d.cause = Cause::Stopped;
        return d;
    }
    if (exitCode > 128) {
        d.signal = exitCode - 128;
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
    // The tools end their output with the error that stopped them: the last error line
    // decides, earlier ones may be warnings the run survived.
    const std::vector<std::string> lines = Lines(log);
    std::string error;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->rfind("venc: ", 0) == 0 || it->rfind("vcdimage: ", 0) == 0 ||
            it->rfind("dvdimage: ", 0) == 0) {
            error = *it;
            break;
        }
    }
    if (error.empty() && !lines.empty())
        error = lines.back();
    // A file's name may hold any words ("No space left.avi"): only the tool's own words count.
    const size_t open = error.find('\'');
    const size_t close = error.rfind('\'');
    if (open != std::string::npos && close > open)
        error.erase(open + 1, close - open - 1);

    if (Has(error, "No space left on device") || Has(error, "File too large") ||
        Has(error, "Disk quota exceeded")) {
        d.cause = Cause::DiskFull;
    } else if (Has(error, "cannot open '") || Has(error, "cannot read the streams of '") ||
               Has(error, "cannot read the input")) {
        if (Has(error, "No such file or directory"))
            d.cause = Cause::MissingSource;
        else if (Has(error, "Permission denied") || Has(error, "Operation not permitted"))
            d.cause = Cause::SourceNotAllowed;
        else
            d.cause = Cause::UnreadableSource;
    } else if (Has(error, "cannot create a file in the output folder") ||
               Has(error, "cannot create a temporary file beside") ||
               Has(error, "cannot name the output") || Has(error, "cannot create a work folder") ||
               Has(error, "Read-only file system") || Has(error, "Permission denied")) {
        d.cause = Cause::FolderNotWritable;
    } else if ((Has(error, "-aid ") && Has(error, " audio stream(s)")) ||
               (Has(error, "-sid ") && Has(error, " subtitle stream(s)"))) {
        d.cause = Cause::TrackMissing;
    } else if (Has(error, "has no stream to convert") || Has(error, "has no video stream") ||
               Has(error, "none of the streams to write") || Has(error, "no decoder for") ||
               Has(error, "decoder: ") || Has(error, "has no picture size") ||
               Has(error, "nothing to convert in the chosen span")) {
        d.cause = Cause::NoStream;
    } else if (Has(error, " encoder does not take ")) {
        d.cause = Cause::SettingsRefused;
        d.setting = After(error, " encoder does not take ", ":");
    } else if (Has(error, " encoder cannot use ") || Has(error, " encoder cannot write ")) {
        d.cause = Cause::SettingsRefused;
        d.setting = Has(error, " encoder cannot use ") ? After(error, " encoder cannot use ", "")
                                                       : After(error, " encoder cannot write ", "");
    } else if (Has(error, "cannot open the ") && Has(error, " encoder (")) {
        d.cause = Cause::SettingsRefused;
        d.setting = After(error, " encoder (", ")");
    } else if (Has(error, "does not take the -lameopts")) {
        d.cause = Cause::SettingsRefused;
        d.setting = "-lameopts";
    } else if (Has(error, "venc: stopped") || error == "vcdimage: stopped" ||
               error == "dvdimage: stopped") {
        d.cause = Cause::Stopped;
    } else {
        d.cause = Cause::Unknown;
    }
    return d;
}

std::string ReasonText(const Diagnosis& d) {
    switch (d.cause) {
        case Cause::None:
            return std::string();
        case Cause::MissingSource:
            return Tr(kSection, "Source missing");
        case Cause::UnreadableSource:
            return Tr(kSection, "Source unreadable");
        case Cause::SourceNotAllowed:
            return Tr(kSection, "Source not allowed");
        case Cause::NoStream:
            return Tr(kSection, "No stream");
        case Cause::TrackMissing:
            return Tr(kSection, "Track missing");
        case Cause::DiskFull:
            return Tr(kSection, "Disk full");
        case Cause::FolderNotWritable:
            return Tr(kSection, "Folder not writable");
        case Cause::SettingsRefused:
            return WithValue(Tr(kSection, "Settings refused"), d.setting);
        case Cause::Stopped:
            return Tr(kSection, "Stopped by user");
        case Cause::Killed:
            return WithValue(Tr(kSection, "Tool killed"), std::to_string(d.signal));
        case Cause::Crashed:
            return WithValue(Tr(kSection, "Tool crashed"), std::to_string(d.signal));
        case Cause::ToolMissing:
            return Tr(kSection, "Tool missing");
        case Cause::Unknown:
            return Tr(kSection, "Unknown failure");
    }
    return std::string();
}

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
    long from = size > static_cast<long>(maxBytes) ? size - static_cast<long>(maxBytes) : 0;
    std::fseek(f, from, SEEK_SET);
    std::string text(static_cast<size_t>(size - from), '\0');
    const size_t got = text.empty() ? 0 : std::fread(&text[0], 1, text.size(), f);
    std::fclose(f);
    text.resize(got);
    // A cut in the middle of a line (or of a character) would show half of it.
    if (from > 0) {
        const size_t nl = text.find('\n');
        text = nl == std::string::npos ? std::string() : text.substr(nl + 1);
    }
    return text;
}

}  // namespace failure_reason
