// A program folder of a test's own, made from the build's.
#include "ProgramFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "TestFiles.h"

// File names are appended to folder as it stands, so it must end with a slash. The first failing
// step returns at once and leaves what was already made in place.
std::string MakeProgramFolder(const std::string& folder, const std::vector<std::string>& linked) {
    const std::string real = VC_TEST_PROGRAM_DIR;
    if (mkdir(folder.c_str(), 0755) != 0)
        return "mkdir " + folder + ": " + std::strerror(errno);
    const std::string program = folder + "videoconverter-cli";
    std::ofstream(program, std::ios::binary) << ReadWholeFile(real + "videoconverter-cli");
    // A file created through a stream has no execute permission, so the copy could not be started
    // without this.
    if (chmod(program.c_str(), 0755) != 0)
        return "chmod " + program + ": " + std::strerror(errno);
    for (const std::string& name : linked)
        if (symlink((real + name).c_str(), (folder + name).c_str()) != 0)
            return "symlink " + name + ": " + std::strerror(errno);
    return "";
}
