// The colour of the video plan: the source's colour as taken, and what the output is
// written and tagged as (kept, converted, tone-mapped, or HDR kept).
#include "EncodePlan.h"
#include "EncodePlanSteps.h"

#include "SourceFixups.h"

namespace venc {
namespace {

// --- colour ---------------------------------------------------------------------------------

bool IsFullRangeFormat(AVPixelFormat f) {
    return f == AV_PIX_FMT_YUVJ420P || f == AV_PIX_FMT_YUVJ422P || f == AV_PIX_FMT_YUVJ444P ||
           f == AV_PIX_FMT_YUVJ440P || f == AV_PIX_FMT_YUVJ411P;
}

// The source's colour as taken: what it states, else what pictures of its size are made as
// (standard definition BT.601, its 625-line or 525-line kind by height; else BT.709).
void SourceColour(const VideoParams& source, ColourPlan& c) {
    const VideoParams up = Upright(source);
    const bool sd = up.height < 720 && up.width < 1280;
    const bool lines625 = up.height == 576 || up.height == 288;
    c.sourcePrimaries = source.primaries;
    if (c.sourcePrimaries == AVCOL_PRI_UNSPECIFIED || c.sourcePrimaries == AVCOL_PRI_RESERVED ||
        c.sourcePrimaries == AVCOL_PRI_RESERVED0)
        c.sourcePrimaries = !sd        ? AVCOL_PRI_BT709
                            : lines625 ? AVCOL_PRI_BT470BG
                                       : AVCOL_PRI_SMPTE170M;
    c.sourceTransfer = source.transfer;
    if (c.sourceTransfer == AVCOL_TRC_UNSPECIFIED || c.sourceTransfer == AVCOL_TRC_RESERVED ||
        c.sourceTransfer == AVCOL_TRC_RESERVED0)
        c.sourceTransfer = sd ? AVCOL_TRC_SMPTE170M : AVCOL_TRC_BT709;
    c.sourceMatrix = source.matrix;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(source.format);
    if (d && (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)))
        c.sourceMatrix = AVCOL_SPC_RGB;  // RGB pictures get the output's matrix from zscale
    else if (c.sourceMatrix == AVCOL_SPC_UNSPECIFIED || c.sourceMatrix == AVCOL_SPC_RESERVED ||
             c.sourceMatrix == AVCOL_SPC_RGB)
        c.sourceMatrix = !sd ? AVCOL_SPC_BT709 : lines625 ? AVCOL_SPC_BT470BG : AVCOL_SPC_SMPTE170M;
    if (IsHdrTransfer(c.sourceTransfer) && source.primaries == AVCOL_PRI_UNSPECIFIED)
        c.sourcePrimaries = AVCOL_PRI_BT2020;  // HDR pictures are made in BT.2020
    if (IsHdrTransfer(c.sourceTransfer) && source.matrix == AVCOL_SPC_UNSPECIFIED)
        c.sourceMatrix = AVCOL_SPC_BT2020_NCL;
    c.sourceRange = source.range;
    if (c.sourceMatrix == AVCOL_SPC_RGB ||
        (c.sourceRange != AVCOL_RANGE_MPEG && c.sourceRange != AVCOL_RANGE_JPEG))
        c.sourceRange = c.sourceMatrix == AVCOL_SPC_RGB || IsFullRangeFormat(source.format)
                            ? AVCOL_RANGE_JPEG
                            : AVCOL_RANGE_MPEG;
}

// The BT.601 matrices of 625 and 525 lines are one matrix under two names.
bool SameMatrix(AVColorSpace a, AVColorSpace b) {
    auto is601 = [](AVColorSpace m) { return m == AVCOL_SPC_BT470BG || m == AVCOL_SPC_SMPTE170M; };
    return a == b || (is601(a) && is601(b));
}

bool WideGamut(AVColorPrimaries p) {
    return p == AVCOL_PRI_BT2020;
}

// Whether the encoder writes high dynamic range: 10-bit H.265 (a Main or Main 10 stream) and
// AV1, given a 10-bit 4:2:0 pixel format.
bool TakesHdr(const VideoPlan& v) {
    const std::string name = v.encoder->name;
    if (!v.x265 && name != "libsvtav1" && name != "libaom-av1")
        return false;
    if (v.x265 && !v.profile.empty() && v.profile != "main" && v.profile != "main10")
        return false;
    for (const AVPixelFormat* f = v.encoder->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f)
        if (*f == AV_PIX_FMT_YUV420P10)
            return true;
    return false;
}

}  // namespace

