// videoconverter-cli: the batch of the window, for scripts, servers and tests.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/Brand.h"
#include "app/LangTable.h"
#include "app/MainApp.h"
#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "cli/CliOptions.h"
#include "cli/CliView.h"
#include "engine/ConverterEngine.h"
#include "platform/Folders.h"
#include "platform/Leftovers.h"
#include "platform/System.h"
#include "subtitle/SubtitleCharsets.h"

namespace {

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitStopped = 130 };

// A private runtime folder of this run inside the user's one, so that a window open at the
// same time keeps its own work files, socket and block. Children inherit it.
class CRuntimeFolder {
public:
    bool Make() {
        platform::RemoveLeftovers();  // of this user's runs that were killed
        std::string base = platform::RuntimeFolder();
        if (base.empty()) return false;
        path_ = base + "cli-" + std::to_string(getpid());
        if (platform::PathExists(path_)) platform::RemoveTree(path_);
        if (mkdir(path_.c_str(), 0700) != 0) return false;
        return setenv("VC_RUNTIME_DIR", path_.c_str(), 1) == 0;
    }
    ~CRuntimeFolder() {
        if (!path_.empty()) platform::RemoveTree(path_);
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
    for (int i = 0; i < table.Count(); ++i)
        if (strcasecmp(table.profiles[i].sectionName, wanted.c_str()) == 0) return i;
    for (int i = 0; i < table.Count(); ++i)
        if (strcasecmp(table.profiles[i].profile_shortname, wanted.c_str()) == 0) return i;
    return -1;
}

template <int N>
void PrintList(const char* title, const TextList<N>& list, int chosen) {
    std::printf("%s:\n", title);
    for (int i = 0; i < list.Count(); ++i)
        std::printf("  %c%2d  %s\n", i == chosen ? '*' : ' ', i, list.At(i).c_str());
}

void ListOptions(const CProfile& p, const CProfileChoice& c) {
    std::printf("%s (%s, %s)\n", p.sectionName, p.profile_shortname, p.file_extname);
    PrintList("--video-quality", p.video_quality, c.video_quality);
    PrintList("--audio-quality", p.audio_quality, c.audio_quality);
    if (p.IsDisc()) {
        PrintList("--tv-type", p.video_tvtype, c.video_tvtype);
    } else {
        PrintList("--size", p.video_size, c.video_size);
        if (c.custom_width > 0)
            std::printf("  (custom size %dx%d)\n", c.custom_width, c.custom_height);
        PrintList("--frame-rate", p.video_frame, c.video_frame);
    }
    PrintList("--aspect", p.video_aspect, c.video_aspect);
    std::printf("--letterbox:\n   %2d\n", c.video_letterbox);
    PrintList("--video-codec", p.video_codec, c.video_codec);
    PrintList("--audio-codec", p.audio_codec, c.audio_codec);
    PrintList("--audio-sample", p.audio_sample, c.audio_sample);
}

// Applies one index option; false (with a message) when the profile's list has no such entry.
template <int N>
bool ApplyIndex(const char* option, int value, const TextList<N>& list, int& target) {
    if (value < 0) return true;
    if (value >= list.Count()) {
        std::fprintf(stderr,
                     "videoconverter-cli: %s %d: the profile's list has %d entries (see "
                     "--list-options)\n",
                     option, value, list.Count());
        return false;
    }
    target = value;
    return true;
}

bool ApplyChoices(const CCliOptions& o, const CProfile& p, CProfileChoice& c) {
    bool ok = ApplyIndex("--video-quality", o.videoQuality, p.video_quality, c.video_quality) &&
              ApplyIndex("--audio-quality", o.audioQuality, p.audio_quality, c.audio_quality) &&
              ApplyIndex("--frame-rate", o.frameRate, p.video_frame, c.video_frame) &&
              ApplyIndex("--tv-type", o.tvType, p.video_tvtype, c.video_tvtype) &&
              ApplyIndex("--aspect", o.aspect, p.video_aspect, c.video_aspect) &&
              ApplyIndex("--video-codec", o.videoCodec, p.video_codec, c.video_codec) &&
              ApplyIndex("--audio-codec", o.audioCodec, p.audio_codec, c.audio_codec) &&
              ApplyIndex("--audio-sample", o.audioSample, p.audio_sample, c.audio_sample);
    if (!ok) return false;
    if (o.letterbox >= 0) c.video_letterbox = o.letterbox;
    if (o.size >= 0) {
        if (p.IsDisc()) {
            std::fprintf(stderr, "videoconverter-cli: --size: the picture size of a disc profile "
                                 "follows --tv-type\n");
            return false;
        }
        if (!ApplyIndex("--size", o.size, p.video_size, c.video_size)) return false;
    } else if (o.customWidth > 0) {
        // The custom entry is the list's second one ("Custom..."), as in the window.
        const std::string entry = p.video_size.At(1);
        if (p.IsDisc() || (entry.find("...") == std::string::npos &&
                           entry.find('(') == std::string::npos)) {
            std::fprintf(stderr, "videoconverter-cli: --size %dx%d: this profile offers no custom "
                                 "size\n",
                         o.customWidth, o.customHeight);
            return false;
        }
        c.video_size = 1;
        c.custom_width = o.customWidth;
        c.custom_height = o.customHeight;
    }
    if (p.IsDisc()) c.video_size = 0;
    return true;
}

void LoadLanguageFile(const std::string& programFolder) {
    // Read the language file directly: the start-up step would also consume the installer's
    // one-time language choice, which belongs to the window.
    if (!Lang().Load(LanguageFilePath(programFolder, Settings().LanguageFileName)))
        Lang().Load(LanguageFilePath(programFolder, "English"));
}

// --charset: a row of the character-set table by index (0..12) or by code page name; without
// it, the row the subtitle dialog would offer for the system's language. -1: unknown.
int CharsetRow(const std::string& wanted) {
    if (wanted.empty()) return DefaultCharsetIndex(platform::SystemDefaultLangID());
    if (wanted.find_first_not_of("0123456789") == std::string::npos && wanted.size() < 3) {
        int row = std::atoi(wanted.c_str());
        return row < kSubtitleCharsetCount ? row : -1;
    }
    for (int row = 0; row < kSubtitleCharsetCount; ++row)
        if (strcasecmp(SubtitleCharsets[row].codePage, wanted.c_str()) == 0) return row;
    return -1;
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
                std::fprintf(stderr, "videoconverter-cli: %s: no file-type filter (branding "
                                     "library missing)\n",
                             TerminalPath(path).c_str());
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
        std::fprintf(stderr, "videoconverter-cli: %s\nTry --help.\n", err.c_str());
        return kExitUsage;
    }
    if (o.help) {
        std::fputs(CliUsage().c_str(), stdout);
        return kExitOk;
    }

