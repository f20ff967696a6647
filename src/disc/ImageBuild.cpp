// The disc image builds of the conversion engine: the image folder, the Video CD / Super
// Video CD image (vcdimage) and the DVD folder (dvdimage, run twice).
#include <unistd.h>
#include <cctype>
#include <cstdio>

#include "app/Brand.h"
#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "disc/VcdXmlWriter.h"
#include "engine/ConverterEngine.h"
#include "engine/OutputNames.h"
#include "platform/CommandLine.h"

namespace {

// Chapter points in seconds by the DVDChapter setting (index 0 is unused: no chapters).
const char* const kChapterLists[] = {
    "",
    ("0,600,1200,1800,2400,3000,3600,4200,4800,5400,6000,6600,7200,7800,8400,9000,9600,10200,"
     "10800"),
    "0,900,1800,2700,3600,4500,5400,6300,7200,8100,9000,9900,10800",
    "0,1200,2400,3600,4800,6000,7200,8400,9600,10800,12000,13200",
    "0,1800,3600,5400,7200,9000,10800,12600,14400",
};

// "%s%03d.<ext>" with the work folder and n.
std::string WorkFile(const std::string& workFolder, int n, const char* ext) {
    char name[32];
    snprintf(name, sizeof(name), "%03d.%s", n, ext);
    return workFolder + name;
}

// The current profile, or an empty one (of no kind) when there is none.
const CProfile& CurrentProfile() {
    static const CProfile none;
    const CProfile* p = Settings().CurrentProfile();
    return p ? *p : none;
}

}  // namespace

int CConverterEngine::PrepareImageFolder() {
    const CProfile& profile = CurrentProfile();
    if (!profile.IsDiscImage())
        return 1;

    // The first free name of label, label_1, label_2, ..., made exclusively: an existing
    // image, a plain file or a symbolic link of that name, or a folder another run made a
    // moment ago, is never used.
    imageFolder_.clear();  // a failure below must not take the last batch's image for its own
    const bool dvd = profile.IsDvdImage();
    const char* failedKey = dvd ? "DVD image failed" : "VCD image failed";
    std::string parent = Settings().OutputFolder;
    if (!parent.empty() && parent.back() != '/')
        parent += '/';
    if (!FolderExists(parent))
        CreateFolderPath(parent);
    const std::string made = output_names::MakeFreshFolder(parent, Settings().DiscLabel);
    if (made.empty()) {
        FailImageStep(failedKey);
        return 0;
    }
    imageFolder_ = made;
    if (!dvd)
        return 1;
    if (!CreateFolderPath(imageFolder_ + "/VIDEO_TS") ||
        !CreateFolderPath(imageFolder_ + "/AUDIO_TS")) {
        FailImageStep(failedKey);
        return 0;
    }
    return 1;
}

void CConverterEngine::FailImageStep(const char* key) {
    // A step that failed before or without its tool's word is told by its message.
    if (stepReport_.reason.empty())
        stepReport_.reason = key ? Tr("MainDialog", key) : Tr("BatchReport", "Tool missing");
    if (SharedBlockLayout* block = Block())
        StoreShared(block->status, kStatusFailure);
    keepWork_ = true;
    RemoveEmptyImageFolder();
    if (key && Settings().AutoShutdown == 0)
        view_.ShowMessage(Tr("MainDialog", key));
}

// What a failed step leaves of a fresh image folder: nothing but the empty folders made for it.
// rmdir removes only empty ones, so whatever a tool wrote stays.
void CConverterEngine::RemoveEmptyImageFolder() {
    if (imageFolder_.empty())
        return;
    rmdir((imageFolder_ + "/VIDEO_TS").c_str());
    rmdir((imageFolder_ + "/AUDIO_TS").c_str());
    rmdir(imageFolder_.c_str());
}

void CConverterEngine::BuildVcdImage() {
    if (!PrepareImageFolder())
        return;

    CVcdXmlWriter writer;
    writer.discType = CurrentProfile().IsSvcdImage() ? 4 : 3;
    writer.SetVolumeId(Settings().DiscLabel);
    // The list ends at the first missing number: files after a gap are not used.
    for (int n = 1;; ++n) {
        const std::string file = WorkFile(workFolder, n, "mpg");
        if (!FileExists(file))
            break;
        writer.mpegFiles.push_back(file);
    }

    const std::string xmlPath = TempFolder() + "vcd.xml";
    const CBrand& brand = Brand();
    if (writer.Write(xmlPath, brand.appName, brand.company) != 0 || !FileExists(xmlPath)) {
        FailImageStep("Create XML failed");
        return;
    }

    const std::string cuePath = imageFolder_ + "/VideoCD.cue";
    const std::string binPath = imageFolder_ + "/VideoCD.bin";
    const std::string args = SfmArgument() + " -x " + platform::QuoteArgument(xmlPath) + " -c " +
                             platform::QuoteArgument(cuePath) + " -b " +
                             platform::QuoteArgument(binPath) + " -p";
    // The block still holds the last conversion's success until the tool sets its own.
    if (SharedBlockLayout* block = Block())
        StoreShared(block->status, kStatusFailure);
    if (!RunTool(ProgramFolder() + "vcdimage", args)) {
        FailImageStep(nullptr);  // RunTool has said why
        return;
    }
    // Finer slices than a conversion's: the image tool's stages are short.
    WaitForTool(10);
    ReportImageFailure("VCD image failed");
}

