#pragma once
// What a batch knows while it runs and keeps after its end: the engine's batch writes it, the
// window's progress captions, the command line's reports and the tests read it
// (CConverterEngine::Batch()).
#include <cstdint>
#include <string>

struct BatchState {
    int tickedCount = 0;
    int currentRow = 0;
    std::string workFolder;
    uint32_t joinTotal = 0;
    std::string firstSourcePath;
    int firstSourceWidth = 0;
    int firstSourceHeight = 0;
    // A DVD image's one aspect for every title ("4/3" or "16/9", the one most of its titles
    // have) when the user chose none; empty otherwise.
    std::string discAspect;
    bool joinStage = false;
    uint32_t batchStartTime = 0;
    uint32_t lastProgressTime = 0;
    // The running row's tool has had a report shown: its first one always is, so that a row
    // that ends within 200 ms of the one before still shows that it ran.
    bool rowReported = false;
    int vobTotalMB = 0;
    // Output file of the last conversion command built, or of the last join; after a row or
    // a join that succeeded, the name the file finally has in the output folder.
    std::string lastOutputPath;
    // Where a batch that failed left the files it converted (the message names it too);
    // empty when nothing was kept.
    std::string keptFolder;
    // The join or disc image was made, but with problems (one of its titles or the step's own
    // output fell short): the reason, empty when it was made whole.
    std::string stepProblem;
    std::string stepProblemCode;
};
