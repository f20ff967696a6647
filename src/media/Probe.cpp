// Adding a file: a short test conversion by the encoder tells the program what the file is.
#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/ConverterEngine.h"
#include "engine/EngineText.h"
#include "platform/CommandLine.h"

using engine_text::Format;
using engine_text::FormatC;

namespace {
constexpr const char kMain[] = "MainDialog";

// The test conversion only has to show that the encoder reads the source; the facts come
// from the source itself. A fixed small picture keeps it within what MPEG-1 can hold (at
// most 4095 pixels a side) for sources of any size, and keeps it quick for large ones.
constexpr int kTestWidth = 320;
constexpr int kTestHeight = 240;

enum class SourceAccess { Readable, Missing, Unreadable };

// Whether the file can be opened at all, before any encoder is started for it.
SourceAccess CheckSourceAccess(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return errno == EACCES ? SourceAccess::Unreadable : SourceAccess::Missing;
    // Non-blocking, so that a pipe with no writer cannot hold the window.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return SourceAccess::Unreadable;
    close(fd);
    return SourceAccess::Readable;
}
}  // namespace

std::string CConverterEngine::TestConversionArgs(const std::string& input,
                                                 const std::string& output) {
    std::string args = SfmArgument() + " -endpos 3 " + platform::QuoteArgument(input) +
                       " -oac mp3lame -ovc lavc -of mpeg";
    args += " -lameopts abr:br=192:mode=0";
    args += " -lavcopts vcodec=mpeg1video:keyint=12";
    args += " -mpegopts format=mpeg1";
    args += FormatC(" -vf scale=%d:%d", kTestWidth, kTestHeight);
    args += FormatC(" -ofps %f", static_cast<double>(24000.0f / 1001.0f));
    args += " -o " + platform::QuoteArgument(output);
    return args;
}

std::string CConverterEngine::TestOutputPath() {
    // Named after the process: two copies of the program probing at the same moment must not
    // take (or delete) each other's test output.
    return TempFolder() + Format("test_%ld.mpg", static_cast<long>(getpid()));
}

bool CConverterEngine::RunTestConversion(const std::string& input) {
    const std::string output = TestOutputPath();
    if (!link_.Block())
        return false;
    // The encoder never overwrites, so a test output left behind by a crashed run would make
    // every later probe fail: clear it first as well as after.
    if (FileExists(output))
        std::remove(output.c_str());
    link_.PrepareTestRun(ownerWindow_);
    bool started = RunTool(ProgramFolder() + "venc", TestConversionArgs(input, output));
    if (started) {
        // As WaitForTool, and a stop asked for meanwhile (Ctrl+C of the command line) ends
        // this test run as well as the adding.
        const int slice = std::min(50, maxWaitSliceMs);
        while (!child_.Wait(slice)) {
            DispatchToolMessages();
            view_.PumpMessages();
            if (!addingStopped_ && view_.StopAddingRequested()) {
                addingStopped_ = true;
                RequestStop();
            }
        }
        DispatchToolMessages();
        if (LoadShared(link_.Block()->status) != kStatusSuccess)
            RemoveEncoderLeftovers(output);
    }
    if (FileExists(output))
        std::remove(output.c_str());
    return started && LoadShared(link_.Block()->status) == kStatusSuccess;
}

bool CConverterEngine::TestBuiltInDecoder(const std::string& path) {
    return RunTestConversion(path);
}

bool CConverterEngine::TestDirectShowDecoder(const std::string& path) {
    if (!WriteDecoderScript(path)) {
        view_.ShowMessage(engine_text::kDecoderScriptFailed);
        return false;
    }
    bool ok = RunTestConversion(scriptPath_);
    if (FileExists(scriptPath_))
        std::remove(scriptPath_.c_str());
    return ok;
}

