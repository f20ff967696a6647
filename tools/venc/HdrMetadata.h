#pragma once
// The mastering display and content light level of an HDR picture (SMPTE ST 2086 and the
// CTA-861.3 light levels): what a display needs to map the picture onto its own range. They
// come from the source's stream, else from its first picture (H.265 carries them in SEI
// messages), and go on with the picture when HDR is kept: into the encoder's own parameters
// (x265, SVT-AV1) and onto the output stream for the container (Matroska, MP4).
#include <functional>
#include <string>

#include "Libav.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
}

namespace venc {

struct HdrMetadata {
    bool hasMastering = false;
    AVMasteringDisplayMetadata mastering{};  // primaries R, G, B; white point; luminance
    bool hasLightLevel = false;
    AVContentLightMetadata lightLevel{};  // MaxCLL, MaxFALL (cd/m2)
    bool Any() const { return hasMastering || hasLightLevel; }
};

// The stream's side data, else the first decoded picture's (up to 8 MiB of its packets);
// nothing when neither says. `index` is the video stream's in the file at `path`.
HdrMetadata ReadHdrMetadata(const AVStream* st, const std::string& path, int index, int threads,
                            const std::function<bool()>& stop);

// x265's parameters for it: "master-display=G(x,y)B(x,y)R(x,y)WP(x,y)L(max,min)" in units of
// 0.00002 and 0.0001 cd/m2, "max-cll=MaxCLL,MaxFALL"; joined with ':', "" when nothing.
std::string X265HdrParams(const HdrMetadata& m);

// SVT-AV1's: "mastering-display=G(x,y)B(x,y)R(x,y)WP(x,y)L(max,min)" in plain numbers and
// "content-light=MaxCLL,MaxFALL"; joined with ':', "" when nothing.
std::string SvtAv1HdrParams(const HdrMetadata& m);

// Puts it on an output stream as side data, which the Matroska and MP4 writers store.
bool AttachHdrMetadata(AVStream* st, const HdrMetadata& m);

}  // namespace venc
