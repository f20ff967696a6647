#pragma once
// The fixed numbers of each MPEG program-stream form (-of mpeg -mpegopts format=...): the
// codecs, rate control, GOP, sound and multiplexer settings that a disc player requires. One
// row per form; the options given on the command line override where venc lets them.
#include <cstdint>
#include <string>

namespace venc {

// Program-stream forms of -mpegopts format=; None is every other container.
enum class MpegForm { None, Mpeg1, Mpeg2, Vcd, Svcd, Dvd };

struct OutputPlan {
    MpegForm form = MpegForm::None;
    const char* formatName = "";  // the -mpegopts format= value that picks the row
    const char* muxer = "";       // the libavformat muxer that writes it
    const char* discName = "";    // for messages; empty when the form is no disc
    // encoders when -lavcopts names none
    const char* videoCodec = "";
    const char* audioCodec = "";
    // video rate control, kbit/s (0: the encoder's own choice)
    int videoKbit = 0, maxKbit = 0, minKbit = 0;
    int64_t bufferBits = 0;     // the decoder's video buffer (rc_buffer_size)
    bool constantRate = false;  // a given vbitrate is also the ceiling and the floor
    int gopBelow26Fps = 0;      // pictures per GOP at up to 25 fps, 0: the encoder's
    int gopAbove26Fps = 0;      // the same at the 30 fps family and faster
    int bFrames = -1;           // -1: the encoder's own
    bool scanOffset = false;    // SVCD players expect the scan offset user data
    // sound
    int sampleRate = 0;   // 0: the source's
    int audioKbit = 0;    // 0: venc's general default
    int channels = 0;     // exactly this many, 0: the source's
    int maxChannels = 0;  // at most this many, 0: no limit
    // multiplexer
    int packetSize = 0;     // bytes, 0: the muxer's default
    int64_t muxRate = 0;    // bit/s, 0: the muxer's estimate
    int preloadMicros = 0;  // 0: the muxer's default
};

// The row of a form; MpegForm::None gives the row of defaults (nothing fixed).
const OutputPlan& PlanFor(MpegForm form);

// The form that -mpegopts format= names, MpegForm::None for an unknown or empty name.
MpegForm MpegFormNamed(const std::string& name);

}  // namespace venc
