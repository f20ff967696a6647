#pragma once
// How large a conversion's file will be: the "about N MB" of the window's progress line and
// the command line's "~N MB" (and its JSON `predicted_bytes`). One calculation for both, from
// what the profile asks of the encoder and a table of what the encoders were measured to
// spend (docs/size-estimate.md names the clips and the method):
//
//   - a bit-rate encode spends its step's rate (at most the device's ceiling) times the
//     encoder's measured factor, but never less than the encoder's least bits per pixel at its
//     coarsest quantiser, which a rate too low for the picture runs into;
//   - a constant-rate form (the VCD) spends its fixed rate;
//   - a constant-quality encode (crf, a fixed quantiser) spends the measured bits per pixel of
//     its codec at that step and size class, at most its ceiling;
//   - the sound spends its rate; a stream copy tells no size.
// Under a size target (the batch's limit, "Fit to size", a disc title's share) the encoder
// lowers its rate to meet it: the estimate is the smaller of the target and the above.
#include <cstdint>
#include <string>

struct CProfile;
struct CProfileChoice;

namespace size_estimate {

enum class Codec { None, Mpeg1, Mpeg2, Mpeg4, H263, MsMpeg4, Wmv, Flv, H264, H265, Vp8, Vp9, Av1 };

// How the encoder is told what to spend on the picture.
enum class Control {
    None,          // no picture (audio only) or nothing the table knows
    Copy,          // the streams are copied: the source's own size
    BitRate,       // an average rate
    ConstantRate,  // a fixed rate whatever the picture (the VCD form)
    Quality,       // a constant quality (crf) or a fixed quantiser
};

// What one profile and its choice ask of the encoder, read from the profile's command.
struct Encode {
    Codec codec = Codec::None;
    Control control = Control::None;
    int videoKbit = 0;  // BitRate, ConstantRate: the rate; Quality: the ceiling, 0 none
    int quality = 0;    // Quality: the step's crf or quantiser
    int audioKbit = 0;  // the sound's rate, 0 no sound
    bool audioOnly = false;
    int deviceKbit = 0;  // the device's highest video rate, 0 none
};
Encode EncodeOf(const CProfile& profile, const CProfileChoice& choice);

// The picture the encoder makes: its size and frame rate.
struct Picture {
    int width = 0;
    int height = 0;
    double fps = 0;
};
// From the source's picture, the chosen size and frame rate, and the device's limits.
Picture OutputPicture(const CProfile& profile, const CProfileChoice& choice, const Picture& source);

// The table's size classes by pixels per frame: up to 320x240-ish, standard definition, 720p,
// and larger.
enum SizeClass { kSmall = 0, kStandard = 1, kHigh = 2, kFull = 3 };
SizeClass SizeClassOf(int width, int height);

// The table's rows. Bits per pixel and frame of a constant-quality step (between two measured
// steps, in between in the logarithm; outside them, the nearest); < 0 when the codec has no
// row.
double QualityBitsPerPixel(Codec codec, int quality, SizeClass size);
// The least bits per pixel a bit-rate encoder spends, whatever rate it is asked; 0 none.
double FloorBitsPerPixel(Codec codec, SizeClass size);
// The measured result over the asked rate of a bit-rate encode above its floor.
double RateFactor(Codec codec);

// The bytes of `seconds` of output; -1 when nothing tells.
int64_t Predict(const Encode& encode, const Picture& picture, double seconds);

// The size a file is encoded to, 0 none: the profile's "Fit to size" choice or the batch's
// limit, the smaller one (a disc's titles keep the disc's rates and the pass-through copies);
// an image profile's title, its share of the disc it fills. The command builder passes it to
// the encoder as -targetsize.
long long SizeTarget(const CProfile& profile, const CProfileChoice& choice, long long batchLimit,
                     long long discTitleBytes);

// Everything together: the profile and choice, the source's picture, the span converted and
// the size target (SizeTarget, 0 none). -1 when nothing tells the size.
int64_t PredictedBytes(const CProfile& profile, const CProfileChoice& choice, const Picture& source,
                       double seconds, long long targetBytes);

}  // namespace size_estimate