    CRuntimeFolder runtime;
    if (!runtime.Make()) {
        std::fprintf(stderr, "videoconverter-cli: cannot create a private runtime folder\n");
        return kExitFailed;
    }
    const std::string programFolder = ProgramFolder();
    CMainApp::ReadProgramValues(programFolder);
    std::string dbError;
    if (!CMainApp::LoadDatabaseAndSettings(&dbError)) {
        std::fprintf(stderr, "videoconverter-cli: %s\n", dbError.c_str());
        return kExitFailed;
    }
    LoadLanguageFile(programFolder);
    CAppSettings& settings = Settings();

    if (o.listProfiles) {
        for (int i = 0; i < settings.profiles.Count(); ++i) {
            const CProfile& p = settings.profiles.profiles[static_cast<size_t>(i)];
            std::printf("%d\t%s\t%s\t%s\n", i, p.sectionName, p.profile_shortname,
                        p.file_extname);
        }
        return kExitOk;
    }

    if (!o.profile.empty()) {
        int index = FindProfile(o.profile);
        if (index < 0) {
            std::fprintf(stderr, "videoconverter-cli: no profile \"%s\" (see --list-profiles)\n",
                         TerminalText(o.profile).c_str());
            return kExitUsage;
        }
        settings.OutputFormat = index;
    }
    const CProfile* profile = settings.CurrentProfile();
    CProfileChoice* choice = settings.CurrentChoice();
    if (!profile || !choice) {
        std::fprintf(stderr, "videoconverter-cli: no output profile chosen (use --profile)\n");
        return kExitUsage;
    }
    if (!ApplyChoices(o, *profile, *choice)) return kExitUsage;
    if (o.listOptions) {
        ListOptions(*profile, *choice);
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
        if (folder.back() != '/') folder += '/';
        settings.OutputFolder = folder;
    }
    if (o.discLabelSet) settings.DiscLabel = o.discLabel;
    if (o.decodeEngine >= 0) settings.DecodeEngine = o.decodeEngine;
    if (o.cpu >= 0) settings.CPUUsage = o.cpu;
    if (o.volume >= 0) settings.Volume = o.volume;
    settings.AutoShutdown = 0;
    ProgramValues().joinMode = o.join || Brand().appName.find("Mergix") != std::string::npos;
    ProgramValues().sharedMemoryName += "_cli_" + std::to_string(getpid());

