// Rows of a batch converted side by side: each running row has a slot of its own (shared block,
// message channel, encoder, logs); rows start in their order as slots come free, and each ends
// through the same steps as a row converted alone (ConcludeRow).
#include <poll.h>

#include <algorithm>
#include <utility>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/ConverterEngine.h"
#include "engine/EngineText.h"
#include "engine/FailureReason.h"
#include "engine/RowSlot.h"
#include "engine/RowSlots.h"
#include "platform/System.h"

using engine_text::Format;

namespace {
using engine_text::kMain;
using engine_text::kReport;
using RowResult = IConverterView::RowResult;
}  // namespace

int CConverterEngine::RowsAtOnce(const std::vector<int>& batchRows) const {
    const JobRecord job = JobRecord::FromSettings();
    row_slots::Plan plan;
    plan.asked = job.atOnce;
    plan.processors = row_slots::Processors();
    plan.cpuUsage = job.cpuUsage;
    plan.rows = static_cast<int>(batchRows.size());
    if (plan.rows <= 1 || job.atOnce == 1)
        return 1;
    const FirstSource first = FirstSourceOfBatch();
    bool loadKnown = false;
    for (int r : batchRows) {
        const CSourceItem* item = items_.ItemAt(r);
        if (!item)
            continue;
        plan.largestPixels =
            std::max(plan.largestPixels, static_cast<long long>(item->width) * item->height);
        plan.longestSpan = std::max(plan.longestSpan, item->Span());
        if (command_builder::UsesDecodeScript(*item, job))
            plan.sharedInput = true;  // one script file for every row
        if (!loadKnown && job.profile && job.hasChoice) {
            plan.load = row_slots::LoadOf(command_builder::ConvertArgs(
                *item, *job.profile, job.choice, job, first, "in", "out"));
            loadKnown = true;
        }
    }
    return row_slots::Count(plan);
}

int CConverterEngine::RunningRows() const {
    int n = 0;
    for (const auto& slot : slots_)
        if (slot->Busy())
            ++n;
    return n;
}

void CConverterEngine::StopRowSlots() {
    for (const auto& slot : slots_)
        if (SharedBlockLayout* block = slot->Block())
            StoreShared(block->abortRequest, 1);
}

void CConverterEngine::EndRowSlots() {
    StopRowSlots();
    for (const auto& slot : slots_)
        if (slot->run && slot->run->Running())
            slot->run->WaitQuietly(2000);
    ClearRowSlotLogs();
    slots_.clear();
}

void CConverterEngine::ClearRowSlotLogs() {
    for (const auto& slot : slots_)
        if (slot->run)
            slot->run->ClearLogs();
}

void CConverterEngine::OnSlotProgress(RowSlot& slot, int64_t stage, int64_t value) {
    if (stage != 0 || !slot.Busy() || !busy_)
        return;
    const int64_t position = std::clamp<int64_t>(value, 0, 10000);
    slot.percent = static_cast<double>(position) / 100.0;
    const uint32_t now = platform::TickCount();
    if (now - slot.lastShown >= 200) {
        slot.lastShown = now;
        const float percent = static_cast<float>(position) * 0.01f;
        view_.SetRowText(slot.row, 4, Format("  %.2f%%", static_cast<double>(percent)));
    }
    if (slot.reported && now - batch_.lastProgressTime < 200)
        return;
    batch_.lastProgressTime = now;
    slot.reported = true;

    // The whole batch: the media time of the rows done and of what the running rows have done.
    double running = 0;
    for (const auto& s : slots_)
        if (s->Busy())
            running += s->percent / 100.0 * s->span;
    IConverterView::BatchProgress p;
    p.row = slot.row;
    p.running = RunningRows();
    p.fileIndex = static_cast<int>(slot.index) + 1;
    p.fileCount = batch_.tickedCount;
    p.filePercent = slot.percent;
    if (batchSeconds_ > 0)
        p.batchPercent = std::min(100.0, (doneSeconds_ + running) * 100.0 / batchSeconds_);
    const int bar = static_cast<int>(p.batchPercent * 100.0 + 0.5);
    view_.SetProgressPosition(bar);
    view_.SetStatusLine(Format("%s: %.2f%%", Tr(kMain, "Converting Video").c_str(),
                               static_cast<double>(static_cast<float>(bar) * 0.01f)));
    const uint32_t s = (now - batch_.batchStartTime) / 1000;
    view_.SetElapsedLine(Format("%s:%02u:%02u:%02u", Tr(kMain, "Elapsed Time").c_str(), s / 3600,
                                (s % 3600) / 60, s % 60));
    // The row's speed is its own; the batch's time left follows the batch's speed, which is
    // what the rows side by side make together.
    const double rowWall = static_cast<double>(now - slot.started) / 1000.0;
    const double rowDone = slot.percent / 100.0 * slot.span;
    if (rowWall > 0.5 && rowDone > 0) {
        p.speed = rowDone / rowWall;
        if (slot.frameRate > 0)
            p.fps = slot.frameRate * p.speed;
        if (rowWall >= 3.0 && p.filePercent >= 2.0)
            p.fileSecondsLeft = static_cast<int>((slot.span - rowDone) / p.speed + 0.5);
    }
    const double batchWall = static_cast<double>(now - batch_.batchStartTime) / 1000.0;
    const double batchDone = doneSeconds_ + running;
    if (batchWall >= 3.0 && batchDone > 0 && batchSeconds_ > 0) {
        const double rest = std::max(0.0, batchSeconds_ - batchDone);
        p.batchSecondsLeft = static_cast<int>(rest / (batchDone / batchWall) + 0.5);
    }
    p.predictedBytes =
        PredictedBytesFor(slot.job, static_cast<uint32_t>(slot.span), items_.ItemAt(slot.row));
    view_.BatchProgressChanged(p);
}