// The image tools write their result like the encoder does. A failed image is said so: the
// batch's end message alone would leave the user with no word at all (its status is then
// neither success nor stopped). A stop is left to the batch's "Aborted by user".
bool CConverterEngine::ReportImageFailure(const char* key) {
    const SharedBlockLayout* block = Block();
    const int32_t status = block ? LoadShared(block->status) : kStatusFailure;
    if (status != kStatusFailure && status != kStatusFailure99)
        return false;
    stepReport_ = FailedRunReport(false);
    FailImageStep(key);
    return true;
}

void CConverterEngine::BuildDvdImage() {
    if (!PrepareImageFolder())
        return;
    vobTotalMB = TotalVobMegabytes();

    const std::string exe = ProgramFolder() + "dvdimage";
    if (SharedBlockLayout* block = Block())
        StoreShared(block->status, kStatusFailure);
    if (!RunTool(exe, BuildDvdAuthorArgs())) {
        FailImageStep(nullptr);
        return;
    }
    WaitForTool();

    // Stopped during the title set: no table of contents for a half-made disc.
    const SharedBlockLayout* block = Block();
    if (block && LoadShared(block->abortRequest) == 1)
        return;
    if (ReportImageFailure("DVD image failed"))
        return;

    const std::string tocArgs = SfmArgument() + " -T -o " + platform::QuoteArgument(imageFolder_);
    if (SharedBlockLayout* b = Block())
        StoreShared(b->status, kStatusFailure);
    if (!RunTool(exe, tocArgs)) {
        FailImageStep(nullptr);
        return;
    }
    WaitForTool();
    ReportImageFailure("DVD image failed");
}

int CConverterEngine::TotalVobMegabytes() const {
    int64_t total = 0;
    for (int n = 1;; ++n) {
        const std::string file = WorkFile(workFolder, n, "vob");
        if (!FileExists(file))
            break;
        const int64_t size = FileSize64(file);
        if (size > 0)
            total += size;
    }
    return static_cast<int>(total >> 20);
}

std::string CConverterEngine::BuildDvdAuthorArgs() const {
    std::string args = SfmArgument() + " -o " + platform::QuoteArgument(imageFolder_);

    const CProfile* profile = Settings().CurrentProfile();
    const CProfileChoice* choice = Settings().CurrentChoice();
    const CProfileChoice none;
    if (!choice)
        choice = &none;
    const CProfile empty;
    if (!profile)
        profile = &empty;

    // The aspect entry is cut before its first "(" ("4:3(Normal)" gives "4:3"); an entry
    // without one gives nothing.
    std::string aspect = profile->video_aspect.At(choice->video_aspect);
    const size_t paren = aspect.find('(');
    aspect = paren == std::string::npos ? std::string() : aspect.substr(0, paren);

    // A disc profile's picture size follows its TV type (its size list holds the NTSC size,
    // then the PAL one, and the choice's video_size stays 0), so the size is taken at the TV
    // system's index: video_size would describe a PAL title as 720x480.
    const bool ntsc = choice->video_tvtype == 0;
    const int sizeIndex = profile->IsDisc() ? (ntsc ? 0 : 1) : choice->video_size;
    args += " -v ";
    args += ntsc ? "ntsc" : "pal";
    args += "+" + std::to_string(profile->video_width.At(sizeIndex)) + "x" +
            std::to_string(profile->video_height.At(sizeIndex)) + "+" + aspect;

    std::string audio = profile->audio_codec.At(choice->audio_codec);
    for (char& c : audio)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    args += " -a " + audio + "+en";

    const int chapter = Settings().DVDChapter;
    const char* chapters = nullptr;
    if (chapter != 0)
        chapters = (chapter >= 1 && chapter <= 4) ? kChapterLists[chapter] : kChapterLists[1];
    for (int n = 1;; ++n) {
        const std::string file = WorkFile(workFolder, n, "vob");
        if (!FileExists(file))
            break;
        if (chapters)
            args += std::string(" -c ") + chapters;
        args += " -f " + platform::QuoteArgument(file);
    }
    return args;
}
