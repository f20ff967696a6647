#pragma once
// How -font, -subpos, -subwidth and -subfont-text-scale become libass settings.
#include <string>

#include "VencOptions.h"

namespace venc {

struct SubtitleStyle {
    std::string fontsDir;    // folder of the -font file, for libass to load it from
    std::string forceStyle;  // "FontName=...,Fontsize=...,MarginV=..." for the subtitles filter
};

// The family name stored in a font file ("" when the file is not a font).
std::string FontFamilyOfFile(const std::string& path);

// Style overrides in the script resolution libass gives converted text subtitles
// (384 x 288): -subpos 100 keeps the usual bottom margin, smaller values raise the text by
// that share of the picture height; -subwidth narrows the text area symmetrically;
// -subfont-text-scale N gives a font of N per cent of the picture diagonal.
SubtitleStyle MakeSubtitleStyle(const VencOptions& options);

}  // namespace venc
