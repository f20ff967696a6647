#pragma once
// Adding files: a short test conversion by the encoder tells the program what each file is;
// the facts it leaves in the shared block become a row of the list.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/ConverterView.h"
#include "engine/EncoderLink.h"
#include "engine/SourceItem.h"
#include "engine/ToolRun.h"

class CProber {
public:
    // What the prober uses and does not own.
    struct Host {
        IConverterView& view;
        CEncoderLink& link;
        CSourceItemList& items;
        IToolRunner& tools;
        // The id written into the block for the test run (the engine's, known once it opened).
        std::function<int32_t()> ownerWindow;
        // Asks the running tool to stop (the user stopped the adding).
        std::function<void()> requestStop;
        // Writes the decode script for a source (decode_script::Path()); false when it cannot.
        std::function<bool(const std::string&)> writeDecoderScript;
    };
    explicit CProber(Host host);

    bool LoadVideo(const std::string& path);
    bool TestBuiltInDecoder(const std::string& path);
    bool TestDirectShowDecoder(const std::string& path);
    // What one AddFiles did with its files: added, refused (with a message), or left out
    // because a stop came before their test run ended (neither added nor refused).
    struct AddResult {
        int added = 0;
        int refused = 0;
        int notAdded = 0;
    };
    // Adds files in the given order (scan panel shown). Ends early, adding nothing more, once
    // the view reports StopAddingRequested; the test run in progress then is stopped too.
    AddResult AddFiles(const std::vector<std::string>& paths);

    // Destroys the test slots (defined where they are complete).
    ~CProber();

private:
    struct TestSlot;
    bool RunTestConversion(const std::string& input);
    // The steps of adding one file: the checks that need no tool (false: refused with its
    // message), the refusal after a failed test run, and the row made from the run's facts.
    bool CheckBeforeTest(const std::string& path, int64_t& size);
    void RefuseUntested(const std::string& path, int engine);
    void AddTested(const std::string& path, const SharedBlockLayout& facts, int64_t size,
                   bool viaScript);
    // Test runs side by side (engine/ParallelProbe.cpp): how many at once for this many files
    // (the batch's rule: the setting, the processors and their share), the slots made (fewer
    // than two: none), and the adding with them: the rows come in the files' order, each once
    // its own and every earlier file's test ended.
    int TestsAtOnce(size_t files) const;
    int PrepareSlots(int count);
    void AddSideBySide(const std::vector<std::string>& paths, AddResult& result);
    // Its steps: the running tests asked to stop; a file's test started in a slot; the ended
    // tests' facts kept (one wait slice); the files whose tests ended added in their order.
    struct TestedFile;
    void StopAllTests();
    void StartTest(TestSlot& slot, const std::string& path, size_t place, TestedFile& file);
    void EndFinishedTests(std::vector<TestedFile>& files);
    void AddTestedInOrder(const std::vector<std::string>& paths, std::vector<TestedFile>& files,
                          size_t& nextRow, int engine, AddResult& result);

    Host host_;
    std::vector<std::unique_ptr<TestSlot>> slots_;
    int sliceMs_ = 50;
    bool addingStopped_ = false;  // a stop arrived during AddFiles
    int refused_ = 0;             // files refused with a message during AddFiles
};
