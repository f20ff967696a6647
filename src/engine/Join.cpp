// Join mode: one output file from all ticked sources.
#include <strings.h>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/ConverterEngine.h"
#include "engine/EngineText.h"
#include "engine/FailureReason.h"
#include "engine/OutputNames.h"
#include "platform/CommandLine.h"

using engine_text::Format;

namespace {
using engine_text::kMain;

bool SameNoCase(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

// Tells whether the ticked sources can be joined as they are. Only a join with an "original"
// profile is checked; without a profile, or with another kind, the answer is true.
bool CConverterEngine::CheckJoinCompatibility(const JobRecord& job) {
    // Only a join needs equal formats; converting each source on its own does not.
    if (!job.joinMode)
        return true;
    const CProfile* profile = job.profile;
    if (!profile || !profile->IsOriginal())
        return true;
    // Each item is compared only with the one before it, which is enough because equality carries
    // along the list. Rows without an item are skipped, and a single ticked row passes.
    const CSourceItem* previous = nullptr;
    for (int r : TickedRows()) {
        const CSourceItem* item = items_.ItemAt(r);
        if (!item)
            continue;
        if (previous && (item->width != previous->width || item->height != previous->height ||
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

void CConverterEngine::ShowJoinFailure(const JobRecord& job) {
    const CProfile* profile = job.profile;
    if (profile && profile->IsOriginal()) {
        view_.ShowMessage(Format("\n%s\n\n%s\n\n%s\n\n", Tr(kMain, "Fail to join").c_str(),
                                 Tr(kMain, "Not original join").c_str(),
                                 Tr(kMain, "Try another format").c_str()));
    } else {
        view_.ShowMessage(Format("\n  %s  \n\n", Tr(kMain, "Fail to join").c_str()));
    }
}

// The tool options that go between the common argument and the output name. An "original" profile
// fills its command template with the format option for the current row's extension, an AVI
// profile copies both streams and sets only the FourCC, and other profiles bring their own join
// command.
std::string CConverterEngine::JoinOptions(const JobRecord& job) const {
    const CProfile* profile = job.profile;
    const CProfileChoice* choice = job.Choice();
    if (!profile)
        return "";
    if (profile->IsOriginal())
        return engine_text::ReplaceAll(
            profile->command1, "__output_format__",
            " " + OutputFormatOption(OutputExtensionFor(job, items_.ItemAt(batch_.currentRow))));
    if (profile->IsAvi()) {
        return (choice && choice->video_codec != 0)
                   ? "-oac copy -ovc copy -idx -noodml -ffourcc XVID"
                   : "-oac copy -ovc copy -idx -noodml -ffourcc DX50";
    }
    return profile->joincmd;
}

// Joins the parts in three steps: build the command line, run the tool unless one finished part is
// enough, then let PublishJoin move the result out. The outcome travels in the shared block's
// status, so without a block nothing is done.
void CConverterEngine::JoinConvertedParts(const JobRecord& job) {
    SharedBlockLayout* block = link_.Block();
    if (!block)
        return;
    link_.PrepareConversionRun(ownerWindow_, job.cpuUsage, static_cast<int32_t>(batch_.joinTotal));
    const std::string venc = ProgramFolder() + "venc";
    const std::string ext = OutputExtensionFor(job, items_.ItemAt(batch_.currentRow));
    // The join is written in the work folder, where no other program can take its name, and
    // moved to the first free output name when it is complete.
    const std::string joined = batch_.workFolder + "joined" + ext;

    std::string args = SfmArgument();
    args += " " + JoinOptions(job);
    args += " -o " + platform::QuoteArgument(joined);
    std::string firstPart;
    // Inputs are appended after the output option, so this call must follow the options above. It
    // also fills firstPart when a first part exists.
    const int parts = AddJoinInputs(ext, args, firstPart);
    batch_.lastOutputPath = joined;
    std::string finished;  // the complete file to move out
    // One ticked source with a converted part needs no join: the part itself is published and the
    // tool is not run. With no parts the tool runs even for one source.
    if (batch_.tickedCount == 1 && parts > 0) {
        finished = firstPart;
    } else {
        if (!RunTool(venc, args)) {
            stepReport_.reason = Tr("BatchReport", "Tool missing");
            stepReport_.code = failure_reason::CauseWord(failure_reason::Cause::ToolMissing);
            return;
        }
        WaitForTool();
        // Anything but success leaves finished empty, so an incomplete file is never published.
        if (LoadShared(block->status) == kStatusSuccess) {
            finished = joined;
        } else {
            stepReport_ = FailedRunReport(LoadShared(block->abortRequest) == 1);
            RemoveEncoderLeftovers(joined);
        }
    }
    if (!finished.empty())
        PublishJoin(job, finished, ext);
    view_.UpdateTotals();
    // Read again here because PublishJoin may have changed the status. When its move failed it set
    // keepWork_ and showed its own message, so the general join message is left out.
    const int32_t status = LoadShared(block->status);
    if ((status == kStatusFailure || status == kStatusFailure99) && !keepWork_)
        ShowJoinFailure(job);
}

// Appends the quoted inputs to args and returns how many converted parts were found. Parts are
// numbered from 001 and the list ends at the first gap: with 001, 002 and 004 the result is 2 and
// 004 is not joined.
int CConverterEngine::AddJoinInputs(const std::string& ext, std::string& args,
                                    std::string& firstPart) {
    int parts = 0;
    for (int k = 1;; ++k) {
        std::string part = batch_.workFolder + Format("%03d", k) + ext;
        if (!FileExists(part))
            break;
        if (k == 1)
            firstPart = part;
        args += " " + platform::QuoteArgument(part);
        ++parts;
    }
    // With no converted part the source files themselves become the inputs and their rows are
    // unticked. The return value stays 0, which keeps the caller from taking the single-part
    // shortcut.
    if (parts == 0) {
        for (int r : TickedRows()) {
            const CSourceItem* item = items_.ItemAt(r);
            if (!item)
                continue;
            args += " " + platform::QuoteArgument(item->path);
            view_.SetRowChecked(r, false);
        }
    }
    return parts;
}

void CConverterEngine::PublishJoin(const JobRecord& job, const std::string& finished,
                                   const std::string& ext) {
    SharedBlockLayout* block = link_.Block();
    const std::string output =
        output_names::MoveToFreeName(finished, output_names::FolderPath(job.outputFolder),
                                     BaseName(batch_.firstSourcePath), ext);
    if (!output.empty()) {
        batch_.lastOutputPath = output;
        StoreShared(block->status, kStatusSuccess);
    } else {
        // Complete but not where it belongs: the file stays, and the end says where.
        batch_.lastOutputPath = finished;
        // Set before the caller checks the status, which relies on it to avoid a second message.
        keepWork_ = true;
        StoreShared(block->status, kStatusFailure);
        stepReport_.reason = Tr("BatchReport", "Move failed");
        // Clears the code so that one from an earlier failure does not stand beside this reason.
        stepReport_.code.clear();
        view_.ShowMessage(Tr(kMain, "Move video failed"));
    }
}
