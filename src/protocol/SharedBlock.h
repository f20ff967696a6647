#pragma once
// The 1912-byte block that the program and its tools share (little-endian, 32-bit integers).
// Header-only so that the tools can use the same layout without linking the core.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>

// One stream of a source, 48 bytes; the same layout in CSourceItem and in the block.
struct CTrackInfo {
    int32_t kind = 0;       // 0 ends the table; 2 audio; 3 subtitle; other non-zero: other kinds
    int32_t streamId = 0;   // stream number as the encoder reports it
    char language[8] = {};  // zero-terminated ISO 639-2 code
    char name[32] = {};     // zero-terminated stream title
};
static_assert(sizeof(CTrackInfo) == 48, "CTrackInfo must be 48 bytes");

constexpr int kMaxTracks = 16;
constexpr size_t kSharedBlockSize = 1912;

// Tool run results in `status`.
enum ToolStatus : int32_t {
    kStatusSuccess = 0,
    kStatusFailure = 1,
    kStatusStopped = 2,
    kStatusFailure99 = 99,
};

// Why a tool run failed, written by the tool into the block's `cause` (with `causeDetail`) as it
// ends with failure. A run that succeeded may name a problem of the file it made the same way
// (the last causes below): the file is kept, and the row says it is done with problems. The numbers
// are fixed: a program and a tool of different builds must agree on them, so a cause is only ever
// added, never renumbered. 0 means "not said" (a tool that writes no cause: the program then
// reports an unknown failure with the log's lines). The last four are never written by a tool: the
// program decides them from how the run ended.
enum class ToolCause : int32_t {
    None = 0,
    MissingSource = 1,      // the source file is gone
    UnreadableSource = 2,   // damaged, cut short, or not a format the decoders know
    SourceNotAllowed = 3,   // no permission to read it
    NoStream = 4,           // nothing decodable to convert
    TrackMissing = 5,       // the chosen audio or subtitle track is not in the source
    DiskFull = 6,           // no room left, or the file grew past the allowed size
    FolderNotWritable = 7,  // the output (or work) folder refuses new files
    SettingsRefused = 8,    // the encoder did not take a setting; detail: which one
    Killed = 9,             // ended by a signal from outside; detail: the signal number
    Crashed = 10,           // (program) ended by its own fault, a fatal signal
    Stopped = 11,           // (program) the user stopped the batch
    ToolMissing = 12,       // (program) the tool could not be started at all
    Unknown = 13,           // (program) failed without a cause the program knows
    // Problems of a file that was made (status success):
    SourceCutShort = 14,    // the source ended before the span asked for; detail: "reached
                            // asked" in seconds ("13.040 30.000")
    OutputUnplayable = 15,  // the file made lacks a stream, or its start or end does not
                            // decode; detail: what failed ("video", "audio", "start", "end")
    TargetTooSmall = 16,    // a size target below what the length can reach; detail: the
                            // smallest size in bytes
};

// The progress message that the tools send to ownerWindow (WM_USER + 800).
constexpr int32_t WM_TOOL_PROGRESS = 1824;

#pragma pack(push, 1)
struct SharedBlockLayout {
    int32_t ownerWindow;  // 0: the receiver id (the program's process id here)
    int32_t status;       // 4: 0 success; 1 or 99 failure; 2 stopped
    // 8 .. 1028 was one unused area; the fields below are carved out of it, so every offset
    // after it stays where an older program or tool expects it.
    int32_t cause;             // 8: ToolCause of a failed run, 0 not said
    char causeDetail[256];     // 12: zero-terminated: the refused setting, the signal number
    int32_t rowSlot;           // 268: parallel rows: the slot (from 1) this run fills, 0 none
    int32_t rowProgress;       // 272: that row's progress, hundredths of a per cent
    int32_t loudnessProgress;  // 276: loudness measuring pass, hundredths of a per cent
    int32_t sizePass;          // 280: target-size encoding: the pass running (1, 2 ...), 0 none
    // 284, 288: the test run's source picture: its pixel aspect (SAR) as seen upright (a
    // quarter-turned source's is inverted), reduced; 0 from a tool that does not say (square)
    int32_t sampleAspectNum;  // 284
    int32_t sampleAspectDen;  // 288
    // 292: 1 when a size the user chose was made smaller to fit the device's frame
    int32_t sizeShrunk;             // 292
    char reserved[732];             // 296: unused, zero
    int32_t copied;                 // 1028: 1 when the tool copied the streams instead of encoding
    int32_t conversionRun;          // 1032: 1 conversion or join, 0 test run
    int32_t abortRequest;           // 1036: set to 1 by the program to stop the tool
    int32_t cpuUsage;               // 1040: 0 all cores, 1 about 85 %, 2 about 70 %
    char videoCodec[32];            // 1044
    char audioCodec[32];            // 1076
    int32_t videoBitrate;           // 1108: kbit/s, 0 = not reported
    uint32_t duration;              // 1112: whole seconds
    int32_t width;                  // 1116
    int32_t height;                 // 1120
    float frameRate;                // 1124
    int32_t audioBitrate;           // 1128: kbit/s
    int32_t sampleRate;             // 1132: Hz
    int32_t channels;               // 1136
    int32_t spanLength;             // 1140: seconds this run converts
    CTrackInfo tracks[kMaxTracks];  // 1144 .. 1912
};
#pragma pack(pop)

