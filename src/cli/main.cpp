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
#include "cli/CliChoices.h"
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

// The path made absolute against the working folder (as it is when that cannot be read).
std::string AbsolutePath(std::string path) {
    if (!path.empty() && path[0] != '/') {
        char* cwd = getcwd(nullptr, 0);
        if (cwd) {
            path = std::string(cwd) + "/" + path;
            std::free(cwd);
        }
    }
    return path;
}

std::vector<std::string> CollectInputs(const std::vector<std::string>& inputs) {
    std::vector<std::string> files;
    for (const std::string& input : inputs) {
        const std::string path = AbsolutePath(input);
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

// A step of main that may end the run: kGoOn, or the exit status to end with.
constexpr int kGoOn = -1;

// The options parsed; a usage error, --help and --version end the run here.
int ParseCommandLine(int argc, char** argv, CCliOptions& o) {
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
    return kGoOn;
}

// The program's values, the profile database, the settings and the language; --list-profiles
// ends the run here.
int LoadProgram(const CCliOptions& o) {
    const std::string programFolder = ProgramFolder();
    CMainApp::ReadProgramValues(programFolder);
    std::string dbError;
    if (!CMainApp::LoadDatabaseAndSettings(&dbError)) {
        CliError(dbError);
        return kExitFailed;
    }
    LoadLanguageFile(programFolder);
    if (o.listProfiles) {
        const CAppSettings& settings = Settings();
        for (int i = 0; i < settings.profiles.Count(); ++i) {
            const CProfile& p = settings.profiles.profiles[static_cast<size_t>(i)];
            if (o.json)
                std::fputs(cli_choices::ProfileJsonLine(p, i).c_str(), stdout);
            else
                std::printf("%d\t%s\t%s\t%s\n", i, p.sectionName, p.profile_shortname,
                            p.file_extname);
        }
        return kExitOk;
    }
    return kGoOn;
}

// The profile and its choices from the options, into the settings of this run; --list-options
// ends the run here.
int ChooseProfile(const CCliOptions& o, const CProfile*& profile, CProfileChoice*& choice) {
    CAppSettings& settings = Settings();
    if (!o.profile.empty()) {
        int index = cli_choices::FindProfile(o.profile);
        if (index < 0) {
            CliError("no profile \"" + o.profile + "\" (see --list-profiles)");
            return kExitUsage;
        }
        settings.OutputFormat = index;
    }
    profile = settings.CurrentProfile();
    choice = settings.CurrentChoice();
    if (!profile || !choice) {
        CliError("no output profile chosen (use --profile)");
        return kExitUsage;
    }
    if (!cli_choices::ApplyChoices(o, *profile, *choice))
        return kExitUsage;
    if (!cli_choices::ApplySettingChoice("--decode-engine", o.decodeEngine,
                                         {"Auto", "Build-in Decoder", "Windows Direct Show"},
                                         settings.DecodeEngine) ||
        !cli_choices::ApplySettingChoice("--cpu", o.cpu,
                                         {"100% CPU USAGE", "85% CPU USAGE", "70% CPU USAGE"},
                                         settings.CPUUsage))
        return kExitUsage;
    if (o.listOptions) {
        cli_choices::ListOptions(*profile, *choice, o.json);
        return kExitOk;
    }
    return kGoOn;
}

// The batch's other options, into the settings of this run (never saved).
void ApplyBatchOptions(const CCliOptions& o) {
    CAppSettings& settings = Settings();
    if (!o.output.empty()) {
        std::string folder = AbsolutePath(o.output);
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
}

// --subtitle for every source: its character set's row and its font.
struct SubtitleChoice {
    int charsetRow = -1;
    std::string font;
};

int ChooseSubtitle(const CCliOptions& o, SubtitleChoice& sub) {
    if (o.subtitle.empty())
        return kGoOn;
    if (!FileExists(o.subtitle)) {
        CliError("no subtitle file " + CleanPath(o.subtitle));
        return kExitUsage;
    }
    sub.charsetRow = CharsetRow(o.charset, o.subtitle);
    if (sub.charsetRow < 0) {
        CliError("unknown character set \"" + o.charset + "\" (a row of the table, 0 to " +
                 std::to_string(kSubtitleCharsetCount - 1) +
                 ", a code page such as CP1251, or a name such as Russian)");
        return kExitUsage;
    }
    // As the subtitle dialog does: the row's first font that is installed, or for an
    // appended set the font that draws the text's script.
    const std::string text = DecodeToUtf8(ReadFileStart(o.subtitle, 64 * 1024),
                                          SubtitleCharsetRow(sub.charsetRow).codePage);
    sub.font = o.subtitleFont.empty() ? FontForCharset(sub.charsetRow, DefaultFontsFolder(), text)
                                      : o.subtitleFont;
    return kGoOn;
}

// The source's subtitles, trim and audio track from the options, and its added line; false
// (with the message) when the trim starts after its end.
bool SetUpSource(const CCliOptions& o, const SubtitleChoice& sub, CCliView& view, int i,
                 CSourceItem& item, bool& toldNoTracks) {
    // The subtitles first, so that the added line shows them.
    if (!o.subtitle.empty()) {
        item.subtitleFile = o.subtitle;
        item.subtitleCharset = sub.charsetRow;
        item.subtitleCodePage = SubtitleCharsets[sub.charsetRow].codePage;
        item.subtitleLanguage = LanguageOfSubtitleName(o.subtitle);
        item.subtitleUse = CSourceItem::BurnIn;
        if (!sub.font.empty())
            item.subtitleFont = sub.font;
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
            return false;
        }
        item.trimStart = o.trimStart;
        item.trimEnd = o.trimEnd < item.DurationMs() ? o.trimEnd : item.DurationMs();
        view.SetRowText(i, 2, TrimTimeText(item.trimStart));
        view.SetRowText(i, 3, TrimTimeText(item.trimEnd));
    }
    if (o.audioTrack >= 0)
        item.audioTrack = o.audioTrack;
    return true;
}

// The sources added and set up; refused: how many could not be added.
int AddSources(const CCliOptions& o, const SubtitleChoice& sub, CConverterEngine& engine,
               CCliView& view, int& refused) {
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
    refused = adding.refused;
    bool toldNoTracks = false;
    for (int i = 0; i < items.ItemCount(); ++i)
        if (!SetUpSource(o, sub, view, i, *items.ItemAt(i), toldNoTracks))
            return kExitUsage;
    std::fflush(stdout);
    if (items.ItemCount() == 0) {
        CliError("no file could be added");
        view.ReportSummary(refused, kExitFailed);
        return kExitFailed;
    }
    return kGoOn;
}

// After the batch: the rows it did not reach, the join's or image's own result, the summary
// and the exit status.
int ReportBatchEnd(CConverterEngine& engine, CCliView& view, const CProfile& profile, int refused) {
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
    if (profile.IsDiscImage()) {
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

}  // namespace

int main(int argc, char** argv) {
    // The user's locale, as the window has it: what the user reads may follow it, and what
    // the tools read must not depend on it, which running under it keeps honest.
    std::setlocale(LC_ALL, "");
    CCliOptions o;
    int step = ParseCommandLine(argc, argv, o);
    if (step != kGoOn)
        return step;
    CRuntimeFolder runtime;
    if (!runtime.Make()) {
        CliError("cannot create a private runtime folder");
        return kExitFailed;
    }
    const CProfile* profile = nullptr;
    CProfileChoice* choice = nullptr;
    if ((step = LoadProgram(o)) != kGoOn || (step = ChooseProfile(o, profile, choice)) != kGoOn)
        return step;
    ApplyBatchOptions(o);
    if (o.inputs.empty()) {
        CliError("no files given");
        std::fprintf(stderr, "Try --help.\n");
        return kExitUsage;
    }
    SubtitleChoice sub;
    if ((step = ChooseSubtitle(o, sub)) != kGoOn)
        return step;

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
    int refused = 0;
    if ((step = AddSources(o, sub, engine, view, refused)) != kGoOn)
        return step;
    if (profile->IsDiscImage())
        engine.SetDiscCapacity(CConverterEngine::DiscCapacityFor(*profile, choice->video_quality));
    engine.OnConvert();
    return ReportBatchEnd(engine, view, *profile, refused);
}
