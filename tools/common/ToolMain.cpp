#include "common/ToolMain.h"

#include <cstdio>

void ToolError(const char* tool, const std::string& text) {
    fprintf(stderr, "%s: %s\n", tool, text.c_str());
}

int EndToolRun(CToolLink& link, int32_t status) {
    link.SetStatus(status);
    return CToolLink::ExitCodeFor(status);
}

int RunDiscToolMain(int argc, char** argv, const DiscToolMain& tool) {
    CToolLink::InstallStopSignals();
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string blockName;
    std::string error;
    if (!tool.parse(args, blockName, error)) {
        ToolError(tool.name, error);
        return 1;
    }
    CToolLink link;
    if (!blockName.empty() && !link.Open(blockName)) {
        ToolError(tool.name, "the shared block \"" + blockName + "\" does not exist");
        return 1;
    }
    // Linked or standalone, a tool whose starter died would work on for nobody: its parent's
    // end is a stop request, which also ends the child it runs.
    CToolLink::DieWithParent();
    // The block still holds the last conversion's success: a crash of this tool must not
    // read as a finished image.
    link.SetStatus(kStatusFailure);
    return EndToolRun(link, tool.run(link));
}
