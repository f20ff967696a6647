// Adding a file: a short test conversion by the encoder tells the program what the file is.
#include "engine/Prober.h"

#include <cstdio>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/EngineText.h"
#include "engine/SubtitleAttach.h"
#include "media/DecodeScript.h"
#include "media/Probe.h"

using engine_text::Format;

namespace {
using engine_text::kMain;
}  // namespace

bool CProber::RunTestConversion(const std::string& input) {
    const std::string output = probe::TestOutputPath();
    if (!host_.link.Block())
        return false;
    // The encoder never overwrites, so a test output left behind by a crashed run would make
    // every later probe fail: clear it first as well as after.
    if (FileExists(output))
        std::remove(output.c_str());
    host_.link.PrepareTestRun(host_.ownerWindow());
    bool started =
        host_.tools.RunTool(ProgramFolder() + "venc", probe::TestConversionArgs(input, output));
    if (started) {
        // A stop asked for meanwhile (Ctrl+C of the command line) ends this test run as well
        // as the adding.
        host_.tools.WaitForTool(50, [this] {
            if (!addingStopped_ && host_.view.StopAddingRequested()) {
                addingStopped_ = true;
                host_.requestStop();
            }
        });
        if (LoadShared(host_.link.Block()->status) != kStatusSuccess)
            RemoveEncoderLeftovers(output, host_.tools.LastPid());
    }
    if (FileExists(output))
        std::remove(output.c_str());
    return started && LoadShared(host_.link.Block()->status) == kStatusSuccess;
}

bool CProber::TestBuiltInDecoder(const std::string& path) {
    return RunTestConversion(path);
}

bool CProber::TestDirectShowDecoder(const std::string& path) {
    if (!host_.writeDecoderScript(path)) {
        host_.view.ShowMessage(engine_text::kDecoderScriptFailed);
        return false;
    }
    const std::string script = decode_script::Path();
    bool ok = RunTestConversion(script);
    if (FileExists(script))
        std::remove(script.c_str());
    return ok;
}

bool CProber::CheckBeforeTest(const std::string& path, int64_t& size) {
    IConverterView& view = host_.view;
    view.SetScanningText(Format("%s\n\n%s", Tr(kMain, "Scanning video").c_str(), path.c_str()));

    const probe::SourceAccess access = probe::CheckSourceAccess(path);
    if (access != probe::SourceAccess::Readable) {
        const char* why =
            access == probe::SourceAccess::Missing ? "Source missing" : "Source unreadable";
        view.FileRefused(path, Tr(kMain, why),
                         Format("    %s%s\n\n    %s\n", Tr(kMain, "Load video failed").c_str(),
                                path.c_str(), Tr(kMain, why).c_str()));
        ++refused_;
        return false;
    }

    size = FileSize64(path);
    if (size >= 0 && size < 1024) {
        // The language file's texts; the fixed English ones where it has none.
        const std::string fail = Tr(kMain, "Fail in load the file");
        const std::string unsupported = Tr(kMain, "Unsupported file");
        const std::string reason = unsupported.empty() ? "Unsupported  file!" : unsupported;
        view.FileRefused(
            path, reason,
            Format("    %s%s\n\n    %s\n", fail.empty() ? "Fail in load the file:" : fail.c_str(),
                   path.c_str(), reason.c_str()));
        ++refused_;
        return false;
    }
    return true;
}

void CProber::RefuseUntested(const std::string& path, int engine) {
    IConverterView& view = host_.view;
    if (engine == 0) {
        const std::string reason = Tr(kMain, "Unsupported  video");
        view.FileRefused(path, reason,
                         Format("    %s%s\n\n    %s\n", Tr(kMain, "Load video failed").c_str(),
                                path.c_str(), reason.c_str()));
    } else {
        const std::string reason = Tr(kMain, "Change decoder");
        view.FileRefused(path, reason + ".",
                         Format("    %s%s\n\n    %s.\n", Tr(kMain, "Load video failed").c_str(),
                                path.c_str(), reason.c_str()));
    }
    ++refused_;
}

bool CProber::LoadVideo(const std::string& path) {
    int64_t size = -1;
    if (!CheckBeforeTest(path, size))
        return false;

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
        RefuseUntested(path, engine);
        return false;
    }
    // The media facts, read right after the successful run filled them.
    AddTested(path, *host_.link.Block(), size, viaScript);
    return true;
}

void CProber::AddTested(const std::string& path, const SharedBlockLayout& block, int64_t size,
                        bool viaScript) {
    IConverterView& view = host_.view;
    CSourceItem item;
    item.path = path;
    item.duration = block.duration;
    item.trimStart = 0;
    item.trimEnd = item.DurationMs();
    char text[33];
    CopyField(text, block.videoCodec);  // the tool may have left no terminator
    item.videoCodec = text;
    item.frameRate = static_cast<double>(block.frameRate);
    item.videoBitrate = block.videoBitrate;
    item.width = block.width;
    item.height = block.height;
    // 0 from an encoder that does not report it; a half-given or negative aspect is none
    if (block.sampleAspectNum > 0 && block.sampleAspectDen > 0) {
        item.sampleAspectNum = block.sampleAspectNum;
        item.sampleAspectDen = block.sampleAspectDen;
    }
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
        item.videoBitrate = probe::EstimateVideoBitrate(size, block.duration, block.audioBitrate);
    }

    AttachSideSubtitle(item);
    view.AppendRow(path, Format("%d X %d", item.width, item.height), "00:00:00",
                   TimeText(item.duration), "--");
    host_.items.AddItem(item);
}

CProber::AddResult CProber::AddFiles(const std::vector<std::string>& paths) {
    IConverterView& view = host_.view;
    AddResult result;
    addingStopped_ = false;
    refused_ = 0;
    view.ShowScanPanel(true);
    view.PumpMessages();
    const int atOnce = TestsAtOnce(paths.size());
    if (atOnce > 1 && PrepareSlots(atOnce) > 1) {
        AddSideBySide(paths, result);
        result.refused = refused_;
        addingStopped_ = false;
        view.ShowScanPanel(false);
        return result;
    }
    for (const std::string& path : paths) {
        if (!addingStopped_ && view.StopAddingRequested())
            addingStopped_ = true;
        if (addingStopped_) {
            ++result.notAdded;
            continue;
        }
        if (LoadVideo(path))
            ++result.added;
        else if (addingStopped_)
            ++result.notAdded;  // its test run was stopped: nothing was learnt about it
    }
    result.refused = refused_;
    addingStopped_ = false;
    view.ShowScanPanel(false);
    return result;
}
