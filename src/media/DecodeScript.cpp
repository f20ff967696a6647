// The two-line decode script that makes the encoder read a source through the platform's
// media framework instead of its own demuxers.
#include "app/Utilities.h"
#include "engine/ConverterEngine.h"
#include "platform/Folders.h"

namespace {
// Any fixed five characters; the encoder recognises the script by its ".aok" extension.
constexpr const char kScriptTag[] = "vconv";
}  // namespace

std::string CConverterEngine::DecoderScriptText(const std::string& sourcePath) {
    return "DirectShowSource(\"" + DoubleBackslashes(sourcePath) + "\"" + ",fps=30.0" +
           ",convertfps=true" + ")" + "\n" + "Subtitle(\" \",size=12,x=-1,y=-1)";
}

int CConverterEngine::WriteDecoderScript(const std::string& sourcePath) {
    scriptPath_ = SystemFolder() + "/temp_0000_" + kScriptTag + ".aok";
    // The script has exactly two lines; a line break inside the name would add a third and
    // hand the encoder a different name, so such a name cannot go through the script.
    if (sourcePath.find_first_of("\r\n") != std::string::npos)
        return 0;
    if (SystemFolder().empty())
        return 0;
    return platform::WriteFileNoFollow(scriptPath_, DecoderScriptText(sourcePath)) ? 1 : 0;
}
