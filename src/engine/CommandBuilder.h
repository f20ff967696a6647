#pragma once
// The encoder's argument string for one source as a function of what it is given: the source
// item, the profile and its choice, the row's job record (engine/JobRecord.h), and the batch's
// first source (whose size and extension a join's parts take). Choosing the output name and writing
// the decode script stay with the engine, which calls these.
#include <string>

#include "app/AppSettings.h"
#include "engine/JobRecord.h"
#include "engine/SourceItem.h"
#include "profiles/Profile.h"

// The batch's first source: a join's parts all take its picture size and extension.
struct FirstSource {
    std::string path;
    int width = 0;
    int height = 0;
    std::string discAspect;  // the batch's DVD image aspect (BatchState::discAspect)
};

namespace command_builder {

// Whether the source is read through the decode script: any DecodeEngine value but 0 and 1
// means the script for all, 0 the script for the sources the probe read through it.
bool UsesDecodeScript(const CSourceItem& item, const JobRecord& job);
// The output's extension: the profile's, or the source's (the first source's when joining)
// for a profile that keeps the format.
std::string OutputExtension(const CProfile* profile, const CSourceItem* item, bool joinMode,
                            const FirstSource& first);
// The size rule: the "__video_size__" text, and the subtitle position and width (100 unless
// a letter box moves or narrows the picture).
std::string SizeText(const CSourceItem& item, const CProfile& profile, const CProfileChoice& choice,
                     bool joinMode, const FirstSource& first, int& subtitlePosition,
                     int& subtitleWidth);
// The profile's template (by video codec for AVI, by TV system for a disc) with its
// placeholders filled from the choice, the job and the source; the size rule's subtitle
// position and width come out with it.
std::string FillTemplate(const CSourceItem& item, const CProfile& profile,
                         const CProfileChoice& choice, const JobRecord& job,
                         const FirstSource& first, int& subtitlePosition, int& subtitleWidth);
// The whole argument string for reading input (the source or its script) into output.
std::string ConvertArgs(const CSourceItem& item, const CProfile& profile,
                        const CProfileChoice& choice, const JobRecord& job,
                        const FirstSource& first, const std::string& input,
                        const std::string& output);

}  // namespace command_builder
