// The profile and its choices as the command line gives them (see CliChoices.h): the choice
// options matched against the texts the window shows, and --list-options.
#include "cli/CliChoices.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/ProgramValues.h"
#include "cli/CliView.h"
#include "cli/JsonLine.h"

namespace {

const char* const kMain = "MainDialog";

// Which list a choice option picks from: it decides the texts the window shows for it.
enum class ListKind { Plain, Aspect };

// The texts an entry of a profile's list goes by: as the profile writes it, and as the window
// shows it (the quality labels, Original, Auto and Custom... in the user's language, the
// aspect entries by their TV names).
std::vector<std::string> EntrySpellings(ListKind kind, const std::string& entry) {
    std::vector<std::string> texts = {entry, Tr(kMain, entry.c_str())};
    if (kind == ListKind::Aspect) {
        if (entry.find("4:3") != std::string::npos)
            texts.push_back(Tr(kMain, "4:3 Standard TV"));
        if (entry.find("16:9") != std::string::npos)
            texts.push_back(Tr(kMain, "16:9 Wide TV"));
    }
    return texts;
}

// The entry's text as the window shows it.
std::string ShownText(ListKind kind, const std::string& entry) {
    const std::vector<std::string> texts = EntrySpellings(kind, entry);
    for (size_t i = texts.size(); i-- > 1;)
        if (!texts[i].empty())
            return texts[i];
    return entry;
}

template <int N>
std::vector<std::vector<std::string>> ListSpellings(ListKind kind, const TextList<N>& list) {
    std::vector<std::vector<std::string>> spellings;
    for (int i = 0; i < list.Count(); ++i)
        spellings.push_back(EntrySpellings(kind, list.At(i)));
    return spellings;
}

// The message for a text that names no entry: the texts that do, in the list's order.
void NoSuchEntry(const char* option, const std::string& text,
                 const std::vector<std::string>& shown) {
    std::string list;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (i)
            list += ", ";
        list += std::to_string(i) + " \"" + shown[i] + "\"";
    }
    CliError(std::string(option) + " \"" + text + "\": no such entry; the choices are " +
             (list.empty() ? "none" : list));
}

// --list-options as lines for a reader, or with --json one "choice" event per entry.
struct CListPrinter {
    bool json;

    template <int N>
    void List(const char* option, ListKind kind, const TextList<N>& list, int chosen) const {
        if (!json)
            std::printf("%s:\n", option);
        for (int i = 0; i < list.Count(); ++i) {
            const std::string text = ShownText(kind, list.At(i));
            if (json)
                std::fputs(CJsonLine("choice")
                               .Text("option", option)
                               .Int("index", i)
                               .Text("text", text)
                               .Bool("chosen", i == chosen)
                               .Line()
                               .c_str(),
                           stdout);
            else
                std::printf("  %c%2d  %s\n", i == chosen ? '*' : ' ', i,
                            TerminalText(text).c_str());
        }
    }
};

// Applies one choice option, by index or by the text of an entry; false (with a message) when
// the profile's list has no such entry.
template <int N>
bool ApplyChoice(const char* option, const CCliChoice& value, ListKind kind,
                 const TextList<N>& list, int& target) {
    if (!value.Given())
        return true;
    if (!value.text.empty()) {
        const int found = MatchChoiceText(value.text, ListSpellings(kind, list));
        if (found < 0) {
            std::vector<std::string> shown;
            for (int i = 0; i < list.Count(); ++i)
                shown.push_back(ShownText(kind, list.At(i)));
            NoSuchEntry(option, value.text, shown);
            return false;
        }
        target = found;
        return true;
    }
    if (value.index >= list.Count() && !value.digits.empty()) {
        // past the entries, but the text of one ("--frame-rate 15" of Auto, 15, 12, 10)
        const int found = MatchChoiceText(value.digits, ListSpellings(kind, list));
        if (found >= 0) {
            target = found;
            return true;
        }
    }
    if (value.index >= list.Count()) {
        CliError(std::string(option) + " " + std::to_string(value.index) +
                 ": the profile's list has " + std::to_string(list.Count()) +
                 " entries (see --list-options)");
        return false;
    }
    target = value.index;
    return true;
}

}  // namespace

