// profiletool: the maintainer's command for the profile database.
//
//   profiletool scramble IN OUT     plain text -> dsp_data.dll (what the build does)
//   profiletool unscramble IN OUT   dsp_data.dll -> plain text
//   profiletool list FILE           index, section, short name, extension of each profile
//   profiletool table FILE          the profiles as a Markdown table
//
// list and table read a scrambled database unless --plain is given before FILE.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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
    std::printf("| # | Profile | Short name | Extension | Video codecs | Sizes | Audio codecs |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (int i = 0; i < table.Count(); ++i) {
        const CProfile& p = table.profiles[i];
        std::printf("| %d | %s | `%s` | %s | %s | %s | %s |\n", i, Cell(p.SectionName()).c_str(),
                    Cell(p.ShortName()).c_str(),
                    Cell(p.Extension().empty() ? "(source's own)" : p.Extension()).c_str(),
                    Cell(Items(p.video_codec)).c_str(), Cell(Items(p.video_size)).c_str(),
                    Cell(Items(p.audio_codec)).c_str());
    }
    return 0;
}
