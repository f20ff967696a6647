// profiletool: the maintainer's command for the profile database.
//
//   profiletool scramble IN OUT     plain text -> dsp_data.dll (what the build does)
//   profiletool unscramble IN OUT   dsp_data.dll -> plain text
//   profiletool list FILE           index, section, short name, extension of each profile
//   profiletool table FILE          docs/profiles.md: the profiles as a Markdown page
//
// list and table read a scrambled database unless --plain is given before FILE.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "profiles/DeviceLimits.h"
#include "profiles/ProfileDatabase.h"

namespace {

int Usage() {
    std::fputs(
        "usage: profiletool scramble IN OUT\n"
        "       profiletool unscramble IN OUT\n"
        "       profiletool list [--plain] FILE\n"
        "       profiletool table [--plain] FILE\n",
        stderr);
    return 2;
}

std::string Join(const std::string& a, const std::string& b) {
    if (a.empty())
        return b;
    return b.empty() ? a : a + ", " + b;
}

template <int N>
std::string Items(const TextList<N>& list) {
    std::string out;
    for (int i = 0; i < list.Count(); ++i)
        out = Join(out, list.At(i));
    return out;
}

// A "|" inside a cell would end it early in the Markdown table.
std::string Cell(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '|')
            out += '\\';
        out += c;
    }
    return out;
}

bool LoadTable(const std::string& file, bool plain, CProfileTable& table,
               std::vector<std::string>& names) {
    if (plain) {
        ReadProfiles(file, table, names);
        return true;
    }
    char tmpl[] = "/tmp/profiletool-XXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0) {
        std::perror("profiletool: temporary file");
        return false;
    }
    ::close(fd);
    std::string error;
    bool ok = DescrambleFile(file, kProfileKey, tmpl, &error);
    if (ok)
        ReadProfiles(tmpl, table, names);
    else
        std::fprintf(stderr, "profiletool: %s", error.c_str());
    ::unlink(tmpl);
    return ok;
}

// The categories of the Show/Hide Output Formats tree, by short-name prefix.
const char* CategoryOf(const CProfile& p) {
    static const char* const categories[][2] = {
        {"generic-", "Generic"},
        {"disc-", "VCD SVCD DVD"},
        {"apple-", "Apple"},
        {"sony-", "Sony"},
        {"blackberry-", "BlackBerry"},
        {"archos-", "Archos"},
        {"creative-", "Creative"},
        {"iriver-", "iRiver"},
        {"nokia-", "Nokia"},
        {"motorola-", "Motorola"},
        {"sonyericsson-", "Sony Ericsson"},
        {"palm-", "Palm"},
        {"microsoft-", "MicroSoft"},
    };
    for (const auto& c : categories)
        if (p.Has(c[0]))
            return c[1];
    return p.IsOriginal() ? "(first entry)" : "(none)";
}

// The real sizes of a list: the "Original" and "Custom..." entries are named once in the notes.
std::string Sizes(const CProfile& p) {
    std::string out;
    for (int i = 0; i < p.video_size.Count(); ++i)
        if (p.video_width.At(i) > 1 && p.video_height.At(i) > 1)
            out = Join(out, p.video_size.At(i));
    return out;
}

std::string Notes(const CProfile& p) {
    std::string out;
    if (p.IsOriginal())
        out = "streams copied into the source's own container";
    if (p.flag_onlyaudio)
        out = Join(out, "audio only");
    if (p.flag_psp)
        out = Join(out, "PSP");
    if (p.IsDisc())
        out =
            Join(out, "TV types " + Items(p.video_tvtype) + " (size and rate follow the TV type)");
    if (p.IsDvdImage())
        out = Join(out, "DVD image (VIDEO_TS)");
    else if (p.IsSvcdImage())
        out = Join(out, "SVCD image (BIN/CUE)");
    else if (p.IsVcdImage())
        out = Join(out, "VCD image (BIN/CUE)");
    if (!p.IsDisc() && !p.IsOriginal() && !p.flag_onlyaudio && p.video_size.At(1) == "Custom...")
        out = Join(out, "also Original and Custom... sizes");
    return out;
}

