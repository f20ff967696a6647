#pragma once
// A program folder of a test's own: the build's command-line program copied into it (the
// program finds its folder through its own executable and keeps its settings there), the rest
// of what it needs linked from the build's program folder.
#include <string>
#include <vector>

// Makes folder (it must not exist yet) with the copied program and links to the named files of
// the build's program folder. "" when made; otherwise the step that failed.
std::string MakeProgramFolder(const std::string& folder, const std::vector<std::string>& linked);