int CConverterEngine::PrepareRowSlots(int count) {
    EndRowSlots();  // the last batch's slots and logs
    for (int n = 1; n <= count; ++n) {
        auto slot = std::make_unique<RowSlot>();
        slot->number = n;
        // A block of its own: CreateUnique never takes a name another copy or slot holds.
        if (!slot->link.Open(ProgramValues().sharedMemoryName + Format("_row%d", n)) ||
            !slot->Block() || !slot->receiver.Listen(slot->link.MappingName(), ownerWindow_))
            break;
        RowSlot* self = slot.get();
        slot->run = std::make_unique<CToolRun>(
            view_, slot->link,
            [this, self] {
                platform::WindowMessage msg;
                while (self->receiver.Receive(msg))
                    if (msg.message == WM_TOOL_PROGRESS)
                        OnSlotProgress(*self, msg.first, msg.second);
            },
            maxWaitSliceMs);
        slot->run->SetLogTag(Format("r%d-", n));
        slots_.push_back(std::move(slot));
    }
    // Fewer than two: the rows run one at a time in the engine's own block.
    if (slots_.size() < 2)
        slots_.clear();
    return static_cast<int>(slots_.size());
}

// The loop's state while rows run side by side.
struct CConverterEngine::SideBySideRun {
    size_t next = 0;      // the place in the batch of the next row to start
    bool ending = false;  // no further row starts: a stop, or a failure that ends the batch
    bool stopped = false;
    std::vector<std::pair<size_t, int>> cancelled;  // rows ended by the batch, by their place
};

CConverterEngine::SideBySide CConverterEngine::ConvertSideBySide(const std::vector<int>& batchRows,
                                                                 const std::string& venc) {
    SideBySide out;
    SharedBlockLayout* own = link_.Block();
    // The engine's own block carries the Stop of this batch (RequestStop): what an earlier run
    // left there is no stop of this one.
    if (own)
        StoreShared(own->abortRequest, 0);
    SideBySideRun run;
    for (;;) {
        if (own && LoadShared(own->abortRequest) == 1) {
            run.ending = run.stopped = true;
            StopRowSlots();
        }
        if (!StartFreeSlots(batchRows, venc, run)) {
            out.toolMissing = true;
            return out;
        }
        if (RunningRows() == 0)
            break;
        WaitForSlots();
        ConcludeEndedSlots(run, out);
    }
    view_.SetHotRow(-1);

    // The rows not converted, in the batch's order: those the batch ended, then those never
    // started.
    std::sort(run.cancelled.begin(), run.cancelled.end());
    for (const auto& c : run.cancelled)
        out.notReached.push_back(c.second);
    for (size_t k = run.next; k < batchRows.size(); ++k)
        out.notReached.push_back(batchRows[k]);

    // The engine's own block tells the steps after the rows how the rows ended, as the last
    // row's run does when they run one at a time.
    if (own) {
        link_.PrepareConversionRun(ownerWindow_, job_.cpuUsage, 0);
        StoreShared(own->status, run.stopped                         ? kStatusStopped
                                 : out.titleFailed || out.joinFailed ? kStatusFailure
                                                                     : kStatusSuccess);
    }
    return out;
}

bool CConverterEngine::StartFreeSlots(const std::vector<int>& batchRows, const std::string& venc,
                                      SideBySideRun& run) {
    for (const auto& slot : slots_) {
        if (run.ending || run.next >= batchRows.size())
            break;
        if (slot->Busy())
            continue;
        const size_t k = run.next++;
        if (!StartSlotRow(*slot, batchRows[k], k, venc)) {
            EndSlotsOnToolMissing(batchRows[k]);
            return false;
        }
    }
    return true;
}

