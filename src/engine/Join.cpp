// Join mode: one output file from all ticked sources.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/ConverterEngine.h"
#include "engine/EngineText.h"
#include "platform/CommandLine.h"

using engine_text::Format;

namespace {
constexpr const char kMain[] = "MainDialog";

bool SameNoCase(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Copies from to a new file to (which must not exist); false on any failure, leaving no
// file at to.
bool CopyNew(const std::string& from, const std::string& to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (out < 0) {
        close(in);
        return false;
    }
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    if (close(out) != 0) ok = false;
    close(in);
    if (!ok) unlink(to.c_str());
    return ok;
}
}  // namespace

// Moves a file to a name that must not exist yet; across file systems it copies (the work
// folder may live on another disk).
bool CConverterEngine::MoveFileTo(const std::string& from, const std::string& to) {
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    const std::string temp = to + ".part";
    if (!CopyNew(from, temp)) return false;
    if (link(temp.c_str(), to.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    unlink(temp.c_str());
    unlink(from.c_str());
    return true;
}

bool CConverterEngine::CheckJoinCompatibility() {
    const CProfile* profile = Settings().CurrentProfile();
    if (!profile || !profile->IsOriginal()) return true;
    const CSourceItem* previous = nullptr;
    const int rows = view_.RowCount();
    for (int r = 0; r < rows; ++r) {
        if (!view_.RowChecked(r)) continue;
        const CSourceItem* item = items_.ItemAt(r);
        if (!item) continue;
        if (previous &&
            (item->width != previous->width || item->height != previous->height ||
             item->sampleRate != previous->sampleRate ||
             !SameNoCase(item->audioCodec, previous->audioCodec) ||
             !SameNoCase(item->videoCodec, previous->videoCodec))) {
            view_.ShowMessage(Format("\n\n%s\n\n%s\n\n", Tr(kMain, "Not original join").c_str(),
                                     Tr(kMain, "Same video format").c_str()));
            return false;
        }
        previous = item;
    }
    return true;
}

void CConverterEngine::ShowJoinFailure() {
    const CProfile* profile = Settings().CurrentProfile();
    if (profile && profile->IsOriginal()) {
        view_.ShowMessage(Format("\n%s\n\n%s\n\n%s\n\n", Tr(kMain, "Fail to join").c_str(),
                                 Tr(kMain, "Not original join").c_str(),
                                 Tr(kMain, "Try another format").c_str()));
    } else {
        view_.ShowMessage(Format("\n  %s  \n\n", Tr(kMain, "Fail to join").c_str()));
    }
}

std::string CConverterEngine::JoinOptions() const {
    const CProfile* profile = Settings().CurrentProfile();
    const CProfileChoice* choice = Settings().CurrentChoice();
    if (!profile) return "";
    if (profile->IsOriginal())
        return engine_text::ReplaceAll(profile->command1, "__output_format__",
                                       " " + OutputFormatOption(OutputExtension()));
    if (profile->IsAvi()) {
        return (choice && choice->video_codec != 0)
                   ? "-oac copy -ovc copy -idx -noodml -ffourcc XVID"
                   : "-oac copy -ovc copy -idx -noodml -ffourcc DX50";
    }
    return profile->joincmd;
}

void CConverterEngine::JoinConvertedParts() {
    SharedBlockLayout* block = link_.Block();
    if (!block) return;
    link_.PrepareConversionRun(ownerWindow_, Settings().CPUUsage, static_cast<int32_t>(joinTotal));
    const std::string venc = ProgramFolder() + "venc";
    const std::string ext = OutputExtension();
    const std::string output = JoinOutputName();

    std::string args = SfmArgument();
    args += " " + JoinOptions();
    args += " -o " + platform::QuoteArgument(output);
    int parts = 0;
    std::string firstPart;
    for (int k = 1;; ++k) {
        std::string part = workFolder + Format("%03d", k) + ext;
        if (!FileExists(part)) break;
        if (k == 1) firstPart = part;
        args += " " + platform::QuoteArgument(part);
        ++parts;
    }
    if (parts == 0) {
        const int rows = view_.RowCount();
        for (int r = 0; r < rows; ++r) {
            if (!view_.RowChecked(r)) continue;
            const CSourceItem* item = items_.ItemAt(r);
            if (!item) continue;
            args += " " + platform::QuoteArgument(item->path);
            view_.SetRowChecked(r, false);
        }
    }
    lastOutputPath = output;
    if (tickedCount == 1 && parts > 0) {
        if (MoveFileTo(firstPart, output)) {
            StoreShared(block->status, kStatusSuccess);
        } else {
            view_.ShowMessage(Tr(kMain, "Move video failed"));
        }
    } else {
        if (!RunTool(venc, args)) return;
        WaitForTool();
        if (LoadShared(block->status) != kStatusSuccess) RemoveEncoderLeftovers(output);
    }
    view_.UpdateTotals();
    const int32_t status = LoadShared(block->status);
    if (status == kStatusFailure || status == kStatusFailure99) ShowJoinFailure();
}