bool CConverterEngine::LoadVideo(const std::string& path) {
    view_.SetScanningText(Format("%s\n\n%s", Tr(kMain, "Scanning video").c_str(), path.c_str()));

    const SourceAccess access = CheckSourceAccess(path);
    if (access != SourceAccess::Readable) {
        const char* why = access == SourceAccess::Missing ? "Source missing" : "Source unreadable";
        view_.ShowMessage(Format("    %s%s\n\n    %s\n", Tr(kMain, "Load video failed").c_str(),
                                 path.c_str(), Tr(kMain, why).c_str()));
        return false;
    }

    const int64_t size = FileSize64(path);
    if (size >= 0 && size < 1024) {
        // The language file's texts; the fixed English ones where it has none.
        const std::string fail = Tr(kMain, "Fail in load the file");
        const std::string unsupported = Tr(kMain, "Unsupported file");
        view_.ShowMessage(
            Format("    %s%s\n\n    %s\n", fail.empty() ? "Fail in load the file:" : fail.c_str(),
                   path.c_str(), unsupported.empty() ? "Unsupported  file!" : unsupported.c_str()));
        return false;
    }

    const int engine = Settings().DecodeEngine;
    bool accepted = false;
    bool viaScript = false;
    if (engine == 0) {
        accepted = TestBuiltInDecoder(path);
        if (!accepted && !addingStopped_)
            accepted = viaScript = TestDirectShowDecoder(path);
    } else if (engine == 1) {
        accepted = TestBuiltInDecoder(path);
    } else {
        accepted = viaScript = TestDirectShowDecoder(path);
    }
    // A file whose test was stopped is not refused: nothing was learnt about it.
    if (!accepted && addingStopped_)
        return false;
    if (!accepted) {
        if (engine == 0) {
            view_.ShowMessage(Format("    %s%s\n\n    %s\n", Tr(kMain, "Load video failed").c_str(),
                                     path.c_str(), Tr(kMain, "Unsupported  video").c_str()));
        } else {
            view_.ShowMessage(Format("    %s%s\n\n    %s.\n",
                                     Tr(kMain, "Load video failed").c_str(), path.c_str(),
                                     Tr(kMain, "Change decoder").c_str()));
        }
        return false;
    }

    // The media facts, read right after the successful run filled them.
    const SharedBlockLayout& block = *link_.Block();
    CSourceItem item;
    item.path = path;
    item.duration = block.duration;
    item.trimStart = 0;
    item.trimEnd = block.duration;
    char text[33];
    CopyField(text, block.videoCodec);  // the tool may have left no terminator
    item.videoCodec = text;
    item.frameRate = static_cast<double>(block.frameRate);
    item.videoBitrate = block.videoBitrate;
    item.width = block.width;
    item.height = block.height;
    CopyField(text, block.audioCodec);
    item.audioCodec = text;
    item.audioBitrate = block.audioBitrate;
    item.sampleRate = block.sampleRate;
    item.channels = block.channels;
    item.subtitleFile.clear();
    item.subtitleTextScale = 4;
    int copied = 0;
    for (; copied < kMaxTracks && block.tracks[copied].kind != 0; ++copied) {
        item.tracks[copied] = block.tracks[copied];
        // Text fields stay terminated within their cells whatever the tool wrote.
        item.tracks[copied].language[sizeof(item.tracks[copied].language) - 1] = '\0';
        item.tracks[copied].name[sizeof(item.tracks[copied].name) - 1] = '\0';
    }
    item.audioTrack = copied > 0 ? 0 : -1;
    item.subtitleTrack = -1;
    item.useDirectShow = viaScript ? 1 : 0;

    if (block.videoBitrate == 0 && block.audioBitrate != 0) {
        item.videoBitrate = EstimateVideoBitrate(size, block.duration, block.audioBitrate);
    }

    view_.AppendRow(path, Format("%d X %d", item.width, item.height), "00:00:00",
                    TimeText(item.duration), "--");
    items_.AddItem(item);
    return true;
}

int CConverterEngine::EstimateVideoBitrate(int64_t fileSize, uint32_t duration, int audioBitrate) {
    if (duration == 0 || fileSize <= 0)
        return 0;
    double total = static_cast<double>(fileSize) * 8.0 / 1024.0 / duration;
    int estimate = static_cast<int>(total - audioBitrate);
    return estimate < 10 ? 0 : estimate;
}

void CConverterEngine::AddFiles(const std::vector<std::string>& paths) {
    addingStopped_ = false;
    view_.ShowScanPanel(true);
    view_.PumpMessages();
    for (const std::string& path : paths) {
        if (!addingStopped_ && view_.StopAddingRequested())
            addingStopped_ = true;
        if (addingStopped_)
            break;
        LoadVideo(path);
    }
    addingStopped_ = false;
    view_.ShowScanPanel(false);
}

std::vector<std::string> CConverterEngine::FolderEntriesToAdd(const std::string& folder,
                                                              const std::string& filter) {
    std::vector<std::string> accepted;
    std::string base = folder;
    if (base.empty() || base.back() != '/')
        base += '/';
    DIR* dir = opendir(base.c_str());
    if (!dir)
        return accepted;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string full = base + name;
        size_t dot = full.rfind('.');
        std::string ext = dot == std::string::npos ? full : full.substr(dot + 1);
        if (filter.find(ext) != std::string::npos)
            accepted.push_back(full);
    }
    closedir(dir);
    return accepted;
}