static_assert(sizeof(SharedBlockLayout) == kSharedBlockSize, "block size");
static_assert(offsetof(SharedBlockLayout, ownerWindow) == 0, "ownerWindow");
static_assert(offsetof(SharedBlockLayout, status) == 4, "status");
static_assert(offsetof(SharedBlockLayout, cause) == 8, "cause");
static_assert(offsetof(SharedBlockLayout, causeDetail) == 12, "causeDetail");
static_assert(offsetof(SharedBlockLayout, rowSlot) == 268, "rowSlot");
static_assert(offsetof(SharedBlockLayout, rowProgress) == 272, "rowProgress");
static_assert(offsetof(SharedBlockLayout, loudnessProgress) == 276, "loudnessProgress");
static_assert(offsetof(SharedBlockLayout, sizePass) == 280, "sizePass");
static_assert(offsetof(SharedBlockLayout, sampleAspectNum) == 284, "sampleAspectNum");
static_assert(offsetof(SharedBlockLayout, sampleAspectDen) == 288, "sampleAspectDen");
static_assert(offsetof(SharedBlockLayout, sizeShrunk) == 292, "sizeShrunk");
static_assert(offsetof(SharedBlockLayout, reserved) == 296, "reserved");
static_assert(offsetof(SharedBlockLayout, reserved) + sizeof(SharedBlockLayout::reserved) == 1028,
              "the carved fields stay inside the old unused area");
static_assert(offsetof(SharedBlockLayout, copied) == 1028, "copied");
static_assert(offsetof(SharedBlockLayout, conversionRun) == 1032, "conversionRun");
static_assert(offsetof(SharedBlockLayout, abortRequest) == 1036, "abortRequest");
static_assert(offsetof(SharedBlockLayout, cpuUsage) == 1040, "cpuUsage");
static_assert(offsetof(SharedBlockLayout, videoCodec) == 1044, "videoCodec");
static_assert(offsetof(SharedBlockLayout, audioCodec) == 1076, "audioCodec");
static_assert(offsetof(SharedBlockLayout, videoBitrate) == 1108, "videoBitrate");
static_assert(offsetof(SharedBlockLayout, duration) == 1112, "duration");
static_assert(offsetof(SharedBlockLayout, width) == 1116, "width");
static_assert(offsetof(SharedBlockLayout, height) == 1120, "height");
static_assert(offsetof(SharedBlockLayout, frameRate) == 1124, "frameRate");
static_assert(offsetof(SharedBlockLayout, audioBitrate) == 1128, "audioBitrate");
static_assert(offsetof(SharedBlockLayout, sampleRate) == 1132, "sampleRate");
static_assert(offsetof(SharedBlockLayout, channels) == 1136, "channels");
static_assert(offsetof(SharedBlockLayout, spanLength) == 1140, "spanLength");
static_assert(offsetof(SharedBlockLayout, tracks) == 1144, "tracks");

// Fields that the other process may change while this one runs are read and written with
// atomic accesses (the block has no lock).
inline int32_t LoadShared(const int32_t& field) {
    return __atomic_load_n(&field, __ATOMIC_SEQ_CST);
}
inline void StoreShared(int32_t& field, int32_t value) {
    __atomic_store_n(&field, value, __ATOMIC_SEQ_CST);
}

// Bounded copy into a fixed zero-terminated field: cuts, never writes past the end.
template <size_t N>
inline void CopyField(char (&dst)[N], const char* src) {
    size_t n = src ? strnlen(src, N - 1) : 0;
    if (n)
        memcpy(dst, src, n);
    memset(dst + n, 0, N - n);
}

// A failed run's cause and detail, written by the tool before its status (the program reads
// them once the tool has ended).
inline void WriteCause(SharedBlockLayout& block, ToolCause cause, const char* detail) {
    CopyField(block.causeDetail, detail);
    StoreShared(block.cause, static_cast<int32_t>(cause));
}
// Clears both before a run: a tool that writes no cause leaves 0.
inline void ClearCause(SharedBlockLayout& block) {
    WriteCause(block, ToolCause::None, "");
}

// The source's pixel aspect as the test run writes it: reduced, and turned (num and den
// swapped) for a source stored a quarter turn from upright, so the program's width and height
// and this aspect describe the same upright picture. Anything not positive writes 0:0.
inline void WriteSampleAspect(SharedBlockLayout& block, int64_t num, int64_t den,
                              bool quarterTurn) {
    if (num <= 0 || den <= 0) {
        block.sampleAspectNum = block.sampleAspectDen = 0;
        return;
    }
    const int64_t g = std::gcd(num, den);
    num /= g;
    den /= g;
    if (num > INT32_MAX || den > INT32_MAX) {
        block.sampleAspectNum = block.sampleAspectDen = 0;
        return;
    }
    block.sampleAspectNum = static_cast<int32_t>(quarterTurn ? den : num);
    block.sampleAspectDen = static_cast<int32_t>(quarterTurn ? num : den);
}
