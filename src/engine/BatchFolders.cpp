// A batch's folders: the output folder and the work folder made for the batch (with the free-space
// rule for a disc image), a converted file moved to its final name, and the work folder's end.
#include <dirent.h>
#include <sys/stat.h>
#include <cstring>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/ConverterEngine.h"
#include "engine/EngineText.h"
#include "engine/OutputNames.h"
#include "platform/DiskSpace.h"
#include "platform/Folders.h"

using engine_text::Format;

namespace {
using engine_text::kMain;
constexpr const char kWorkFolderPattern[] = ".videoconverter-work-XXXXXX";

bool FolderHasEntries(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return false;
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
    return "There is not enough free space on dirive " + m +
           ".\n\nAbout required space on dirive " + m +
           Format(" is %d MB.\nFree space on drive ", need) + m +
           Format(" is %lld MB.\n\nPlease make sure there is enough free space on drive ", freeMB) +
           m +
           ", then click \"Yes\" button to continue, or click \"No\" button to cancel the job.\n";
}

std::string NoOtherDriveQuestion(const std::string& m, int need2) {
    return "There is not enough free space on drive " + m + ".\nAbout required space on dirive " +
           m +
           Format(" is %d MB.\n\nPlease make sure there is enough free space on drive ", need2) +
           m +
           ", then click \"Yes\" button to continue, or click \"No\" button to cancel the job.\n";
}
}  // namespace

bool CConverterEngine::PrepareFolders(const JobRecord& job) {
    const std::string output = output_names::FolderPath(job.outputFolder);
    if (!FolderExists(output) && !CreateFolderPath(output)) {
        view_.ShowMessage(Tr(kMain, "Create folder failed"));
        return false;
    }
    // The folder that receives the work folder: the output folder, or for a disc image that
    // would leave its disk too full, another local disk with room.
    std::string parent = output;
    if (job.IsDiscImage()) {
        const int need = static_cast<int>(ImageNeedMegabytes(job));
        const std::string mount = disk.mountPointOf(output);
        const long long freeMB = disk.freeMegabytes(output);
        if (freeMB < need) {
            if (!view_.AskYesNo(FreeSpaceQuestion(mount, need, freeMB)))
                return false;
        } else if (freeMB == need || freeMB >= 2LL * need) {
            // room enough on the output's own disk
        } else {
            // The work files would leave the output file system too full: look for another
            // local disk with room, in mount order.
            std::string other;
            for (const platform::MountPoint& m : disk.fixedFileSystems()) {
                if (m.path == mount)
                    continue;
                if (!disk.writableFolder(m.path))
                    continue;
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
        view_.ShowMessage(
            Format("Fail to create the temp folder:%s\n", (parent + kWorkFolderPattern).c_str()));
        return false;
    }
    batch_.workFolder = made;
    workFolderMade_ = true;
    keepWork_ = false;
    batch_.keptFolder.clear();
    return true;
}

bool CConverterEngine::StagesPlainOutput(const JobRecord& job) const {
    return workFolderMade_ && !job.joinMode && !job.MakesImage();
}

bool CConverterEngine::PublishConvertedFile(const CSourceItem& item, const JobRecord& job) {
    // The row's final name is chosen here, once, when its file is complete.
    std::string base, ext;
    OutputNameParts(job, item.path, base, ext);
    const std::string final = output_names::MoveToFreeName(
        batch_.lastOutputPath, output_names::FolderPath(job.outputFolder), base, ext);
    if (final.empty())
        return false;
    batch_.lastOutputPath = final;
    return true;
}

void CConverterEngine::FinishWorkFolder(const JobRecord& job) {
    if (!workFolderMade_)
        return;
    workFolderMade_ = false;
    const int autoShutdown = job.autoShutdown;
    if (keepWork_ && FolderHasEntries(batch_.workFolder)) {
        // A failed batch keeps what it converted, under a name the user can see, beside where
        // the work folder was.
        std::string folder = batch_.workFolder;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        const std::string parent = FolderPart(folder);
        std::string stem = job.joinMode        ? BaseName(batch_.firstSourcePath)
                           : job.IsDiscImage() ? job.discLabel
                                               : std::string("videos");
        stem += "_converted";
        batch_.keptFolder = output_names::RenameFolderToFreeName(folder, parent, stem);
        if (batch_.keptFolder.empty())
            batch_.keptFolder = folder;
        else
            chmod(batch_.keptFolder.c_str(), 0755);  // an ordinary folder of the user's now
        if (autoShutdown == 0)
            view_.ShowMessage(Format("%s\n%s\n", Tr(kMain, "Converted files kept").c_str(),
                                     batch_.keptFolder.c_str()));
        return;
    }
    if (FolderExists(batch_.workFolder) && !DeleteFolderTree(batch_.workFolder) &&
        autoShutdown == 0) {
        view_.ShowMessage(Format("%s%s\n%s\n", Tr(kMain, "Delete temp failed").c_str(),
                                 batch_.workFolder.c_str(),
                                 Tr(kMain, "Delete temp yourself").c_str()));
    }
}
