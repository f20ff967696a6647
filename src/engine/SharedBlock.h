#pragma once
// The 1912-byte block that the program and its tools share (little-endian, 32-bit integers).
// Header-only so that the tools can use the same layout without linking the core.
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The progress message that the tools send to ownerWindow (WM_USER + 800).
constexpr int32_t WM_TOOL_PROGRESS = 1824;

#pragma pack(push, 1)
struct SharedBlockLayout {
    int32_t ownerWindow;            // 0: the receiver id (the program's process id here)
    int32_t status;                 // 4: 0 success; 1 or 99 failure; 2 stopped
    char reserved[1020];            // 8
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
static_assert(offsetof(SharedBlockLayout, reserved) == 8, "reserved");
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