namespace cli_choices {

int FindProfile(const std::string& wanted) {
    const CProfileTable& table = Settings().profiles;
    bool digits = !wanted.empty() && wanted.find_first_not_of("0123456789") == std::string::npos;
    if (digits) {
        int index = std::atoi(wanted.c_str());
        return index < table.Count() ? index : -1;
    }
    // The name as the format box shows it (the section name; the first profile's in the
    // user's language), then the short name.
    std::vector<std::vector<std::string>> names;
    for (int i = 0; i < table.Count(); ++i) {
        names.push_back({table.profiles[i].sectionName});
        if (i == 0)
            names.back().push_back(Tr(kMain, "Same as original"));
    }
    int found = MatchChoiceText(wanted, names);
    if (found >= 0)
        return found;
    names.clear();
    for (int i = 0; i < table.Count(); ++i)
        names.push_back({table.profiles[i].profile_shortname});
    return MatchChoiceText(wanted, names);
}

std::string ProfileJsonLine(const CProfile& p, int index) {
    CJsonLine line("profile");
    if (index >= 0)
        line.Int("index", index);
    return line.Text("name", p.sectionName)
        .Text("short_name", p.profile_shortname)
        .Text("extension", p.file_extname)
        .Line();
}

void ListOptions(const CProfile& p, const CProfileChoice& c, bool json) {
    const CListPrinter out{json};
    if (json)
        std::fputs(ProfileJsonLine(p, -1).c_str(), stdout);
    else
        std::printf("%s (%s, %s)\n", p.sectionName, p.profile_shortname, p.file_extname);
    out.List("--video-quality", ListKind::Plain, p.video_quality, c.video_quality);
    out.List("--audio-quality", ListKind::Plain, p.audio_quality, c.audio_quality);
    if (p.IsDisc()) {
        out.List("--tv-type", ListKind::Plain, p.video_tvtype, c.video_tvtype);
    } else {
        out.List("--size", ListKind::Plain, p.video_size, c.video_size);
        if (c.custom_width > 0 && json)
            std::fputs(CJsonLine("custom_size")
                           .Int("width", c.custom_width)
                           .Int("height", c.custom_height)
                           .Line()
                           .c_str(),
                       stdout);
        else if (c.custom_width > 0)
            std::printf("  (custom size %dx%d)\n", c.custom_width, c.custom_height);
        out.List("--frame-rate", ListKind::Plain, p.video_frame, c.video_frame);
    }
    out.List("--aspect", ListKind::Aspect, p.video_aspect, c.video_aspect);
    if (json)
        std::fputs(CJsonLine("letterbox").Int("value", c.video_letterbox).Line().c_str(), stdout);
    else
        std::printf("--letterbox:\n   %2d\n", c.video_letterbox);
    out.List("--video-codec", ListKind::Plain, p.video_codec, c.video_codec);
    out.List("--audio-codec", ListKind::Plain, p.audio_codec, c.audio_codec);
    out.List("--audio-sample", ListKind::Plain, p.audio_sample, c.audio_sample);
}

bool ApplyChoices(const CCliOptions& o, const CProfile& p, CProfileChoice& c) {
    const ListKind plain = ListKind::Plain;
    bool ok =
        ApplyChoice("--video-quality", o.videoQuality, plain, p.video_quality, c.video_quality) &&
        ApplyChoice("--audio-quality", o.audioQuality, plain, p.audio_quality, c.audio_quality) &&
        ApplyChoice("--frame-rate", o.frameRate, plain, p.video_frame, c.video_frame) &&
        ApplyChoice("--tv-type", o.tvType, plain, p.video_tvtype, c.video_tvtype) &&
        ApplyChoice("--aspect", o.aspect, ListKind::Aspect, p.video_aspect, c.video_aspect) &&
        ApplyChoice("--video-codec", o.videoCodec, plain, p.video_codec, c.video_codec) &&
        ApplyChoice("--audio-codec", o.audioCodec, plain, p.audio_codec, c.audio_codec) &&
        ApplyChoice("--audio-sample", o.audioSample, plain, p.audio_sample, c.audio_sample);
    if (!ok)
        return false;
    if (o.letterbox >= 0)
        c.video_letterbox = o.letterbox;
    if (o.size.Given()) {
        const bool custom = o.customWidth > 0;
        if (p.IsDisc()) {
            CliError(custom ? "--size " + o.size.text + ": this profile offers no custom size"
                            : std::string("--size: the picture size of a disc profile follows "
                                          "--tv-type"));
            return false;
        }
        // An entry of the list that shows this text; a WxH that none shows is a custom size.
        const bool listed = !o.size.text.empty() &&
                            MatchChoiceText(o.size.text, ListSpellings(plain, p.video_size)) >= 0;
        if (!custom || listed) {
            if (!ApplyChoice("--size", o.size, plain, p.video_size, c.video_size))
                return false;
        } else {
            // The custom entry is the list's second one ("Custom..."), as in the window.
            const std::string entry = p.video_size.At(1);
            if (entry.find("...") == std::string::npos && entry.find('(') == std::string::npos) {
                CliError("--size " + o.size.text + ": this profile offers no custom size");
                return false;
            }
            c.video_size = 1;
            c.custom_width = o.customWidth;
            c.custom_height = o.customHeight;
        }
    }
    if (p.IsDisc())
        c.video_size = 0;
    return true;
}

bool ApplySettingChoice(const char* option, const CCliChoice& value,
                        std::initializer_list<const char*> keys, int& target) {
    if (!value.Given())
        return true;
    if (value.text.empty()) {
        target = value.index;  // the parser kept it in range
        return true;
    }
    std::vector<std::vector<std::string>> spellings;
    std::vector<std::string> shown;
    for (const char* key : keys) {
        const std::string text = Tr("SettingsDialog", key);
        spellings.push_back({key, text});
        shown.push_back(text.empty() ? key : text);
    }
    const int found = MatchChoiceText(value.text, spellings);
    if (found < 0) {
        NoSuchEntry(option, value.text, shown);
        return false;
    }
    target = found;
    return true;
}

}  // namespace cli_choices
