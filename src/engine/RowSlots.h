#pragma once
// How many rows of a batch run side by side. Each running row has an encoder of its own; Auto
// runs as many as the cores the profile's encoder leaves idle: one at a time for an encoder that
// fills every core by itself (x264, x265, AV1, VP9 at their usual sizes), one per core for the
// encoders that work on one core (the disc formats' MPEG-1/2, MPEG-4 and Xvid, WMV, FLV, sound
// only, a stream copy). The processor share the user chose is the whole batch's: with 85 % of
// eight cores, six rows at most run at once.
#include <string>
#include <vector>

#include "engine/JobRecord.h"
#include "engine/SourceItem.h"

namespace row_slots {

// The setting's value for Auto; 1, 2, ... ask for that many at once.
constexpr int kAuto = 0;
// The most rows a batch ever runs at once, whatever is asked.
constexpr int kMost = 64;

// How an encoder uses the processor.
enum class EncoderLoad {
    OneCore,    // works on one core (or is bound by reading and writing: a copy)
    FillsCores  // frame- or tile-threaded: one of it keeps every core busy
};

// The load of the video encoder an argument string asks for ("-ovc x264", "vcodec=mpeg2video",
// "-novideo", "-ovc copy").
EncoderLoad LoadOf(const std::string& args);

// The cores this process may run on (its affinity), at least 1.
int Processors();

// What decides the count for one batch.
struct Plan {
    int asked = kAuto;   // the setting or --jobs: kAuto, or a count
    int processors = 1;  // Processors()
    int cpuUsage = 0;    // the batch's processor share: 0 all, 1 about 85 %, 2 about 70 %
    int rows = 0;        // rows of the batch
    EncoderLoad load = EncoderLoad::FillsCores;
    // The largest picture of the rows (width x height of the output or source), and the
    // shortest and longest span of the rows in seconds.
    long long largestPixels = 0;
    unsigned longestSpan = 0;
    // Something every running row would share and cannot (the one decode script).
    bool sharedInput = false;
};

// The number of rows to run at once, 1 .. rows (1 for an empty batch).
int Count(const Plan& plan);

// The threads each of `running` encoders side by side decodes, filters and encodes with: the
// batch's cores (its processor share of them) shared out, at least 1. Threads beyond a row's
// share of the cores only cost processor time handing frames between them.
int ThreadsEach(int processors, int cpuUsage, int running);

// What an encoder's argument string gains when it runs beside `running - 1` others: the
// threads option with ThreadsEach. Nothing for a lone run, whose threads stay automatic.
std::string ThreadsArgument(int processors, int cpuUsage, int running);

}  // namespace row_slots
