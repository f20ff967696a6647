// videoconverter-cli: the batch of the window, for scripts, servers and tests.
#include <sys/stat.h>
#include <unistd.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "app/Brand.h"
#include "app/LangTable.h"
#include "app/MainApp.h"
#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "cli/CliOptions.h"
#include "cli/CliView.h"
#include "cli/JsonLine.h"
#include "engine/ConverterEngine.h"
#include "engine/SubtitleUse.h"
#include "media/SideSubtitle.h"
#include "platform/Folders.h"
#include "platform/Leftovers.h"
#include "platform/System.h"
#include "subtitle/SubtitleCharsets.h"
#include "subtitle/SubtitleText.h"

namespace {

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitStopped = 130 };

const char* const kMain = "MainDialog";

#ifndef VC_VERSION
#define VC_VERSION "unknown"
#endif
#ifndef VC_BUILT_WITH
#define VC_BUILT_WITH ""
#endif

// The program's name as app.ini names it for the window, its version, and what its tools were
// built with, in the form of the field's tools: the first line is the one scripts read.
void PrintVersion(const std::string& programFolder, bool json) {
    CMainApp::ReadProgramValues(programFolder);
    if (json) {
        std::fputs(CJsonLine("version")
                       .Text("name", ProgramValues().productName)
                       .Text("version", VC_VERSION)
                       .Text("tools_built_with", VC_BUILT_WITH)
                       .Line()
                       .c_str(),
                   stdout);
        return;
    }
    std::printf("%s %s (videoconverter-cli)\n", TerminalText(ProgramValues().productName).c_str(),
                VC_VERSION);
    if (VC_BUILT_WITH[0])
        std::printf("tools built with %s\n", VC_BUILT_WITH);
}

// A private runtime folder of this run inside the user's one, so that a window open at the
// same time keeps its own work files, socket and block. Children inherit it.
class CRuntimeFolder {
public:
    bool Make() {
        platform::RemoveLeftovers();  // of this user's runs that were killed
        std::string base = platform::RuntimeFolder();
        if (base.empty())
            return false;
        path_ = base + "cli-" + std::to_string(getpid());
        if (platform::PathExists(path_))
            platform::RemoveTree(path_);
        if (mkdir(path_.c_str(), 0700) != 0)
            return false;
        return setenv("VC_RUNTIME_DIR", path_.c_str(), 1) == 0;
    }
    ~CRuntimeFolder() {
        if (!path_.empty())
            platform::RemoveTree(path_);
    }

private:
    std::string path_;
};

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

// A profile's JSON line, as --list-profiles (with its index first) and --list-options (without
// one, index < 0) print it.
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

// --decode-engine and --cpu: their lists are the Settings dialog's.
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

void LoadLanguageFile(const std::string& programFolder) {
    // Read the language file directly: the start-up step would also consume the installer's
    // one-time language choice, which belongs to the window.
    if (!Lang().Load(LanguageFilePath(programFolder, Settings().LanguageFileName)))
        Lang().Load(LanguageFilePath(programFolder, "English"));
}

// --charset: a row of the character-set table by index, code page or name; without it, the
// set the subtitle file is written in as detected, else the row the subtitle dialog would
// offer for the system's language. -1: unknown.
int CharsetRow(const std::string& wanted, const std::string& subtitleFile) {
    if (wanted.empty()) {
        const int detected = GuessFileCharset(subtitleFile).row;
        return detected >= 0 ? detected : DefaultCharsetIndex(platform::SystemDefaultLangID());
    }
    if (wanted.find_first_not_of("0123456789") == std::string::npos && wanted.size() < 3) {
        int row = std::atoi(wanted.c_str());
        return row < kSubtitleCharsetCount ? row : -1;
    }
    // The code page, or the row's text as the subtitle dialog shows it or as its key has it,
    // whole or without the part in parentheses ("Cyrillic", "Russian").
    std::vector<std::vector<std::string>> spellings;
    for (const SubtitleCharset& row : SubtitleCharsets) {
        const std::string text = row.listText;
        const std::string shown = Tr("SubtitleCharsets", row.listText);
        spellings.push_back({row.codePage, text, shown, text.substr(0, text.find(" (")),
                             shown.substr(0, shown.find(" ("))});
    }
    return MatchChoiceText(wanted, spellings);
}