bool CConverterEngine::StartSlotRow(RowSlot& slot, int r, size_t k, const std::string& venc) {
    const CSourceItem* item = items_.ItemAt(r);
    slot.job = RowJob(r);
    job_ = slot.job;
    slot.span = item ? item->Span() : 0;
    slot.frameRate = item ? item->frameRate : 0;
    slot.link.PrepareConversionRun(ownerWindow_, slot.job.cpuUsage,
                                   static_cast<int32_t>(slot.span));
    StoreShared(slot.Block()->rowSlot, slot.number);
    batch_.currentRow = r;
    batch_.lastOutputPath.clear();
    std::string args = BuildConvertCommand(r, slot.job);
    slot.output = batch_.lastOutputPath;
    // The slot's encoder is told the slot's block.
    const std::string sfm = SfmArgument();
    if (args.compare(0, sfm.size(), sfm) == 0)
        args = SfmArgumentFor(slot.link.MappingName()) + args.substr(sfm.size());
    // Its part of the cores: threads beyond it only cost the rows beside it.
    args += row_slots::ThreadsArgument(row_slots::Processors(), slot.job.cpuUsage,
                                       static_cast<int>(slots_.size()));
    if (!slot.run->RunTool(venc, args))
        return false;
    slot.row = r;
    slot.index = k;
    slot.percent = 0;
    slot.started = slot.lastShown = platform::TickCount();
    slot.cancelled = false;
    slot.reported = false;
    ++fileIndex_;
    view_.SetHotRow(r);
    return true;
}

void CConverterEngine::EndSlotsOnToolMissing(int r) {
    FinishRow(r, ToolMissingReport());
    // The rows already running stop with the batch.
    for (const auto& s : slots_) {
        if (!s->Busy())
            continue;
        StoreShared(s->Block()->abortRequest, 1);
        s->run->WaitQuietly(5000);
        ::RemoveEncoderLeftovers(s->output, s->run->LastPid());
        view_.SetRowText(s->row, 4, Tr(kMain, "Status Abortive"));
        FinishRow(s->row, s->run->FailedRunReport(true));
        s->row = -1;
    }
}

void CConverterEngine::WaitForSlots() {
    // One wait slice: woken by any slot's message; the ends are looked for after it.
    std::vector<pollfd> fds;
    for (const auto& s : slots_)
        if (s->Busy())
            fds.push_back({s->receiver.Fd(), POLLIN, 0});
    poll(fds.data(), fds.size(), std::min(50, maxWaitSliceMs));
    for (const auto& s : slots_) {
        platform::WindowMessage msg;
        while (s->receiver.Receive(msg))
            if (msg.message == WM_TOOL_PROGRESS)
                OnSlotProgress(*s, msg.first, msg.second);
    }
    DispatchToolMessages();
    view_.PumpMessages();
}

void CConverterEngine::ConcludeEndedSlots(SideBySideRun& run, SideBySide& out) {
    auto cancelOthers = [this] {
        for (const auto& s : slots_)
            if (s->Busy()) {
                s->cancelled = true;
                StoreShared(s->Block()->abortRequest, 1);
            }
    };
    for (const auto& slot : slots_) {
        if (!slot->Busy() || !slot->run->WaitQuietly(0))
            continue;
        // Ended: what it said last, and whether something outside ended it.
        slot->run->WaitForTool(0);
        const int r = slot->row;
        slot->row = -1;
        doneSeconds_ += slot->span;
        if (slot->cancelled) {
            ::RemoveEncoderLeftovers(slot->output, slot->run->LastPid());
            view_.SetRowText(r, 4, "--");
            run.cancelled.emplace_back(slot->index, r);
            continue;
        }
        batch_.currentRow = r;
        batch_.lastOutputPath = slot->output;
        std::string why, whyCode;
        const RowEnd end = ConcludeRow(r, items_.ItemAt(r), slot->Block(), *slot->run,
                                       slot->run->LogPath(), slot->job, false, why, whyCode);
        if (end == RowEnd::Stopped) {
            run.ending = run.stopped = true;
            StopRowSlots();
        } else if (end == RowEnd::JoinFailed) {
            run.ending = out.joinFailed = true;
            out.why = why;
            out.whyCode = whyCode;
            cancelOthers();
        } else if (end == RowEnd::TitleFailed) {
            run.ending = out.titleFailed = true;
            cancelOthers();
        }
    }
}
