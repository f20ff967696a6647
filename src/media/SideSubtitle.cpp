/*
 * Finds the subtitle that belongs to a video by listing the video's folder and comparing names; no
 * subtitle is opened or read. Entries that share the video's stem and have a known extension
 * become candidates, a sort ranks them, and the first one is returned with its language. The
 * language comes from the last dotted part before the extension, and the same conversion serves
 * callers that already have a subtitle path. Failure is silent: an unreadable folder or no match
 * gives an empty result.
 */
#include "media/SideSubtitle.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "media/LanguageNames.h"

namespace {

const char* const kSubtitleExtensions[] = {"srt", "ass", "ssa", "vtt"};

// ISO 639-1 codes with their ISO 639-2 (bibliographic) code, the form the containers use.
const struct {
    const char* two;
    const char* three;
} kTwoLetter[] = {
    {"ar", "ara"}, {"bg", "bul"}, {"ca", "cat"}, {"cs", "cze"}, {"da", "dan"}, {"de", "ger"},
    {"el", "gre"}, {"en", "eng"}, {"es", "spa"}, {"et", "est"}, {"eu", "baq"}, {"fa", "per"},
    {"fi", "fin"}, {"fr", "fre"}, {"ga", "gle"}, {"gl", "glg"}, {"he", "heb"}, {"hi", "hin"},
    {"hr", "hrv"}, {"hu", "hun"}, {"id", "ind"}, {"is", "ice"}, {"it", "ita"}, {"ja", "jpn"},
    {"ka", "geo"}, {"kk", "kaz"}, {"ko", "kor"}, {"lt", "lit"}, {"lv", "lav"}, {"mk", "mac"},
    {"ms", "may"}, {"nb", "nob"}, {"nl", "dut"}, {"nn", "nno"}, {"no", "nor"}, {"pl", "pol"},
    {"pt", "por"}, {"ro", "rum"}, {"ru", "rus"}, {"sk", "slo"}, {"sl", "slv"}, {"sq", "alb"},
    {"sr", "srp"}, {"sv", "swe"}, {"ta", "tam"}, {"th", "tha"}, {"tr", "tur"}, {"uk", "ukr"},
    {"ur", "urd"}, {"vi", "vie"}, {"zh", "chi"},
};

// The cast to unsigned char matters because tolower is undefined for negative values, which bytes
// of non-ASCII names can be.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool IsSubtitleExtension(const std::string& ext) {
    for (const char* e : kSubtitleExtensions)
        if (strcasecmp(ext.c_str(), e) == 0)
            return true;
    return false;
}

}  // namespace

// The length in bytes picks the one lookup tried, so an unknown two-letter part such as "zz" gives
// "" without being compared with the language names.
std::string LanguageFromNamePart(const std::string& part) {
    const std::string p = Lower(part);
    if (p.size() == 2) {
        for (const auto& t : kTwoLetter)
            if (p == t.two)
                return t.three;
        return "";
    }
    if (p.size() == 3)
        return LanguageName(p) != "Undetermined" && p != "und" ? p : "";
    if (p.size() > 3) {
        for (size_t i = 0; i < kLanguageNameCount; ++i)
            if (Lower(LanguageNames[i].name) == p)
                return LanguageNames[i].code;
    }
    return "";
}

std::string LanguageOfSubtitleName(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t extDot = name.rfind('.');
    // A dot at position 0 marks a hidden file, not an extension; returning here also keeps extDot
    // - 1 below from wrapping round.
    if (extDot == std::string::npos || extDot == 0)
        return "";
    // For "film.ru.srt" extDot is 7 and partDot is 4, so the part is the 2 bytes from position 5:
    // "ru".
    const size_t partDot = name.rfind('.', extDot - 1);
    if (partDot == std::string::npos)
        return "";
    return LanguageFromNamePart(name.substr(partDot + 1, extDot - partDot - 1));
}

SideSubtitle FindSideSubtitle(const std::string& videoPath, const std::string& preferredLanguage) {
    SideSubtitle found;
    const size_t slash = videoPath.rfind('/');
    // A video directly under the root leaves folder empty; opendir then gets "/", and the "/"
    // added to the result still makes a correct absolute path.
    const std::string folder = slash == std::string::npos ? "." : videoPath.substr(0, slash);
    const std::string name = slash == std::string::npos ? videoPath : videoPath.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return found;
    const std::string stem = name.substr(0, dot);

    DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir)
        return found;
    struct Candidate {
        std::string file, language;
        bool plain;
    };
    std::vector<Candidate> candidates;
    while (dirent* e = readdir(dir)) {
        // The length test comes first so that indexing at stem.size() stays inside the name and at
        // least one byte follows the dot.
        const std::string file = e->d_name;
        // "<stem>.<ext>" or "<stem>.<part>.<ext>"; the stem as it is written.
        if (file.size() <= stem.size() + 1 || file.compare(0, stem.size(), stem) != 0 ||
            file[stem.size()] != '.')
            continue;
        const std::string rest = file.substr(stem.size() + 1);
        const size_t extDot = rest.rfind('.');
        const std::string ext = extDot == std::string::npos ? rest : rest.substr(extDot + 1);
        if (!IsSubtitleExtension(ext))
            continue;
        if (extDot == std::string::npos) {
            candidates.push_back({file, "", true});
        } else {
            // Only the last part before the extension is read as a language ("film.ru.srt",
            // also "film.forced.ru.srt"); the file is attached even when it names none.
            const std::string parts = rest.substr(0, extDot);
            const size_t partDot = parts.rfind('.');
            const std::string part =
                partDot == std::string::npos ? parts : parts.substr(partDot + 1);
            candidates.push_back({file, LanguageFromNamePart(part), false});
        }
    }
    closedir(dir);
    if (candidates.empty())
        return found;
    // Each key decides only when the two differ, so "film.srt" beats "film.rus.srt" even when
    // "rus" is preferred. The final name comparison makes the choice independent of readdir's
    // order.
    std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
        if (a.plain != b.plain)
            return a.plain;
        // Without the empty check, an empty preference would equal the empty language of files
        // such as "film.forced.srt" and move them ahead.
        const bool ap = !preferredLanguage.empty() && a.language == preferredLanguage;
        const bool bp = !preferredLanguage.empty() && b.language == preferredLanguage;
        if (ap != bp)
            return ap;
        return a.file < b.file;
    });
    found.path = folder + "/" + candidates.front().file;
    found.language = candidates.front().language;
    return found;
}
