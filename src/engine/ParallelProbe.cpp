// Adding many files: their test conversions run side by side, each in a slot of its own (block,
// encoder, test output), and the rows are made in the files' order as the tests end.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/EngineText.h"
#include "engine/Prober.h"
#include "engine/RowSlots.h"
#include "media/Probe.h"

using engine_text::Format;

struct CProber::TestSlot {
    CEncoderLink link;
    std::unique_ptr<CToolRun> run;
    std::string output;  // its own test output
    int file = -1;       // the file it tests, -1 idle
};

CProber::CProber(Host host) : host_(std::move(host)) {}

CProber::~CProber() = default;

int CProber::TestsAtOnce(size_t files) const {
    const CAppSettings& settings = Settings();
    // The decode script is one file for every test: those tests go one at a time.
    if (settings.DecodeEngine != 0 && settings.DecodeEngine != 1)
        return 1;
    row_slots::Plan plan;
    plan.asked = std::max(0, settings.ConversionsAtOnce);
    plan.processors = row_slots::Processors();
    plan.cpuUsage = settings.CPUUsage;
    plan.rows = static_cast<int>(std::min<size_t>(files, row_slots::kMost));
    // Three seconds into a small MPEG-1 picture: the work of one core each.
    plan.load = row_slots::EncoderLoad::OneCore;
    return row_slots::Count(plan);
}

int CProber::PrepareSlots(int count) {
    slots_.clear();
    for (int n = 1; n <= count; ++n) {
        auto slot = std::make_unique<TestSlot>();
        if (!slot->link.Open(ProgramValues().sharedMemoryName + Format("_test%d", n)) ||
            !slot->link.Block())
            break;
        // The tests send no progress the adding shows: nothing to dispatch.
        slot->run = std::make_unique<CToolRun>(
            host_.view, slot->link, [] {}, sliceMs_);
        slot->run->SetLogTag(Format("t%d-", n));
        std::string output = probe::TestOutputPath();
        output.insert(output.size() - 4, Format("_%d", n));
        slot->output = output;
        slots_.push_back(std::move(slot));
    }
    if (slots_.size() < 2)
        slots_.clear();
    return static_cast<int>(slots_.size());
}

void CProber::AddSideBySide(const std::vector<std::string>& paths, AddResult& result) {
    IConverterView& view = host_.view;
    enum class State { Waiting, Testing, Tested, Refused, Left };
    struct File {
        State state = State::Waiting;
        int64_t size = -1;
        bool passed = false;
        // The layout is packed; its track table's int fields are read through references, so
        // the copy sits where the shared mapping would (page-aligned there).
        alignas(8) SharedBlockLayout facts;
    };
    std::vector<File> files(paths.size());
    size_t nextStart = 0, nextRow = 0;
    const int engine = Settings().DecodeEngine;

    auto stopAll = [this] {
        for (const auto& slot : slots_)
            if (slot->file >= 0)
                StoreShared(slot->link.Block()->abortRequest, 1);
    };
    auto start = [&](TestSlot& slot, size_t k) {
        File& f = files[k];
        if (!CheckBeforeTest(paths[k], f.size)) {
            f.state = State::Refused;
            return;
        }
        if (FileExists(slot.output))
            std::remove(slot.output.c_str());
        slot.link.PrepareTestRun(host_.ownerWindow());
        std::string args = probe::TestConversionArgs(paths[k], slot.output);
        const std::string sfm = SfmArgument();
        if (args.compare(0, sfm.size(), sfm) == 0)
            args = SfmArgumentFor(slot.link.MappingName()) + args.substr(sfm.size());
        if (!slot.run->RunTool(ProgramFolder() + "venc", args)) {
            f.state = State::Tested;  // not passed: refused below as a file not read
            return;
        }
        f.state = State::Testing;
        slot.file = static_cast<int>(k);
    };

    while (nextRow < files.size()) {
        if (!addingStopped_ && view.StopAddingRequested()) {
            addingStopped_ = true;
            stopAll();
        }
        for (const auto& slot : slots_) {
            while (slot->file < 0 && !addingStopped_ && nextStart < files.size())
                start(*slot, nextStart++);
        }
        if (addingStopped_)
            for (size_t k = nextStart; k < files.size(); ++k)
                files[k].state = State::Left;

        // One wait slice on the first running test; the others are looked at after it.
        bool waited = false;
        for (const auto& slot : slots_) {
            if (slot->file < 0)
                continue;
            if (!waited) {
                slot->run->WaitQuietly(sliceMs_);
                waited = true;
            }
            if (!slot->run->WaitQuietly(0))
                continue;
            slot->run->WaitForTool(0);
            File& f = files[static_cast<size_t>(slot->file)];
            const SharedBlockLayout& block = *slot->link.Block();
            f.passed =
                LoadShared(block.status) == kStatusSuccess && LoadShared(block.abortRequest) != 1;
            if (f.passed)
                memcpy(static_cast<void*>(&f.facts), &block, sizeof f.facts);
            else
                RemoveEncoderLeftovers(slot->output, slot->run->LastPid());
            if (FileExists(slot->output))
                std::remove(slot->output.c_str());
            f.state = addingStopped_ && !f.passed ? State::Left : State::Tested;
            slot->file = -1;
        }
        view.PumpMessages();

        // The rows in the files' order: each file once its test and every earlier one's ended.
        while (nextRow < files.size()) {
            File& f = files[nextRow];
            if (f.state == State::Waiting || f.state == State::Testing)
                break;
            const std::string& path = paths[nextRow++];
            if (f.state == State::Left) {
                ++result.notAdded;
                continue;
            }
            if (f.state == State::Refused)
                continue;
            if (f.passed) {
                AddTested(path, f.facts, f.size, false);
                ++result.added;
                continue;
            }
            // Not read by the built-in decoders: Auto tries the decode script (one file for
            // all, so here, one at a time), as when the files are added one after another.
            bool viaScript = false;
            if (engine == 0 && !addingStopped_)
                viaScript = TestDirectShowDecoder(path);
            if (viaScript) {
                AddTested(path, *host_.link.Block(), f.size, true);
                ++result.added;
            } else if (addingStopped_) {
                ++result.notAdded;
            } else {
                RefuseUntested(path, engine);
            }
        }
    }
    slots_.clear();
}
