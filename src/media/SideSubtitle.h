#pragma once
// Subtitle files found beside a video: "film.srt", "film.ass", "film.ssa", "film.vtt" and
// "film.<language>.srt" (and so on) next to "film.mkv", with the language their name gives.
#include <string>

struct SideSubtitle {
    std::string path;      // "" when none was found
    std::string language;  // ISO 639-2 code ("rus"); "" when the name gives none
};

// The subtitle file beside videoPath with the same stem, extensions compared without regard
// to letter case. A file without a language part wins; among several with one, the one in
// preferredLanguage (ISO 639-2, may be ""), else the first in name order.
SideSubtitle FindSideSubtitle(const std::string& videoPath,
                              const std::string& preferredLanguage = "");

// The language a subtitle file's name gives ("film.ru.srt": "rus"); "" when it gives none.
std::string LanguageOfSubtitleName(const std::string& path);

// The ISO 639-2 code for a language part of a file name: two letters (ISO 639-1: "ru", "pt"),
// three (ISO 639-2, either form: "rus", "ger", "deu"), or an English name ("russian");
// "" for anything else ("forced", "sdh", "x1").
std::string LanguageFromNamePart(const std::string& part);
