#pragma once
// How every tool's main begins and ends: the stop signals before anything else, the block
// named after -sfm, and at the end the status in the block and the exit status that goes with it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/ToolLink.h"

// Prints "<tool>: <text>" on standard error, the one form of a tool's error line.
void ToolError(const char* tool, const std::string& text);

// The end of every run, however it went: status (a ToolStatus) into the block when linked.
// Returns the exit status that goes with it: 0 success, 1 failure, 2 stopped.
int EndToolRun(CToolLink& link, int32_t status);

// What a disc tool (vcdimage, dvdimage) hands to RunDiscToolMain.
struct DiscToolMain {
    const char* name;  // "vcdimage": the start of its error lines
    // Reads the arguments after the tool's name: false with error set. blockName gets the
    // name after -sfm, "" to run standalone.
    std::function<bool(const std::vector<std::string>& args, std::string& blockName,
                       std::string& error)>
        parse;
    // The work, once the block is open: kStatusSuccess, kStatusFailure or kStatusStopped.
    std::function<int32_t(CToolLink& link)> run;
};

// The whole main of a disc tool: the stop signals first, the arguments, the block (a name
// that names none ends the tool with exit status 1), the tool's end with its parent, the run
// marked failed until it says otherwise, the run and its end. Returns the exit status.
int RunDiscToolMain(int argc, char** argv, const DiscToolMain& tool);

// The same for a tool whose Options hold the block's name in sfm, read by parse and worked on
// by run.
template <class Options>
int RunDiscToolMain(int argc, char** argv, const char* name,
                    bool (*parse)(const std::vector<std::string>&, Options&, std::string&),
                    int32_t (*run)(const Options&, CToolLink&)) {
    Options o;
    return RunDiscToolMain(argc, argv,
                           DiscToolMain{name,
                                        [&](const std::vector<std::string>& args,
                                            std::string& blockName, std::string& error) {
                                            if (!parse(args, o, error))
                                                return false;
                                            blockName = o.sfm;
                                            return true;
                                        },
                                        [&](CToolLink& link) { return run(o, link); }});
}
