// The disc image step: the image folder, the Video CD / Super Video CD image (vcdimage) and
// the DVD folder (dvdimage, run twice).
#include "engine/ImageBuilder.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "app/Brand.h"
#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "disc/ImageArgs.h"
#include "disc/VcdXmlWriter.h"
#include "engine/FailureReason.h"
#include "engine/OutputNames.h"
#include "platform/CommandLine.h"
#include "platform/Folders.h"

CImageBuilder::Job CImageBuilder::Job::From(const JobRecord& record,
                                            const std::string& workFolder) {
    Job job;
    if (record.profile)
        job.profile = *record.profile;
    job.choice = record.choice;
    job.workFolder = workFolder;
    job.outputFolder = record.outputFolder;
    job.label = record.discLabel;
    job.dvdChapter = record.dvdChapter;
    job.dvdForm = record.dvdForm;
    job.autoShutdown = record.autoShutdown;
    return job;
}

void CImageBuilder::Begin(Job job, const IConverterView::RowReport& report) {
    job_ = std::move(job);
    report_ = report;
    failed_ = false;
}

int CImageBuilder::PrepareFolder() {
    const CProfile& profile = job_.profile;
    if (!profile.IsDiscImage())
        return 1;

    // The first free name of label, label_1, label_2, ..., made exclusively: an existing
    // image, a plain file or a symbolic link of that name, or a folder another run made a
    // moment ago, is never used.
    folder_.clear();  // a failure below must not take the last batch's image for its own
    const bool dvd = profile.IsDvdImage();
    const char* failedKey = dvd ? "DVD image failed" : "VCD image failed";
    std::string parent = job_.outputFolder;
    if (!parent.empty() && parent.back() != '/')
        parent += '/';
    if (!FolderExists(parent))
        CreateFolderPath(parent);
    // a DVD folder's name is one its disc image can share, whichever form is written
    const std::string made = output_names::MakeFreshFolder(parent, job_.label, dvd ? ".iso" : "");
    if (made.empty()) {
        Fail(failedKey);
        return 0;
    }
    folder_ = made;
    if (!dvd)
        return 1;
    if (!CreateFolderPath(folder_ + "/VIDEO_TS") || !CreateFolderPath(folder_ + "/AUDIO_TS")) {
        Fail(failedKey);
        return 0;
    }
    return 1;
}

void CImageBuilder::Fail(const char* key) {
    failed_ = true;
    // A step that failed before or without its tool's word is told by its message.
    if (report_.reason.empty()) {
        report_.reason = key ? Tr("MainDialog", key) : Tr("BatchReport", "Tool missing");
        if (!key)
            report_.code = failure_reason::CauseWord(failure_reason::Cause::ToolMissing);
    }
    if (SharedBlockLayout* block = link_.Block())
        StoreShared(block->status, kStatusFailure);
    RemoveEmptyFolder();
    if (key && job_.autoShutdown == 0)
        view_.ShowMessage(Tr("MainDialog", key));
}

// What a failed step leaves of a fresh image folder: nothing but the empty folders made for it.
// rmdir removes only empty ones, so whatever a tool wrote stays.
void CImageBuilder::RemoveEmptyFolder() {
    if (folder_.empty())
        return;
    rmdir((folder_ + "/VIDEO_TS").c_str());
    rmdir((folder_ + "/AUDIO_TS").c_str());
    rmdir(folder_.c_str());
}

