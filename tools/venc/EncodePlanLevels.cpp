// The device limits of the video plan: the codec level tables, the lowest level a stream
// meets, and the rate and frame held to a device's level.
#include "EncodePlan.h"
#include "EncodePlanSteps.h"

#include <algorithm>
#include <iterator>

namespace venc {
namespace {

// --- device limits: codec levels ------------------------------------------------------------

// One level's limits: frame size and rate in macroblocks, the bit rate (kbit/s) and the
// decoder buffer (kbit). H.264: the level table of ISO/IEC 14496-10 (Table A-1; the bit-rate
// and buffer columns are for Baseline, Main and Extended, High has 1.25 times them).
// MPEG-4 Part 2: the Simple and Advanced Simple profile@level limits of ISO/IEC 14496-2
// (Annex N), `code` being the profile_and_level_indication.
struct CodecLevel {
    const char* name;
    int code;
    int64_t frameMbs, mbPerSecond, kbit, bufferKbit;
};

constexpr CodecLevel kH264Levels[] = {
    {"1", 10, 99, 1485, 64, 175},
    {"1b", 9, 99, 1485, 128, 350},
    {"1.1", 11, 396, 3000, 192, 500},
    {"1.2", 12, 396, 6000, 384, 1000},
    {"1.3", 13, 396, 11880, 768, 2000},
    {"2", 20, 396, 11880, 2000, 2000},
    {"2.1", 21, 792, 19800, 4000, 4000},
    {"2.2", 22, 1620, 20250, 4000, 4000},
    {"3", 30, 1620, 40500, 10000, 10000},
    {"3.1", 31, 3600, 108000, 14000, 14000},
    {"3.2", 32, 5120, 216000, 20000, 20000},
    {"4", 40, 8192, 245760, 20000, 25000},
    {"4.1", 41, 8192, 245760, 50000, 62500},
    {"4.2", 42, 8704, 522240, 50000, 62500},
    {"5", 50, 22080, 589824, 135000, 135000},
    {"5.1", 51, 36864, 983040, 240000, 240000},
    {"5.2", 52, 36864, 2073600, 240000, 240000},
    {"6", 60, 139264, 4177920, 240000, 240000},
    {"6.1", 61, 139264, 8355840, 480000, 480000},
    {"6.2", 62, 139264, 16711680, 800000, 800000},
};

// Simple profile, lowest first (level 0 has level 1's limits and is never chosen).
constexpr CodecLevel kMpeg4SimpleLevels[] = {
    {"1", 0x01, 99, 1485, 64, 160},         {"0b", 0x09, 99, 1485, 128, 320},
    {"2", 0x02, 396, 5940, 128, 640},       {"3", 0x03, 396, 11880, 384, 640},
    {"4a", 0x04, 1200, 36000, 4000, 1280},  {"5", 0x05, 1620, 40500, 8000, 1792},
    {"6", 0x06, 3600, 108000, 12000, 3968},
};

// Advanced Simple profile, lowest first.
constexpr CodecLevel kMpeg4AdvancedLevels[] = {
    {"1", 0xF1, 99, 2970, 128, 160},     {"2", 0xF2, 396, 5940, 384, 640},
    {"3", 0xF3, 396, 11880, 768, 640},   {"3b", 0xF7, 396, 11880, 1500, 1040},
    {"4", 0xF4, 792, 23760, 3000, 1280}, {"5", 0xF5, 1620, 48600, 8000, 1792},
};

// H.265 Main and Main 10, main tier (ITU-T H.265 Table A.8): the picture and sample-rate
// limits in luma samples divided by 256, so that they read as 16x16 blocks like the others.
constexpr CodecLevel kHevcLevels[] = {
    {"1", 30, 144, 2160, 128, 350},
    {"2", 60, 480, 14400, 1500, 1500},
    {"2.1", 63, 960, 28800, 3000, 3000},
    {"3", 90, 2160, 64800, 6000, 6000},
    {"3.1", 93, 3840, 129600, 10000, 10000},
    {"4", 120, 8704, 261120, 12000, 12000},
    {"4.1", 123, 8704, 522240, 20000, 20000},
    {"5", 150, 34816, 1044480, 25000, 25000},
    {"5.1", 153, 34816, 2088960, 40000, 40000},
    {"5.2", 156, 34816, 4177920, 60000, 60000},
    {"6", 180, 139264, 4177920, 60000, 60000},
    {"6.1", 183, 139264, 8355840, 120000, 120000},
    {"6.2", 186, 139264, 16711680, 240000, 240000},
};

struct LevelLadder {
    const CodecLevel* begin = nullptr;
    int count = 0;
    double rateFactor = 1;  // H.264 High: 1.25
};

LevelLadder LadderFor(AVCodecID codec, bool advanced, bool high) {
    if (codec == AV_CODEC_ID_H264)
        return {kH264Levels, int(std::size(kH264Levels)), high ? 1.25 : 1.0};
    if (codec == AV_CODEC_ID_HEVC)
        return {kHevcLevels, int(std::size(kHevcLevels)), 1.0};
    if (codec == AV_CODEC_ID_MPEG4 && advanced)
        return {kMpeg4AdvancedLevels, int(std::size(kMpeg4AdvancedLevels)), 1.0};
    if (codec == AV_CODEC_ID_MPEG4)
        return {kMpeg4SimpleLevels, int(std::size(kMpeg4SimpleLevels)), 1.0};
    return {};
}

// The position of a level's name in the ladder; -1 when it has none. MPEG-4's level 0 is
// level 1 by its limits; "3.0" is "3".
int LevelIndex(const LevelLadder& l, std::string name) {
    if (name.size() > 2 && name.compare(name.size() - 2, 2, ".0") == 0)
        name.resize(name.size() - 2);
    if (l.begin != kH264Levels && l.begin != kHevcLevels && name == "0")
        name = "1";
    for (int i = 0; i < l.count; ++i)
        if (name == l.begin[i].name)
            return i;
    return -1;
}

int64_t MacroblocksOf(int side) {
    return (side + 15) / 16;
}

bool LevelMet(const LevelLadder& l, const CodecLevel& c, int w, int h, AVRational fps,
              int64_t kbit) {
    if (l.begin == kHevcLevels) {
        // luma samples; neither side above the square root of eight times the picture limit
        const int64_t samples = int64_t(w) * h, limit = c.frameMbs * 256;
        if (samples > limit || samples * fps.num > c.mbPerSecond * 256 * fps.den ||
            int64_t(w) * w > 8 * limit || int64_t(h) * h > 8 * limit)
            return false;
        return kbit <= int64_t(c.kbit * l.rateFactor);
    }
    const int64_t mw = MacroblocksOf(w), mh = MacroblocksOf(h), mbs = mw * mh;
    if (mbs > c.frameMbs || mbs * fps.num > c.mbPerSecond * fps.den)
        return false;
    // H.264: neither side may exceed the square root of eight times the frame limit
    if (l.begin == kH264Levels && (mw * mw > 8 * c.frameMbs || mh * mh > 8 * c.frameMbs))
        return false;
    return kbit <= int64_t(c.kbit * l.rateFactor);
}

int LowestLevelIndex(const LevelLadder& l, int w, int h, AVRational fps, int64_t kbit) {
    for (int i = 0; i < l.count; ++i)
        if (LevelMet(l, l.begin[i], w, h, fps, kbit))
            return i;
    return -1;
}

// An x265 parameter list ("a=1:b=2") with its level-idc set to this level.
std::string WithLevel(const std::string& params, const std::string& level) {
    std::string out;
    size_t at = 0;
    while (at <= params.size()) {
        size_t end = params.find(':', at);
        if (end == std::string::npos)
            end = params.size();
        const std::string item = params.substr(at, end - at);
        if (!item.empty() && item.rfind("level-idc=", 0) != 0)
            out += (out.empty() ? "" : ":") + item;
        at = end + 1;
    }
    return out + (out.empty() ? "" : ":") + "level-idc=" + level;
}

bool DeviceLimitsGiven(const VencOptions& o) {
    return o.maxFrameWidth > 0 || o.maxFps.Given() || o.maxKbit > 0 || !o.maxLevel.empty();
}

}  // namespace

// The device's limits on rate and level: the bit rate held under a ceiling with a buffer
// its level allows, and the level written the lowest one the stream meets (or the template's
// when the stream meets it), never above the device's; a frame that level cannot hold
// shrinks until it can.
void ApplyDeviceLimits(const VencOptions& o, VideoPlan& v) {
    if (!DeviceLimitsGiven(o))
        return;
    if (o.maxKbit > 0)
        v.maxKbit = v.maxKbit > 0 ? std::min<int64_t>(v.maxKbit, o.maxKbit) : o.maxKbit;
    const bool advanced = v.codec == AV_CODEC_ID_MPEG4 && v.bFrames > 0;
    const bool high = v.profile.rfind("high", 0) == 0;
    const LevelLadder ladder = LadderFor(v.codec, advanced, high);
    if (ladder.count > 0) {
        int device = o.maxLevel.empty() ? ladder.count - 1 : LevelIndex(ladder, o.maxLevel);
        if (device < 0)
            device = ladder.count - 1;
        const CodecLevel& top = ladder.begin[device];
        const int64_t topKbit = int64_t(top.kbit * ladder.rateFactor);
        v.maxKbit = v.maxKbit > 0 ? std::min(v.maxKbit, topKbit) : topKbit;
        const int64_t rate = v.maxKbit;
        // a frame above the device's level: the largest of its shape that the level holds
        for (int tries = 0; tries < 40; ++tries) {
            if (LevelMet(ladder, top, v.askedWidth, v.askedHeight, v.fps, rate))
                break;
            FitFrameInto(v, EvenAtLeast2(v.askedWidth * 0.95), EvenAtLeast2(v.askedHeight * 0.95));
        }
        int level = LowestLevelIndex(ladder, v.askedWidth, v.askedHeight, v.fps, rate);
        if (level < 0 || level > device)
            level = device;
        const int asked = v.level.empty() ? -1 : LevelIndex(ladder, v.level);
        if (asked > level && asked <= device)
            level = asked;  // the template's level holds the stream: it stays
        const CodecLevel& w = ladder.begin[level];
        v.maxKbit = std::min(v.maxKbit, int64_t(w.kbit * ladder.rateFactor));
        const int64_t buffer = int64_t(w.bufferKbit * ladder.rateFactor) * 1000;
        v.bufferBits = v.bufferBits > 0 ? std::min(v.bufferBits, buffer) : buffer;
        if (v.codec == AV_CODEC_ID_H264) {
            v.level = w.name;
            bool set = false;
            for (auto& [name, value] : v.settings)
                if (name == "level")
                    value = w.name, set = true;
            if (!set && std::string(v.encoder->name) == "libx264")
                v.settings.push_back({"level", w.name});
        } else if (v.codec == AV_CODEC_ID_HEVC) {
            // x265 takes its level from its parameter list only
            v.level = w.name;
            for (auto& [name, value] : v.settings)
                if (name == "x265-params")
                    value = WithLevel(value, w.name);
        } else {
            v.mpeg4ProfileLevel = w.code;
        }
    } else if (v.maxKbit > 0 && v.bufferBits <= 0) {
        v.bufferBits = v.maxKbit * 1000;  // one second at the ceiling
    }
    // a bit rate above the ceiling aims a tenth below it: an average-rate encoder's first
    // pictures overshoot, which the buffer allows but a short stream's average shows
    if (v.maxKbit > 0 && v.kbit > v.maxKbit)
        v.kbit = v.maxKbit * 9 / 10;
    v.frame = FrameForAttempt(v, 0);
}

std::string LowestLevelMet(AVCodecID codec, bool advanced, bool high, int width, int height,
                           AVRational fps, int64_t kbit) {
    const LevelLadder l = LadderFor(codec, advanced, high);
    const int i = LowestLevelIndex(l, width, height, fps, kbit);
    return i < 0 ? std::string() : l.begin[i].name;
}

}  // namespace venc
