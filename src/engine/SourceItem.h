#pragma once
// One source video of the list, and the ordered item list that runs parallel to the rows.
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/SharedBlock.h"

class CSourceItem {
public:
    CSourceItem() = default;
    virtual ~CSourceItem() = default;
    // Copies every field; the stream table entry by entry up to the first entry of kind 0
    // (at most 16); the entries after the copied ones are zero.
    CSourceItem(const CSourceItem& other);
    CSourceItem& operator=(const CSourceItem& other);

    std::string path;
    uint32_t duration = 0;   // seconds
    uint32_t trimStart = 0;  // milliseconds
    uint32_t trimEnd = 0;    // milliseconds
    std::string videoCodec;
    double frameRate = 0;  // frames per second
    int videoBitrate = 0;  // kbit/s
    int width = 0;
    int height = 0;
    // the pixel aspect (SAR) of the upright picture; 0:0 when the encoder did not say (square)
    int sampleAspectNum = 0;
    int sampleAspectDen = 0;
    std::string audioCodec;
    int audioBitrate = 0;  // kbit/s
    int sampleRate = 0;    // Hz
    int channels = 0;
    std::string subtitleFile;
    std::string subtitleCodePage = "CP1252";
    std::string subtitleFont = "arial.ttf";
    int subtitleCharset = -1;
    int subtitleTextScale = 1;
    CTrackInfo tracks[kMaxTracks] = {};
    int audioTrack = -1;     // position among the audio entries, -1 tool default
    int subtitleTrack = -1;  // position among the subtitle entries, -1 none
    int useDirectShow = 0;   // 1: read through the decode script
    // How the subtitle file is used (the subtitle track of the source likewise).
    enum SubtitleUse { BurnIn = 0, AsTrack = 1, TrackWhereTaken = 2 };
    // BurnIn: drawn into the picture; AsTrack: a subtitle track of the output where its
    // container takes one, else burnt in; TrackWhereTaken (a file found beside the video on
    // adding): a track where the container takes one, else not used until the user chooses.
    int subtitleUse = BurnIn;
    std::string subtitleLanguage;  // ISO 639-2 code of the subtitle file's language, "" unknown

    uint32_t DurationMs() const { return duration * 1000u; }
    uint32_t SpanMs() const { return trimEnd - trimStart; }
    // the trimmed span in whole seconds (nearest), for totals and progress
    uint32_t Span() const { return (SpanMs() + 500u) / 1000u; }
    bool Trimmed() const { return trimStart != 0 || trimEnd != DurationMs(); }
    int UsedTracks() const;  // entries before the first of kind 0
};

// The ordered item list; row i of the list view shows item i.
class CSourceItemList {
public:
    void AddItem(const CSourceItem& item);
    void InsertItemBefore(int index, const CSourceItem& item);
    void RemoveItemAt(int index);
    void RemoveAllItems();
    // nullptr for an index below 0 or at/after the count.
    CSourceItem* ItemAt(int index);
    const CSourceItem* ItemAt(int index) const;
    int ItemCount() const { return static_cast<int>(items_.size()); }

private:
    std::vector<CSourceItem> items_;
};
