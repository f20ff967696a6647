#pragma once
// What the plan tests tell ResolvePlan about a source: a square-pixel 25 fps 4:2:0 picture of
// the given size (640x480 unless told) with 48 kHz stereo sound.
#include "EncodePlan.h"

inline venc::InputFacts PlanFacts(int width = 640, int height = 480) {
    venc::InputFacts f;
    f.hasVideo = true;
    f.video.width = width;
    f.video.height = height;
    f.video.format = AV_PIX_FMT_YUV420P;
    f.video.sampleAspect = {1, 1};
    f.video.frameRate = {25, 1};
    f.hasAudio = true;
    f.sampleRate = 48000;
    f.channels = 2;
    f.sampleFormat = AV_SAMPLE_FMT_FLTP;
    return f;
}
