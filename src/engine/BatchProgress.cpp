// A batch's progress: the tools' progress messages shown in the row, the status lines and the
// bar, and the batch's share, speed, time left and predicted size sent to the view.
#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/ConverterEngine.h"
#include "engine/EngineText.h"
#include "engine/SizeEstimate.h"
#include "platform/System.h"

using engine_text::Format;

namespace {
using engine_text::kMain;
}  // namespace

// Handles one progress report from a tool: brings each stage's value to hundredths of a percent
// (10000 is 100%), then updates the bar, the row, the status lines and, for a row's conversion,
// the batch figures. It returns 0 whether the report was shown or dropped.
int CConverterEngine::OnToolProgress(int64_t stage, int64_t value) {
    const uint32_t now = platform::TickCount();
    // Unsigned subtraction keeps the interval right when the tick counter wraps. A dropped report
    // is not kept for later; the next one shown carries its own newer value.
    if (batch_.rowReported && now - batch_.lastProgressTime < 200)
        return 0;
    batch_.lastProgressTime = now;
    batch_.rowReported = true;

    int64_t position = value;
    const char* caption = nullptr;
    switch (stage) {
        case 0:
            position = value > 10000 ? 10000 : value;
            // Rows and the join both report as stage 0; joinStage, set just before the join
            // starts, tells them apart.
            caption = batch_.joinStage ? "Joinning Videoes" : "Converting Video";
            if (MeasuringLoudness())
                caption = "Measuring loudness";
            break;
        // Multiplying before the integer division keeps the fraction: 350 of 1400 gives 2500,
        // shown as 25.00%.
        case 1:
            // Less than one mebibyte of VOB files in all: whatever was examined is all of it.
            position =
                batch_.vobTotalMB > 0 ? value * 10000 / batch_.vobTotalMB : (value > 0 ? 10000 : 0);
            caption = "Checking VOB files";
            break;
        // This stage and the two below report whole percents, so 42 becomes 4200.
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
    if (position < 0)
        position = 0;
    if (position > 0x7fffffff)
        position = 0x7fffffff;
    const int pos = static_cast<int>(position);
    view_.SetProgressPosition(pos);
    const float percent = static_cast<float>(pos) * 0.01f;
    // During the join currentRow still names the last row run, whose text must not be overwritten.
    if (stage == 0 && !batch_.joinStage)
        view_.SetRowText(batch_.currentRow, 4, Format("  %.2f%%", static_cast<double>(percent)));
    const std::string captionText = caption ? Tr(kMain, caption) : std::string();
    view_.SetStatusLine(Format("%s: %.2f%%", captionText.c_str(), static_cast<double>(percent)));
    const uint32_t s = (now - batch_.batchStartTime) / 1000;
    view_.SetElapsedLine(Format("%s:%02u:%02u:%02u", Tr(kMain, "Elapsed Time").c_str(), s / 3600,
                                (s % 3600) / 60, s % 60));
    if (stage == 0 && !batch_.joinStage)
        SendBatchProgress(static_cast<double>(percent));
    return 0;
}

// Relies on job_ and currentRow both belonging to the running row, as RunRowAlone sets them before
// starting the tool.
int64_t CConverterEngine::PredictedBytes(uint32_t seconds) const {
    return PredictedBytesFor(job_, seconds, items_.ItemAt(batch_.currentRow));
}

// One calculation for the window and the command line (src/engine/SizeEstimate.h).
int64_t CConverterEngine::PredictedBytesFor(const JobRecord& job, uint32_t seconds,
                                            const CSourceItem* item) {
    const CProfile* profile = job.profile;
    const CProfileChoice* choice = job.Choice();
    // -1 means that no size can be predicted.
    if (!profile || !choice || seconds == 0)
        return -1;
    size_estimate::Picture source;
    if (item) {
        source.width = item->width;
        source.height = item->height;
        source.fps = item->frameRate;
    }
    return size_estimate::PredictedBytes(
        *profile, *choice, source, seconds,
        size_estimate::SizeTarget(*profile, *choice, job.targetBytes, job.discTitleBytes));
}

// True only while the pass is strictly between its ends: 0 and 10000 both count as not measuring.
bool CConverterEngine::MeasuringLoudness() const {
    const SharedBlockLayout* block = link_.Block();
    if (!block || batch_.joinStage || job_.loudness == 0)
        return false;
    const int32_t pass = LoadShared(block->loudnessProgress);
    return pass > 0 && pass < 10000;
}

// Weighs rows by media seconds, so a long file moves the batch further than a short one.
// doneSeconds_ grows only after a row's tool ends, so the running row is not counted twice.
void CConverterEngine::SendBatchProgress(double filePercent) {
    IConverterView::BatchProgress p;
    p.measuringLoudness = MeasuringLoudness();
    p.fileIndex = fileIndex_;
    p.fileCount = batch_.tickedCount;
    p.filePercent = filePercent < 0 ? 0 : filePercent > 100 ? 100 : filePercent;
    const double mediaDone = p.filePercent / 100.0 * rowSeconds_;
    // With 600 s done, 40% of a 300 s row and 1800 s in all, this is (600 + 120) * 100 / 1800 =
    // 40%. Without known durations each row counts equally: half of the third of four rows gives
    // 62.5%.
    if (batchSeconds_ > 0)
        p.batchPercent = (doneSeconds_ + mediaDone) * 100.0 / batchSeconds_;
    else if (batch_.tickedCount > 0)
        p.batchPercent = ((fileIndex_ - 1) + p.filePercent / 100.0) * 100.0 / batch_.tickedCount;
    if (p.batchPercent > 100)
        p.batchPercent = 100;
    // The encoder tells how far it is in the file: its speed is media time over wall time.
    const double wall = static_cast<double>(platform::TickCount() - rowStartTime_) / 1000.0;
    // Requiring some media done keeps speed above zero for the divisions below.
    if (wall > 0.5 && mediaDone > 0 && !p.measuringLoudness) {
        p.speed = mediaDone / wall;
        if (rowFrameRate_ > 0)
            p.fps = rowFrameRate_ * p.speed;
        // The first seconds (the tool starting, the encoder filling its buffers) say little.
        if (wall >= 3.0 && p.filePercent >= 2.0) {
            // 120 s of media in 60 s is speed 2, so the 180 s left in the file take 90 s; adding
            // 0.5 rounds to the nearest second.
            p.fileSecondsLeft = static_cast<int>((rowSeconds_ - mediaDone) / p.speed + 0.5);
            const double rest = batchSeconds_ - doneSeconds_ - mediaDone;
            p.batchSecondsLeft = static_cast<int>((rest > 0 ? rest : 0) / p.speed + 0.5);
        }
    }
    // The cast drops fractions, so a row under one second gets no prediction.
    p.predictedBytes = PredictedBytes(static_cast<uint32_t>(rowSeconds_));
    view_.BatchProgressChanged(p);
}
