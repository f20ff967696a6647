#pragma once
// The disc image step after an image batch's titles are converted: the image folder, the
// Video CD / Super Video CD image (vcdimage) and the DVD folder (dvdimage, run twice). It gets
// what it needs for one step in a Job; a step that fails says so (Failed, Report) and the
// batch keeps its converted files.
#include <functional>
#include <string>

#include "app/AppSettings.h"
#include "engine/ConverterView.h"
#include "engine/EncoderLink.h"
#include "engine/JobRecord.h"
#include "engine/ToolRun.h"
#include "profiles/Profile.h"

class CImageBuilder {
public:
    // One step's inputs: the step's job record and the batch's work folder.
    struct Job {
        CProfile profile;  // the current profile, or an empty one (of no kind)
        CProfileChoice choice;
        std::string workFolder;    // where the converted titles are, ends with "/"
        std::string outputFolder;  // where the image folder is made
        std::string label;         // the disc label, which names the image folder
        int dvdChapter = 0;
        int dvdForm = 0;       // a DVD image as 0 a folder, 1 a disc image (.iso), 2 both
        int autoShutdown = 0;  // messages are left out when the computer is to be shut down
        // Told the titles' total MiB before the DVD tool runs (its progress is against it).
        std::function<void(int)> vobTotalKnown;

        static Job From(const JobRecord& record, const std::string& workFolder);
    };

    CImageBuilder(IConverterView& view, CEncoderLink& link, IToolRunner& tools)
        : view_(view), link_(link), tools_(tools) {}

    // Starts a step: its job and the batch's step report so far (a failure adds to it).
    void Begin(Job job, const IConverterView::RowReport& report);
    bool Failed() const { return failed_; }
    const IConverterView::RowReport& Report() const { return report_; }

    // 1 when the image folder is ready (or the profile makes no image), 0 when it failed.
    int PrepareFolder();
    void BuildVcd();
    void BuildDvd();
    // After an image tool's run: when the tool reported a failure (or none: the block holds 1
    // while it runs), ends the step as a failure with the localised key. True when it failed.
    bool ReportFailure(const char* key);
    std::string DvdAuthorArgs() const;
    const std::string& Folder() const { return folder_; }

private:
    // A failed step: the message of key (unless the computer is to be shut down), the status
    // of failure, and the step marked failed.
    void Fail(const char* key);
    // Runs an image tool with the block's status at failure until the tool sets its own, and
    // waits for it in slices of sliceMs; false (the step failed) when it could not start.
    bool RunImageTool(const std::string& exe, const std::string& args, int sliceMs);
    // Removes the image folder this step made when it holds nothing.
    void RemoveEmptyFolder();

    IConverterView& view_;
    CEncoderLink& link_;
    IToolRunner& tools_;
    Job job_;
    std::string folder_;
    bool failed_ = false;
    IConverterView::RowReport report_;
};