std::vector<std::string> CollectInputs(const std::vector<std::string>& inputs) {
    std::vector<std::string> files;
    for (std::string path : inputs) {
        if (!path.empty() && path[0] != '/') {
            char* cwd = getcwd(nullptr, 0);
            if (cwd) {
                path = std::string(cwd) + "/" + path;
                std::free(cwd);
            }
        }
        if (platform::IsFolder(path)) {
            const std::string& filter = Brand().filter;
            if (filter.empty())
                CliError(CleanPath(path) + ": no file-type filter (branding library missing)");
            for (const std::string& f : CConverterEngine::FolderEntriesToAdd(path, filter))
                files.push_back(f);
        } else {
            files.push_back(path);
        }
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    // The user's locale, as the window has it: what the user reads may follow it, and what
    // the tools read must not depend on it, which running under it keeps honest.
    std::setlocale(LC_ALL, "");
    CCliOptions o;
    std::string err;
    if (!ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc), o, err)) {
        SetCliOutput({false, false, o.json});
        CliError(err);
        std::fprintf(stderr, "Try --help.\n");
        return kExitUsage;
    }
    SetCliOutput({o.quiet, o.verbose, o.json});
    if (o.help) {
        // with --json, standard output holds JSON lines only
        const std::string text =
            o.json ? CJsonLine("help").Text("text", CliUsage()).Line() : CliUsage();
        std::fputs(text.c_str(), stdout);
        return kExitOk;
    }
    if (o.version) {
        PrintVersion(ProgramFolder(), o.json);
        return kExitOk;
    }

    CRuntimeFolder runtime;
    if (!runtime.Make()) {
        CliError("cannot create a private runtime folder");
        return kExitFailed;
    }
    const std::string programFolder = ProgramFolder();
    CMainApp::ReadProgramValues(programFolder);
    std::string dbError;
    if (!CMainApp::LoadDatabaseAndSettings(&dbError)) {
        CliError(dbError);
        return kExitFailed;
    }
    LoadLanguageFile(programFolder);
    CAppSettings& settings = Settings();

    if (o.listProfiles) {
        for (int i = 0; i < settings.profiles.Count(); ++i) {
            const CProfile& p = settings.profiles.profiles[static_cast<size_t>(i)];
            if (o.json)
                std::fputs(ProfileJsonLine(p, i).c_str(), stdout);
            else
                std::printf("%d\t%s\t%s\t%s\n", i, p.sectionName, p.profile_shortname,
                            p.file_extname);
        }
        return kExitOk;
    }

    if (!o.profile.empty()) {
        int index = FindProfile(o.profile);
        if (index < 0) {
            CliError("no profile \"" + o.profile + "\" (see --list-profiles)");
            return kExitUsage;
        }
        settings.OutputFormat = index;
    }
    const CProfile* profile = settings.CurrentProfile();
    CProfileChoice* choice = settings.CurrentChoice();
    if (!profile || !choice) {
        CliError("no output profile chosen (use --profile)");
        return kExitUsage;
    }
    if (!ApplyChoices(o, *profile, *choice))
        return kExitUsage;
    if (!ApplySettingChoice("--decode-engine", o.decodeEngine,
                            {"Auto", "Build-in Decoder", "Windows Direct Show"},
                            settings.DecodeEngine) ||
        !ApplySettingChoice("--cpu", o.cpu, {"100% CPU USAGE", "85% CPU USAGE", "70% CPU USAGE"},
                            settings.CPUUsage))
        return kExitUsage;
    if (o.listOptions) {
        ListOptions(*profile, *choice, o.json);
        return kExitOk;
    }

    if (!o.output.empty()) {
        std::string folder = o.output;
        if (folder[0] != '/') {
            char* cwd = getcwd(nullptr, 0);
            if (cwd) {
                folder = std::string(cwd) + "/" + folder;
                std::free(cwd);
            }
        }
        if (folder.back() != '/')
            folder += '/';
        settings.OutputFolder = folder;
    }
    if (o.discLabelSet)
        settings.DiscLabel = o.discLabel;
    ProgramValues().targetBytes = o.targetBytes;
    if (o.fitDisc >= 0)
        settings.FitDisc = o.fitDisc;
    if (o.dvdImageForm >= 0)
        settings.DvdImageForm = o.dvdImageForm;
    if (o.volume >= 0)
        settings.Volume = o.volume;
    if (o.loudnessSet)
        settings.Loudness = o.loudness;
    if (o.keepAllAudio >= 0)
        settings.KeepAllAudio = o.keepAllAudio;
    if (o.jobs >= 0)
        settings.ConversionsAtOnce = o.jobs;
    settings.AutoShutdown = 0;
    ProgramValues().joinMode = o.join || Brand().appName.find("Mergix") != std::string::npos;
    ProgramValues().sharedMemoryName += "_cli_" + std::to_string(getpid());

    if (o.inputs.empty()) {
        CliError("no files given");
        std::fprintf(stderr, "Try --help.\n");
        return kExitUsage;
    }
    int charsetRow = -1;
    std::string subtitleFont;
    if (!o.subtitle.empty()) {
        if (!FileExists(o.subtitle)) {
            CliError("no subtitle file " + CleanPath(o.subtitle));
            return kExitUsage;
        }
        charsetRow = CharsetRow(o.charset, o.subtitle);
        if (charsetRow < 0) {
            CliError("unknown character set \"" + o.charset + "\" (a row of the table, 0 to " +
                     std::to_string(kSubtitleCharsetCount - 1) +
                     ", a code page such as CP1251, or a name such as Russian)");
            return kExitUsage;
        }
        // As the subtitle dialog does: the row's first font that is installed, or for an
        // appended set the font that draws the text's script.
        const std::string text = DecodeToUtf8(ReadFileStart(o.subtitle, 64 * 1024),
                                              SubtitleCharsetRow(charsetRow).codePage);
        subtitleFont = o.subtitleFont.empty()
                           ? FontForCharset(charsetRow, DefaultFontsFolder(), text)
                           : o.subtitleFont;
    }

    CCliView view(o.yes, {o.quiet, o.verbose, o.json});
    CConverterEngine engine(view);
    view.Attach(&engine);
    if (!engine.Open(getpid())) {
        // The engine's reason names the part that failed and the name it had.
        CliError(engine.OpenFailure().empty()
                     ? "cannot create the shared block or the message channel"
                     : engine.OpenFailure());
        return kExitFailed;
    }
    CCliView::InstallStopHandler();

    const std::vector<std::string> files = CollectInputs(o.inputs);
    const CProber::AddResult adding = engine.AddFiles(files);
    CSourceItemList& items = engine.Items();
    if (CCliView::StopRequested()) {
        // The files probed before the stop were added; those it came before were neither
        // added nor refused.
        for (int i = 0; i < items.ItemCount(); ++i)
            view.ReportAdded(i, *items.ItemAt(i));
        CliError("stopped while adding files");
        view.ReportSummary(adding.refused, kExitStopped, adding.notAdded);
        return kExitStopped;
    }
    const int refused = adding.refused;
    bool toldNoTracks = false;
    for (int i = 0; i < items.ItemCount(); ++i) {
        CSourceItem& item = *items.ItemAt(i);
        // The subtitles first, so that the added line shows them.
        if (!o.subtitle.empty()) {
            item.subtitleFile = o.subtitle;
            item.subtitleCharset = charsetRow;
            item.subtitleCodePage = SubtitleCharsets[charsetRow].codePage;
            item.subtitleLanguage = LanguageOfSubtitleName(o.subtitle);
            item.subtitleUse = CSourceItem::BurnIn;
            if (!subtitleFont.empty())
                item.subtitleFont = subtitleFont;
        }
        if (o.subtitleMode >= 0 && (!item.subtitleFile.empty() || item.subtitleTrack != -1))
            item.subtitleUse = o.subtitleMode == 1 ? CSourceItem::AsTrack : CSourceItem::BurnIn;
        if (o.subtitleMode == 1 && !toldNoTracks && !CurrentOutputTakesSubtitleTracks(item)) {
            std::fprintf(stderr,
                         "videoconverter-cli: this format takes no subtitle tracks: the subtitles "
                         "are burnt in\n");
            toldNoTracks = true;
        }
        view.ReportAdded(i, item);
        if (o.trim) {
            if (o.trimStart >= item.DurationMs()) {
                CliError(CleanPath(item.path) + ": --trim starts after the end (" +
                         TimeText(item.duration) + ")");
                return kExitUsage;
            }
            item.trimStart = o.trimStart;
            item.trimEnd = o.trimEnd < item.DurationMs() ? o.trimEnd : item.DurationMs();
            view.SetRowText(i, 2, TrimTimeText(item.trimStart));
            view.SetRowText(i, 3, TrimTimeText(item.trimEnd));
        }
        if (o.audioTrack >= 0)
            item.audioTrack = o.audioTrack;
    }
    std::fflush(stdout);
    if (items.ItemCount() == 0) {
        CliError("no file could be added");
        view.ReportSummary(refused, kExitFailed);
        return kExitFailed;
    }

    if (profile->IsDiscImage())
        engine.SetDiscCapacity(CConverterEngine::DiscCapacityFor(*profile, choice->video_quality));
    engine.OnConvert();

    // Rows that the batch did not reach, and the join's own result.
    const SharedBlockLayout* block = engine.Block();
    if (!view.BatchStarted()) {
        // A check refused it; its message said why.
        view.ReportSummary(refused, kExitFailed);
        return kExitFailed;
    }
    const int32_t status = block ? LoadShared(block->status) : kStatusFailure;
    const bool stopped = status == kStatusStopped || CCliView::StopRequested();
    bool allConverted = refused == 0 && status == kStatusSuccess;
    for (int r = 0; r < view.RowCount(); ++r) {
        if (view.HasResult(r)) {
            if (view.ResultOf(r) != IConverterView::RowResult::Converted)
                allConverted = false;
            continue;
        }
        if (ProgramValues().joinMode && status == kStatusSuccess)
            continue;  // joined as it is
        allConverted = false;
        view.ReportUnreached(r, stopped);
    }
    if (profile->IsDiscImage()) {
        const bool made = status == kStatusSuccess && !engine.ImageFolder().empty();
        if (made || status != kStatusSuccess)
            view.ReportStep("image", made, stopped, engine.ImageFolder(),
                            engine.Batch().stepProblem, engine.Batch().stepProblemCode);
    } else if (ProgramValues().joinMode) {
        view.ReportStep("join", status == kStatusSuccess, stopped, engine.Batch().lastOutputPath,
                        engine.Batch().stepProblem, engine.Batch().stepProblemCode);
    }
    // A join or image made with problems is no clean success either.
    if (!engine.Batch().stepProblem.empty())
        allConverted = false;
    const int exitStatus = stopped ? kExitStopped : allConverted ? kExitOk : kExitFailed;
    view.ReportSummary(refused, exitStatus);
    std::fflush(stdout);
    return exitStatus;
}
