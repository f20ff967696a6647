// The batch behind Convert: checks, one encoder run per ticked row, the final image or join
// step, clean-up and the end message.
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/ConverterEngine.h"
#include "engine/EncoderWorkFile.h"
#include "engine/EngineText.h"
#include "engine/OutputNames.h"
#include "platform/DiskSpace.h"
#include "platform/Folders.h"
#include "platform/System.h"

using engine_text::Contains;
using engine_text::Format;

namespace {
constexpr const char kMain[] = "MainDialog";
constexpr const char kWorkFolderPattern[] = ".videoconverter-work-XXXXXX";

std::string OutputFolderPath() {
    std::string folder = Settings().OutputFolder;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

bool FolderHasEntries(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::string FreeSpaceQuestion(const std::string& m, int need, long long freeMB) {
    return "There is not enough free space on dirive " + m + ".\n\nAbout required space on dirive " +
           m + Format(" is %d MB.\nFree space on drive ", need) + m +
           Format(" is %lld MB.\n\nPlease make sure there is enough free space on drive ", freeMB) +
           m + ", then click \"Yes\" button to continue, or click \"No\" button to cancel the job.\n";
}

std::string NoOtherDriveQuestion(const std::string& m, int need2) {
    return "There is not enough free space on drive " + m + ".\nAbout required space on dirive " +
           m + Format(" is %d MB.\n\nPlease make sure there is enough free space on drive ", need2) +
           m + ", then click \"Yes\" button to continue, or click \"No\" button to cancel the job.\n";
}
}  // namespace

bool CConverterEngine::PrepareFolders() {
    const std::string output = OutputFolderPath();
    if (!FolderExists(output) && !CreateFolderPath(output)) {
        view_.ShowMessage(Tr(kMain, "Create folder failed"));
        return false;
    }
    // The folder that receives the work folder: the output folder, or for a disc image that
    // would leave its disk too full, another local disk with room.
    std::string parent = output;
    const CProfile* profile = Settings().CurrentProfile();
    if (profile && profile->IsDiscImage()) {
        const long long k = profile->IsDvdImage() ? 4435 : 750;
        int capacity = discCapacity_;
        if (capacity <= 0) {
            const CProfileChoice* choice = Settings().CurrentChoice();
            capacity = DiscCapacityFor(*profile, choice ? choice->video_quality : 0);
        }
        const int need = static_cast<int>(MeterValue() * k * 2 / capacity);
        const std::string mount = disk.mountPointOf(output);
        const long long freeMB = disk.freeMegabytes(output);
        if (freeMB < need) {
            if (!view_.AskYesNo(FreeSpaceQuestion(mount, need, freeMB))) return false;
        } else if (freeMB == need || freeMB >= 2LL * need) {
            // room enough on the output's own disk
        } else {
            // The work files would leave the output file system too full: look for another
            // local disk with room, in mount order.
            std::string other;
            for (const platform::MountPoint& m : disk.fixedFileSystems()) {
                if (m.path == mount) continue;
                if (!disk.writableFolder(m.path)) continue;
                if (disk.freeMegabytes(m.path) > need) {
                    other = m.path;
                    break;
                }
            }
            if (!other.empty()) {
                parent = other;
            } else if (!view_.AskYesNo(NoOtherDriveQuestion(mount, 2 * need))) {
                return false;
            }
        }
    }
    // Every batch has a work folder of its own, made new under a name no other run can have:
    // the encoder writes there, and only finished files leave it. A folder that was there
    // before, whatever its name, is never used or removed.
    const std::string made = output_names::MakeWorkFolder(parent);
    if (made.empty()) {
        view_.ShowMessage(Format("Fail to create the temp folder:%s\n",
                                 (parent + kWorkFolderPattern).c_str()));
        return false;
    }
    workFolder = made;
    workFolderMade_ = true;
    keepWork_ = false;
    keptFolder.clear();
    return true;
}

bool CConverterEngine::StagesPlainOutput() const {
    if (!workFolderMade_ || ProgramValues().joinMode) return false;
    const CProfile* profile = Settings().CurrentProfile();
    const std::string shortName = profile ? profile->ShortName() : std::string();
    return !Contains(shortName, "vcdimg") && !Contains(shortName, "dvdimg");
}

bool CConverterEngine::PublishConvertedFile(const CSourceItem& item) {
    std::string base, ext;
    OutputNameParts(item.path, base, ext);
    const std::string final =
        output_names::MoveToFreeName(lastOutputPath, OutputFolderPath(), base, ext);
    if (final.empty()) return false;
    lastOutputPath = final;
    return true;
}

void CConverterEngine::FinishWorkFolder() {
    if (!workFolderMade_) return;
    workFolderMade_ = false;
    const int autoShutdown = Settings().AutoShutdown;
    if (keepWork_ && FolderHasEntries(workFolder)) {
        // A failed batch keeps what it converted, under a name the user can see, beside where
        // the work folder was.
        std::string folder = workFolder;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        const std::string parent = FolderPart(folder);
        const CProfile* profile = Settings().CurrentProfile();
        std::string stem = ProgramValues().joinMode                ? BaseName(firstSourcePath)
                           : profile && profile->IsDiscImage() ? std::string(Settings().DiscLabel)
                                                                : std::string("videos");
        stem += "_converted";
        keptFolder = output_names::RenameFolderToFreeName(folder, parent, stem);
        if (keptFolder.empty())
            keptFolder = folder;
        else
            chmod(keptFolder.c_str(), 0755);  // an ordinary folder of the user's now
        if (autoShutdown == 0)
            view_.ShowMessage(Format("%s\n%s\n", Tr(kMain, "Converted files kept").c_str(),
                                     keptFolder.c_str()));
        return;
    }
    if (FolderExists(workFolder) && !DeleteFolderTree(workFolder) && autoShutdown == 0) {
        view_.ShowMessage(Format("%s%s\n%s\n", Tr(kMain, "Delete temp failed").c_str(),
                                 workFolder.c_str(), Tr(kMain, "Delete temp yourself").c_str()));
    }
}

int CConverterEngine::OnToolProgress(int64_t stage, int64_t value) {
    const uint32_t now = platform::TickCount();
    if (now - lastProgressTime < 200) return 0;
    lastProgressTime = now;

    int64_t position = value;
    const char* caption = nullptr;
    switch (stage) {
    case 0:
        position = value > 10000 ? 10000 : value;
        caption = joinStage ? "Joinning Videoes" : "Converting Video";
        break;
    case 1:
        // Less than one mebibyte of VOB files in all: whatever was examined is all of it.
        position = vobTotalMB > 0 ? value * 10000 / vobTotalMB : (value > 0 ? 10000 : 0);
        caption = "Checking VOB files";
        break;
    case 2:
        position = value * 100;
        caption = "Creating DVD Image";
        break;
    case 3:
        position = value * 100;
        caption = "Scanning MPEG Files";
        break;
    case 4:
        position = value * 100;
        caption = "Creating BIN/CUE";
        break;
    default:
        break;
    }
    if (position < 0) position = 0;
    if (position > 0x7fffffff) position = 0x7fffffff;
    const int pos = static_cast<int>(position);
    view_.SetProgressPosition(pos);
    const float percent = static_cast<float>(pos) * 0.01f;
    if (stage == 0 && !joinStage)
        view_.SetRowText(currentRow, 4, Format("  %.2f%%", static_cast<double>(percent)));
    const std::string captionText = caption ? Tr(kMain, caption) : std::string();
    view_.SetStatusLine(Format("%s: %.2f%%", captionText.c_str(), static_cast<double>(percent)));
    const uint32_t s = (now - batchStartTime) / 1000;
    view_.SetElapsedLine(Format("%s:%02u:%02u:%02u", Tr(kMain, "Elapsed Time").c_str(), s / 3600,
                                (s % 3600) / 60, s % 60));
    return 0;
}

void CConverterEngine::OnConvert() {
    view_.SaveChoices();
    if (busy_) {
        view_.ShowMessage(Tr(kMain, "Not allow operation"));
        return;
    }
    const CProfile* profile = Settings().CurrentProfile();
    if (!CheckJoinCompatibility()) return;
    if (!CheckDiscLabel(Settings().DiscLabel)) return;
    if (!PrepareFolders()) return;

    tickedCount = 0;
    const int rows = view_.RowCount();
    for (int r = 0; r < rows; ++r) {
        if (view_.RowChecked(r)) {
            view_.SetRowText(r, 4, "--");
            ++tickedCount;
        }
    }
    if (tickedCount == 0) {
        FinishWorkFolder();
        view_.ShowMessage(
            Format("\n        %s          \n\n", Tr(kMain, "One video at least").c_str()));
        return;
    }

    const bool joinMode = ProgramValues().joinMode;
    bool allWhole = true;
    if (joinMode) {
        joinTotal = 0;
        bool first = true;
        for (int r = 0; r < rows; ++r) {
            if (!view_.RowChecked(r)) continue;
            const CSourceItem* item = items_.ItemAt(r);
            if (!item) continue;
            joinTotal += item->Span();
            if (item->duration > item->Span()) allWhole = false;
            if (first) {
                firstSourcePath = item->path;
                firstSourceWidth = item->width;
                firstSourceHeight = item->height;
                first = false;
            }
        }
    }

    EnterBusy(true);
    joinStage = false;
    currentRow = 0;
    SharedBlockLayout* block = link_.Block();
    const std::string shortName = profile ? profile->ShortName() : std::string();
    const std::string venc = ProgramFolder() + "venc";
    const bool imageProfile = Contains(shortName, "vcdimg") || Contains(shortName, "dvdimg");
    // A disc made without one of its titles is no result: the first failed title ends the
    // batch, and the titles converted so far are kept for the user.
    bool titleFailed = false;

    if (block && joinMode && Contains(shortName, "original") && allWhole) {
        StoreShared(block->status, kStatusSuccess);
    } else {
        for (int r = 0; r < view_.RowCount(); ++r) {
            currentRow = r;
            if (!view_.RowChecked(r)) continue;
            const CSourceItem* item = items_.ItemAt(r);
            if (block)
                link_.PrepareConversionRun(ownerWindow_, Settings().CPUUsage,
                                           item ? static_cast<int32_t>(item->Span()) : 0);
            lastOutputPath.clear();
            const std::string args = BuildConvertCommand(r);
            if (!RunTool(venc, args)) {
                EnterBusy(false);
                keepWork_ = imageProfile;
                FinishWorkFolder();
                return;
            }
            view_.SetHotRow(r);
            WaitForTool();
            if (!block || LoadShared(block->status) != kStatusSuccess)
                RemoveEncoderLeftovers(lastOutputPath);
            if (!block) {
                view_.SetHotRow(-1);
                view_.SetRowChecked(r, false);
                view_.SetRowText(r, 4, Tr(kMain, "Status Fail"));
                view_.RowFinished(r, {IConverterView::RowResult::Failed, {}, {}, false});
                continue;
            }
            if (LoadShared(block->abortRequest) == 1) {
                view_.SetRowText(r, 4, Tr(kMain, "Status Abortive"));
                // A tool that finished its file just as Stop was confirmed still ends the
                // batch as stopped: no image or join step, and the end message says so.
                StoreShared(block->status, kStatusStopped);
                view_.RowFinished(r, {IConverterView::RowResult::Stopped, {}, {}, false});
                break;
            }
            view_.SetHotRow(-1);
            view_.SetRowChecked(r, false);
            int32_t status = LoadShared(block->status);
            if (status == kStatusSuccess && item && StagesPlainOutput() &&
                !PublishConvertedFile(*item)) {
                // The file is finished but cannot reach the output folder: the row fails, and
                // the file stays where the end message says.
                view_.ShowMessage(Tr(kMain, "Move video failed"));
                keepWork_ = true;
                StoreShared(block->status, kStatusFailure);
                status = kStatusFailure;
            }
            if (status == kStatusSuccess) {
                const bool copied = LoadShared(block->copied) == 1;
                view_.SetRowText(r, 4, Tr(kMain, copied ? "Status Copied" : "Status OK"));
                view_.RowFinished(r, {IConverterView::RowResult::Converted, {}, {}, copied});
            } else if (status == kStatusFailure || status == kStatusFailure99) {
                view_.SetRowText(r, 4, Tr(kMain, "Status Fail"));
                view_.RowFinished(r, {IConverterView::RowResult::Failed, {}, {}, false});
                if (joinMode) {
                    ShowJoinFailure();
                    break;
                }
                if (imageProfile) {
                    titleFailed = true;
                    break;
                }
            }
        }
    }

    if (block && titleFailed) {
        StoreShared(block->status, kStatusFailure);
        keepWork_ = true;
        if (Settings().AutoShutdown == 0) view_.ShowMessage(Tr(kMain, "Image not made"));
    } else if (block && LoadShared(block->status) == kStatusSuccess) {
        if (Contains(shortName, "vcdimg")) {
            BuildVcdImage();
        } else if (Contains(shortName, "dvdimg")) {
            BuildDvdImage();
        } else if (joinMode) {
            joinStage = true;
            JoinConvertedParts();
        }
    }

    EnterBusy(false);

    FinishWorkFolder();
    if (!scriptPath_.empty() && FileExists(scriptPath_)) std::remove(scriptPath_.c_str());

    const int autoShutdown = Settings().AutoShutdown;
    const int32_t status = block ? LoadShared(block->status) : kStatusFailure;
    if (status == kStatusStopped) {
        if (autoShutdown == 0)
            view_.ShowMessage(Format("\n      %s      \n", Tr(kMain, "Aborted by user").c_str()));
    } else if (status == kStatusSuccess) {
        if (autoShutdown == 0)
            view_.ShowMessage(Format("%s      ", Tr(kMain, "Mission accomplished").c_str()));
    }
    if (autoShutdown == 1 && status != kStatusStopped) view_.RunShutdownDialog();
}

void CConverterEngine::RemoveEncoderLeftovers(const std::string& output) {
    const pid_t pid = child_.Pid();
    if (pid <= 0 || output.empty()) return;
    for (int n = 0; n < kEncoderWorkFileTries; ++n)
        unlink(EncoderWorkFileName(output, pid, n).c_str());
}
