// Probing a source: the parts that need no running tool.
#include "media/Probe.h"

#include <cerrno>
#include <clocale>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "platform/CommandLine.h"

namespace {

// The test conversion only has to show that the encoder reads the source; the facts come
// from the source itself. A fixed small picture keeps it within what MPEG-1 can hold (at
// most 4095 pixels a side) for sources of any size, and keeps it quick for large ones.
constexpr int kTestWidth = 320;
constexpr int kTestHeight = 240;

// The encoder reads numbers in the C form ("23.976025") whatever locale the window runs
// under; a comma there would change the value.
std::string FrameRateText(double rate) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    char text[64];
    snprintf(text, sizeof(text), " -ofps %f", rate);
    if (c)
        uselocale(previous);
    return text;
}

}  // namespace

namespace probe {

SourceAccess CheckSourceAccess(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return errno == EACCES ? SourceAccess::Unreadable : SourceAccess::Missing;
    // Non-blocking, so that a pipe with no writer cannot hold the window.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return SourceAccess::Unreadable;
    close(fd);
    return SourceAccess::Readable;
}

std::string TestConversionArgs(const std::string& input, const std::string& output) {
    std::string args = SfmArgument() + " -endpos 3 " + platform::QuoteArgument(input) +
                       " -oac mp3lame -ovc lavc -of mpeg";
    args += " -lameopts abr:br=192:mode=0";
    args += " -lavcopts vcodec=mpeg1video:keyint=12";
    args += " -mpegopts format=mpeg1";
    args += " -vf scale=" + std::to_string(kTestWidth) + ":" + std::to_string(kTestHeight);
    args += FrameRateText(static_cast<double>(24000.0f / 1001.0f));
    args += " -o " + platform::QuoteArgument(output);
    return args;
}

std::string TestOutputPath() {
    // Named after the process: two copies of the program probing at the same moment must not
    // take (or delete) each other's test output.
    return TempFolder() + "test_" + std::to_string(static_cast<long>(getpid())) + ".mpg";
}

int EstimateVideoBitrate(int64_t fileSize, uint32_t duration, int audioBitrate) {
    if (duration == 0 || fileSize <= 0)
        return 0;
    double total = static_cast<double>(fileSize) * 8.0 / 1024.0 / duration;
    int estimate = static_cast<int>(total - audioBitrate);
    return estimate < 10 ? 0 : estimate;
}

std::vector<std::string> FolderEntriesToAdd(const std::string& folder, const std::string& filter) {
    std::vector<std::string> accepted;
    std::string base = folder;
    if (base.empty() || base.back() != '/')
        base += '/';
    DIR* dir = opendir(base.c_str());
    if (!dir)
        return accepted;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string full = base + name;
        size_t dot = full.rfind('.');
        std::string ext = dot == std::string::npos ? full : full.substr(dot + 1);
        if (filter.find(ext) != std::string::npos)
            accepted.push_back(full);
    }
    closedir(dir);
    return accepted;
}

}  // namespace probe
