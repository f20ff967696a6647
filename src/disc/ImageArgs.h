#pragma once
// What the disc image tools are given: the numbered titles in the work folder, their total
// size, and the DVD title set's arguments.
#include <string>

#include "app/AppSettings.h"
#include "profiles/Profile.h"

namespace disc_image {

// "<workFolder>%03d.<ext>": the n-th converted title of an image batch.
std::string WorkFile(const std::string& workFolder, int n, const char* ext);
// Whole MiB of the numbered .vob titles (the list ends at the first missing number).
int TotalVobMegabytes(const std::string& workFolder);
// The title set's arguments of dvdimage for the image folder and the work folder's titles,
// by the profile, its choice and the chapter setting (0: no chapters).
std::string DvdAuthorArgs(const std::string& imageFolder, const std::string& workFolder,
                          const CProfile& profile, const CProfileChoice& choice, int dvdChapter);

}  // namespace disc_image
