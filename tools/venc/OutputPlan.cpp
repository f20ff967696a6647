/*
 * Keeps one fixed table of output settings, a row for each MPEG form, built once at start-up and
 * only read afterwards. A format name is turned into a form by MpegFormNamed, and PlanFor turns
 * that form into its row. Both searches end in a fallback instead of an error, so an unknown name
 * has to be noticed by the caller.
 */
#include "OutputPlan.h"

namespace venc {
namespace {

// Fields not set here or by the calling builder keep OutputPlan's own defaults.
OutputPlan Row(MpegForm form, const char* formatName, const char* muxer, const char* discName,
               const char* videoCodec, const char* audioCodec) {
    OutputPlan p;
    p.form = form;
    p.formatName = formatName;
    p.muxer = muxer;
    p.discName = discName;
    p.videoCodec = videoCodec;
    p.audioCodec = audioCodec;
    // every program-stream form uses two B-frames between its reference pictures
    p.bFrames = 2;
    return p;
}

OutputPlan Mpeg1() {
    OutputPlan p = Row(MpegForm::Mpeg1, "mpeg1", "mpeg", "", "mpeg1video", "mp2");
    p.channels = 2;
    return p;
}

OutputPlan Mpeg2() {
    OutputPlan p = Row(MpegForm::Mpeg2, "mpeg2", "vob", "", "mpeg2video", "mp2");
    p.maxChannels = 2;
    return p;
}

// A VCD player's limits: constant 1150 kbit/s MPEG-1 and 224 kbit/s MP2 at 44.1 kHz in 2324-byte
// sectors.
OutputPlan Vcd() {
    OutputPlan p = Row(MpegForm::Vcd, "xvcd", "vcd", "VCD", "mpeg1video", "mp2");
    p.videoKbit = p.maxKbit = p.minKbit = 1150;
    p.bufferBits = 327680;
    p.constantRate = true;
    p.sampleRate = 44100;
    p.audioKbit = 224;
    p.channels = 2;
    p.packetSize = 2324;
    p.muxRate = 1411200;
    p.preloadMicros = 440000;
    return p;
}

OutputPlan Svcd() {
    OutputPlan p = Row(MpegForm::Svcd, "xsvcd", "svcd", "SVCD", "mpeg2video", "mp2");
    p.videoKbit = 2040;
    // Unlike Vcd, minKbit and constantRate are left at their defaults.
    p.maxKbit = 2516;
    p.bufferBits = 1835008;
    p.gopBelow26Fps = 15;
    p.gopAbove26Fps = 18;
    p.scanOffset = true;
    p.sampleRate = 44100;
    p.audioKbit = 224;
    p.channels = 2;
    p.packetSize = 2324;
    return p;
}

OutputPlan Dvd() {
    OutputPlan p = Row(MpegForm::Dvd, "dvd", "dvd", "DVD", "mpeg2video", "ac3");
    p.videoKbit = 6000;
    p.maxKbit = 9000;
    p.bufferBits = 1835008;
    p.gopBelow26Fps = 15;
    p.gopAbove26Fps = 18;
    p.sampleRate = 48000;
    p.audioKbit = 192;
    p.channels = 2;
    p.packetSize = 2048;
    p.muxRate = 10080000;
    return p;
}

// The default plan must stay first, since PlanFor falls back to kPlans[0]; the others are found by
// form, so their order is free.
const OutputPlan kPlans[] = {OutputPlan(), Mpeg1(), Mpeg2(), Vcd(), Svcd(), Dvd()};

}  // namespace

const OutputPlan& PlanFor(MpegForm form) {
    for (const OutputPlan& p : kPlans)
        if (p.form == form)
            return p;
    return kPlans[0];
}

// The match is exact and against formatName, not muxer: "xvcd" gives Vcd, while "vcd" gives None.
MpegForm MpegFormNamed(const std::string& name) {
    if (name.empty())
        return MpegForm::None;
    for (const OutputPlan& p : kPlans)
        if (p.form != MpegForm::None && name == p.formatName)
            return p.form;
    return MpegForm::None;
}

}  // namespace venc