void CImageBuilder::BuildVcd() {
    if (!PrepareFolder())
        return;

    CVcdXmlWriter writer;
    writer.discType = job_.profile.IsSvcdImage() ? 4 : 3;
    writer.SetVolumeId(job_.label);
    // The list ends at the first missing number: files after a gap are not used.
    for (int n = 1;; ++n) {
        const std::string file = disc_image::WorkFile(job_.workFolder, n, "mpg");
        if (!FileExists(file))
            break;
        writer.mpegFiles.push_back(file);
    }

    const std::string xmlPath = TempFolder() + "vcd.xml";
    const CBrand& brand = Brand();
    if (writer.Write(xmlPath, brand.appName, brand.company) != 0 || !FileExists(xmlPath)) {
        Fail("Create XML failed");
        return;
    }

    const std::string cuePath = folder_ + "/VideoCD.cue";
    const std::string binPath = folder_ + "/VideoCD.bin";
    const std::string args = SfmArgument() + " -x " + platform::QuoteArgument(xmlPath) + " -c " +
                             platform::QuoteArgument(cuePath) + " -b " +
                             platform::QuoteArgument(binPath) + " -p";
    // Finer slices than a conversion's: the image tool's stages are short.
    if (!RunImageTool(ProgramFolder() + "vcdimage", args, 10))
        return;
    ReportFailure("VCD image failed");
}

bool CImageBuilder::RunImageTool(const std::string& exe, const std::string& args, int sliceMs) {
    // The block still holds the last conversion's success until the tool sets its own.
    if (SharedBlockLayout* block = link_.Block())
        StoreShared(block->status, kStatusFailure);
    if (!tools_.RunTool(exe, args)) {
        Fail(nullptr);  // RunTool has said why
        return false;
    }
    tools_.WaitForTool(sliceMs, {});
    return true;
}

// The image tools write their result like the encoder does. A failed image is said so: the
// batch's end message alone would leave the user with no word at all (its status is then
// neither success nor stopped). A stop is left to the batch's "Aborted by user".
bool CImageBuilder::ReportFailure(const char* key) {
    const SharedBlockLayout* block = link_.Block();
    const int32_t status = block ? LoadShared(block->status) : kStatusFailure;
    if (status != kStatusFailure && status != kStatusFailure99)
        return false;
    report_ = tools_.FailedRunReport(false);
    Fail(key);
    return true;
}

void CImageBuilder::BuildDvd() {
    if (!PrepareFolder())
        return;
    if (job_.vobTotalKnown)
        job_.vobTotalKnown(disc_image::TotalVobMegabytes(job_.workFolder));

    const std::string exe = ProgramFolder() + "dvdimage";
    if (!RunImageTool(exe, DvdAuthorArgs(), 50))
        return;

    // Stopped during the title set: no table of contents for a half-made disc.
    const SharedBlockLayout* block = link_.Block();
    if (block && LoadShared(block->abortRequest) == 1)
        return;
    if (ReportFailure("DVD image failed"))
        return;

    const std::string tocArgs = SfmArgument() + " -T -o " + platform::QuoteArgument(folder_);
    if (!RunImageTool(exe, tocArgs, 50))
        return;
    if (ReportFailure("DVD image failed") || job_.dvdForm == 0)
        return;
    if (block && LoadShared(block->abortRequest) == 1)
        return;

    // The disc image beside the folder under the folder's name (its name was chosen free for
    // both; should another program have taken it since, the first free LABEL_1.iso, ...);
    // the folder goes when only the image was asked for and it was written.
    std::string iso = folder_ + ".iso";
    struct stat st;
    for (int n = 1; lstat(iso.c_str(), &st) == 0; ++n)
        iso = folder_ + "_" + std::to_string(n) + ".iso";
    const std::string isoArgs = SfmArgument() + " -I " + platform::QuoteArgument(iso) + " -V " +
                                platform::QuoteArgument(job_.label) + " -o " +
                                platform::QuoteArgument(folder_);
    if (!RunImageTool(exe, isoArgs, 50))
        return;
    if (ReportFailure("DVD image failed"))
        return;
    if (job_.dvdForm == 1 && lstat(iso.c_str(), &st) == 0)
        platform::RemoveTree(folder_);
}

std::string CImageBuilder::DvdAuthorArgs() const {
    return disc_image::DvdAuthorArgs(folder_, job_.workFolder, job_.profile, job_.choice,
                                     job_.dvdChapter);
}