// HDR stays HDR where the encoder takes it; everywhere else the output is SDR, written and
// tagged BT.709 (BT.601 on the standard-definition discs), the source converted to it.
void ResolveColour(const EncodePlan& p, const VideoParams& source, VideoPlan& v) {
    ColourPlan& c = v.colour;
    SourceColour(source, c);
    if (IsHdrTransfer(c.sourceTransfer) && TakesHdr(v)) {
        c.action = ColourPlan::Action::KeepHdr;
        c.primaries = c.sourcePrimaries;
        c.transfer = c.sourceTransfer;
        c.matrix = c.sourceMatrix;
        c.range = c.sourceRange;
        v.pixFmt = AV_PIX_FMT_YUV420P10;
        if (v.x265) {
            // the Main profile has 8 bits: an HDR picture needs Main 10
            v.profile = "main10";
            bool set = false;
            for (auto& [name, value] : v.settings)
                if (name == "profile")
                    value = "main10", set = true;
            if (!set)
                v.settings.push_back({"profile", "main10"});
        }
        // the display it was mastered on goes on with it: into the stream's own messages
        // where the encoder writes them, and onto the container's stream (the writer's part)
        v.hdr = source.hdr;
        const std::string name = v.encoder->name;
        const std::string own = v.x265                ? X265HdrParams(v.hdr)
                                : name == "libsvtav1" ? SvtAv1HdrParams(v.hdr)
                                                      : std::string();
        if (!own.empty()) {
            const char* key = v.x265 ? "x265-params" : "svtav1-params";
            bool set = false;
            for (auto& [n, value] : v.settings)
                if (n == key)
                    value += ":" + own, set = true;
            if (!set)
                v.settings.push_back({key, own});
        }
        return;
    }
    // A stream that cannot state its colour is shown as players take its size: BT.601 below
    // 720 lines, else BT.709. The standard-definition discs are BT.601.
    const bool states = v.codec == AV_CODEC_ID_H264 || v.codec == AV_CODEC_ID_HEVC ||
                        v.codec == AV_CODEC_ID_AV1 || v.codec == AV_CODEC_ID_VP9 ||
                        v.codec == AV_CODEC_ID_MPEG2VIDEO;
    const bool sdFrame = v.askedHeight < 720 && v.askedWidth < 1280;
    if (IsDiscForm(p.container.form) || (!states && sdFrame)) {
        const bool lines625 = v.askedHeight == 576 || v.askedHeight == 288;
        c.primaries = lines625 ? AVCOL_PRI_BT470BG : AVCOL_PRI_SMPTE170M;
        c.transfer = AVCOL_TRC_SMPTE170M;
        c.matrix = lines625 ? AVCOL_SPC_BT470BG : AVCOL_SPC_SMPTE170M;
    } else {
        c.primaries = AVCOL_PRI_BT709;
        c.transfer = AVCOL_TRC_BT709;
        c.matrix = AVCOL_SPC_BT709;
    }
    c.range = AVCOL_RANGE_MPEG;
    if (IsHdrTransfer(c.sourceTransfer))
        c.action = ColourPlan::Action::ToneMap;
    else if (!SameMatrix(c.sourceMatrix, c.matrix) || c.sourceRange != c.range ||
             WideGamut(c.sourcePrimaries))
        c.action = ColourPlan::Action::Convert;
    else
        c.action = ColourPlan::Action::Keep;
}

bool IsHdrTransfer(AVColorTransferCharacteristic t) {
    return t == AVCOL_TRC_SMPTE2084 || t == AVCOL_TRC_ARIB_STD_B67;
}

}  // namespace venc
