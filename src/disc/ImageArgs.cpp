// The disc image tools' inputs taken from the work folder and the profile.
#include "disc/ImageArgs.h"

#include <cctype>
#include <cstdio>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "platform/CommandLine.h"

namespace {

// Chapter points in seconds by the DVDChapter setting (index 0 is unused: no chapters).
const char* const kChapterLists[] = {
    "",
    ("0,600,1200,1800,2400,3000,3600,4200,4800,5400,6000,6600,7200,7800,8400,9000,9600,10200,"
     "10800"),
    "0,900,1800,2700,3600,4500,5400,6300,7200,8100,9000,9900,10800",
    "0,1200,2400,3600,4800,6000,7200,8400,9600,10800,12000,13200",
    "0,1800,3600,5400,7200,9000,10800,12600,14400",
};

}  // namespace

namespace disc_image {

std::string WorkFile(const std::string& workFolder, int n, const char* ext) {
    char name[32];
    snprintf(name, sizeof(name), "%03d.%s", n, ext);
    return workFolder + name;
}

int TotalVobMegabytes(const std::string& workFolder) {
    int64_t total = 0;
    for (int n = 1;; ++n) {
        const std::string file = WorkFile(workFolder, n, "vob");
        if (!FileExists(file))
            break;
        const int64_t size = FileSize64(file);
        if (size > 0)
            total += size;
    }
    return static_cast<int>(total >> 20);
}

std::string DvdAuthorArgs(const std::string& imageFolder, const std::string& workFolder,
                          const CProfile& profile, const CProfileChoice& choice, int dvdChapter) {
    std::string args = SfmArgument() + " -o " + platform::QuoteArgument(imageFolder);

    // The aspect entry is cut before its first "(" ("4:3(Normal)" gives "4:3"); an entry
    // without one gives nothing.
    std::string aspect = profile.video_aspect.At(choice.video_aspect);
    const size_t paren = aspect.find('(');
    aspect = paren == std::string::npos ? std::string() : aspect.substr(0, paren);

    // A disc profile's picture size follows its TV type (its size list holds the NTSC size,
    // then the PAL one, and the choice's video_size stays 0), so the size is taken at the TV
    // system's index: video_size would describe a PAL title as 720x480.
    const bool ntsc = choice.video_tvtype == 0;
    const int sizeIndex = profile.IsDisc() ? (ntsc ? 0 : 1) : choice.video_size;
    args += " -v ";
    args += ntsc ? "ntsc" : "pal";
    args += "+" + std::to_string(profile.video_width.At(sizeIndex)) + "x" +
            std::to_string(profile.video_height.At(sizeIndex)) + "+" + aspect;

    std::string audio = profile.audio_codec.At(choice.audio_codec);
    for (char& c : audio)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    args += " -a " + audio + "+en";

    const char* chapters = nullptr;
    if (dvdChapter != 0)
        chapters =
            (dvdChapter >= 1 && dvdChapter <= 4) ? kChapterLists[dvdChapter] : kChapterLists[1];
    for (int n = 1;; ++n) {
        const std::string file = WorkFile(workFolder, n, "vob");
        if (!FileExists(file))
            break;
        if (chapters)
            args += std::string(" -c ") + chapters;
        args += " -f " + platform::QuoteArgument(file);
    }
    return args;
}

}  // namespace disc_image