void PrintTable(const CProfileTable& table) {
    std::printf(
        "# Shipped output profiles\n\n"
        "Generated from `data/profiles.ini` by `profiletool table --plain data/profiles.ini`\n"
        "(build target `profiles_doc` rewrites this file; the test `profiles_doc_current` fails\n"
        "when it differs from the database). Do not edit by hand.\n\n"
        "%d profiles, in the program's order (index 0 first), grouped by the categories of the\n"
        "Show/Hide Output Formats tree.\n\n",
        table.Count());
    std::printf(
        "| # | Category | Profile | Short name | Container | Video codecs | Audio codecs | Sizes | "
        "Notes |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (int i = 0; i < table.Count(); ++i) {
        const CProfile& p = table.profiles[i];
        std::printf("| %d | %s | %s | `%s` | %s | %s | %s | %s | %s |\n", i, CategoryOf(p),
                    Cell(p.SectionName()).c_str(), Cell(p.ShortName()).c_str(),
                    Cell(p.Extension().empty() ? "(source's own)" : p.Extension()).c_str(),
                    Cell(p.flag_onlyaudio ? "-" : Items(p.video_codec)).c_str(),
                    Cell(Items(p.audio_codec)).c_str(), Cell(Sizes(p)).c_str(),
                    Cell(Notes(p)).c_str());
    }
    // what each device plays (src/profiles/DeviceLimits.cpp), passed to venc as its limits
    std::printf(
        "\n## Device limits\n\n"
        "Each device profile's output stays inside what its device plays: the engine passes\n"
        "these figures to venc (`-maxframe`, `-maxfps`, `-maxkbit`, `-maxlevel`; `docs/venc.md`).\n"
        "The frame fits inside the largest frame keeping its display aspect, the level written\n"
        "is one the stream meets and at most the device's, the bit rate stays under the "
        "ceiling.\n"
        "Levels are modelled for H.264, H.265 (main tier: luma samples per picture and per "
        "second) and\n"
        "MPEG-4 Part 2 Simple / Advanced Simple. The two phone and tablet rows take the "
        "platform's\n"
        "published 1080p decoding floor at the template's own level (1080p at 60 frames), so a "
        "4K\n"
        "source shrinks to 1920 wide; the 2160p profiles (TV, console, phones in HEVC) have no "
        "row:\n"
        "their template's level 5.1 holds a 4096×2160 picture at their rates.\n\n"
        "| Short name | Largest frame | Frame rate | Codec profile | Level | Video kbit/s | "
        "Maker's document |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const DeviceLimits& d : AllDeviceLimits())
        std::printf("| `%s` | %dx%d | %d | %s | %s | %d | %s |\n", d.shortName, d.maxWidth,
                    d.maxHeight, d.maxFps, d.codecProfile, *d.level ? d.level : "-", d.maxKbit,
                    d.source);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    const std::string cmd = argv[1];
    if (cmd == "scramble" || cmd == "unscramble") {
        if (argc != 4)
            return Usage();
        std::string error;
        if (!DescrambleFile(argv[2], kProfileKey, argv[3], &error)) {
            std::fprintf(stderr, "profiletool: %s", error.c_str());
            return 1;
        }
        return 0;
    }
    if (cmd != "list" && cmd != "table")
        return Usage();
    bool plain = false;
    int arg = 2;
    if (std::string(argv[arg]) == "--plain") {
        plain = true;
        ++arg;
    }
    if (arg + 1 != argc)
        return Usage();

    CProfileTable table;
    std::vector<std::string> names;
    if (!LoadTable(argv[arg], plain, table, names))
        return 1;

    if (cmd == "list") {
        for (int i = 0; i < table.Count(); ++i) {
            const CProfile& p = table.profiles[i];
            std::printf("%d\t%s\t%s\t%s\n", i, p.SectionName().c_str(), p.ShortName().c_str(),
                        p.Extension().c_str());
        }
        return 0;
    }
    PrintTable(table);
    return 0;
}