    if (o.inputs.empty()) {
        std::fprintf(stderr, "videoconverter-cli: no files given\nTry --help.\n");
        return kExitUsage;
    }
    int charsetRow = -1;
    std::string subtitleFont;
    if (!o.subtitle.empty()) {
        if (!FileExists(o.subtitle)) {
            std::fprintf(stderr, "videoconverter-cli: no subtitle file %s\n",
                         TerminalPath(o.subtitle).c_str());
            return kExitUsage;
        }
        charsetRow = CharsetRow(o.charset);
        if (charsetRow < 0) {
            std::fprintf(stderr, "videoconverter-cli: unknown character set \"%s\" (0 to 12, or "
                                 "a code page such as CP1251)\n", TerminalText(o.charset).c_str());
            return kExitUsage;
        }
        // As the subtitle dialog does: the row's first font that is installed.
        subtitleFont = o.subtitleFont.empty()
                           ? FindCharsetFont(charsetRow, DefaultFontsFolder())
                           : o.subtitleFont;
    }

    CCliView view(o.yes);
    CConverterEngine engine(view);
    view.Attach(&engine);
    if (!engine.Open(getpid())) {
        std::fprintf(stderr, "videoconverter-cli: cannot create the shared block or the message "
                             "channel\n");
        return kExitFailed;
    }
    CCliView::InstallStopHandler();

    const std::vector<std::string> files = CollectInputs(o.inputs);
    engine.AddFiles(files);
    if (CCliView::StopRequested()) {
        std::fprintf(stderr, "videoconverter-cli: stopped while adding files\n");
        return kExitStopped;
    }
    CSourceItemList& items = engine.Items();
    const int refused = static_cast<int>(files.size()) - items.ItemCount();
    for (int i = 0; i < items.ItemCount(); ++i) {
        CSourceItem& item = *items.ItemAt(i);
        std::printf("Added    %s  (%d X %d, %s, video %s, audio %s%s)\n", TerminalPath(item.path).c_str(),
                    item.width, item.height, TimeText(item.duration).c_str(),
                    item.videoCodec.empty() ? "none" : item.videoCodec.c_str(),
                    item.audioCodec.empty() ? "none" : item.audioCodec.c_str(),
                    item.useDirectShow ? ", through the decode script" : "");
        if (o.trim) {
            if (o.trimStart >= item.duration) {
                std::fprintf(stderr, "videoconverter-cli: %s: --trim starts after the end (%s)\n",
                             TerminalPath(item.path).c_str(),
                             TimeText(item.duration).c_str());
                return kExitUsage;
            }
            item.trimStart = o.trimStart;
            item.trimEnd = o.trimEnd < item.duration ? o.trimEnd : item.duration;
            view.SetRowText(i, 2, TimeText(item.trimStart));
            view.SetRowText(i, 3, TimeText(item.trimEnd));
        }
        if (o.audioTrack >= 0) item.audioTrack = o.audioTrack;
        if (!o.subtitle.empty()) {
            item.subtitleFile = o.subtitle;
            item.subtitleCharset = charsetRow;
            item.subtitleCodePage = SubtitleCharsets[charsetRow].codePage;
            if (!subtitleFont.empty()) item.subtitleFont = subtitleFont;
        }
    }
    std::fflush(stdout);
    if (items.ItemCount() == 0) {
        std::fprintf(stderr, "videoconverter-cli: no file could be added\n");
        return kExitFailed;
    }

    if (profile->IsDiscImage())
        engine.SetDiscCapacity(CConverterEngine::DiscCapacityFor(*profile, choice->video_quality));
    engine.OnConvert();

    // Rows that the batch did not reach, and the join's own result.
    const SharedBlockLayout* block = engine.Block();
    if (!view.BatchStarted()) return kExitFailed;  // a check refused it; its message said why
    const int32_t status = block ? LoadShared(block->status) : kStatusFailure;
    const bool stopped = status == kStatusStopped || CCliView::StopRequested();
    bool allConverted = refused == 0 && status == kStatusSuccess;
    for (int r = 0; r < view.RowCount(); ++r) {
        if (view.HasResult(r)) {
            if (view.ResultOf(r) != IConverterView::RowResult::Converted) allConverted = false;
            continue;
        }
        if (ProgramValues().joinMode && status == kStatusSuccess) continue;  // joined as it is
        allConverted = false;
        std::printf("%s %s\n", stopped ? "STOPPED " : "FAILED  ",
                    TerminalPath(view.RowText(r, 0)).c_str());
    }
    if (profile->IsDiscImage()) {
        if (status == kStatusSuccess && !engine.ImageFolder().empty())
            std::printf("IMAGE    %s\n", TerminalPath(engine.ImageFolder()).c_str());
        else if (status != kStatusSuccess)
            std::printf("%s image\n", stopped ? "STOPPED " : "FAILED  ");
    } else if (ProgramValues().joinMode) {
        if (status == kStatusSuccess)
            std::printf("JOINED   %s\n", TerminalPath(engine.lastOutputPath).c_str());
        else
            std::printf("%s join\n", stopped ? "STOPPED " : "FAILED  ");
    }
    std::fflush(stdout);
    if (stopped) return kExitStopped;
    return allConverted ? kExitOk : kExitFailed;
}
