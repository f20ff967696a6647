// The decode script: its text and where it is written.
#include "media/DecodeScript.h"

#include "app/Utilities.h"
#include "platform/Folders.h"

namespace {
// Any fixed five characters; the encoder recognises the script by its ".aok" extension.
constexpr const char kScriptTag[] = "vconv";
}  // namespace

namespace decode_script {

std::string Text(const std::string& sourcePath) {
    return "DirectShowSource(\"" + DoubleBackslashes(sourcePath) + "\"" + ",fps=30.0" +
           ",convertfps=true" + ")" + "\n" + "Subtitle(\" \",size=12,x=-1,y=-1)";
}

std::string Path() {
    return SystemFolder() + "/temp_0000_" + kScriptTag + ".aok";
}

bool Write(const std::string& sourcePath) {
    // The script has exactly two lines; a line break inside the name would add a third and
    // hand the encoder a different name, so such a name cannot go through the script.
    if (sourcePath.find_first_of("\r\n") != std::string::npos)
        return false;
    if (SystemFolder().empty())
        return false;
    return platform::WriteFileNoFollow(Path(), Text(sourcePath));
}

}  // namespace decode_script
