/*
 * Copies a source item field by field and keeps the ordered item list within its bounds. The copy
 * constructor goes through the assignment operator, so both give the same result. The list's
 * methods accept an index out of range: insertion moves it to the nearest end, removal ignores it
 * and lookup gives nullptr.
 */
#include "engine/SourceItem.h"

CSourceItem::CSourceItem(const CSourceItem& other) {
    *this = other;
}

// A field added to the class must be added here too, or copies, including those the list's vector
// makes, will not carry it.
CSourceItem& CSourceItem::operator=(const CSourceItem& other) {
    // The track table is cleared below before it is read, so copying an item onto itself would
    // lose its streams.
    if (this == &other)
        return *this;
    path = other.path;
    duration = other.duration;
    trimStart = other.trimStart;
    trimEnd = other.trimEnd;
    videoCodec = other.videoCodec;
    frameRate = other.frameRate;
    videoBitrate = other.videoBitrate;
    width = other.width;
    height = other.height;
    sampleAspectNum = other.sampleAspectNum;
    sampleAspectDen = other.sampleAspectDen;
    audioCodec = other.audioCodec;
    audioBitrate = other.audioBitrate;
    sampleRate = other.sampleRate;
    channels = other.channels;
    subtitleFile = other.subtitleFile;
    subtitleCodePage = other.subtitleCodePage;
    subtitleFont = other.subtitleFont;
    subtitleCharset = other.subtitleCharset;
    subtitleTextScale = other.subtitleTextScale;
    // The table is copied up to its first unused entry; what follows is left zero.
    for (auto& t : tracks)
        t = CTrackInfo();
    // Kinds 1, 2, 0, 1 copy two entries; the one after the gap is dropped.
    for (int i = 0; i < kMaxTracks && other.tracks[i].kind != 0; ++i)
        tracks[i] = other.tracks[i];
    audioTrack = other.audioTrack;
    subtitleTrack = other.subtitleTrack;
    useDirectShow = other.useDirectShow;
    subtitleUse = other.subtitleUse;
    subtitleLanguage = other.subtitleLanguage;
    return *this;
}

int CSourceItem::UsedTracks() const {
    int n = 0;
    // The bound is tested first, so a full table gives kMaxTracks without reading past its end.
    while (n < kMaxTracks && tracks[n].kind != 0)
        ++n;
    return n;
}

void CSourceItemList::AddItem(const CSourceItem& item) {
    items_.push_back(item);
}

void CSourceItemList::InsertItemBefore(int index, const CSourceItem& item) {
    if (index < 0)
        index = 0;
    if (index > ItemCount())
        index = ItemCount();
    items_.insert(items_.begin() + index, item);
}

void CSourceItemList::RemoveItemAt(int index) {
    if (index >= 0 && index < ItemCount())
        items_.erase(items_.begin() + index);
}

void CSourceItemList::RemoveAllItems() {
    items_.clear();
}

// The pointer leads into the vector: adding, inserting or removing items can invalidate it.
CSourceItem* CSourceItemList::ItemAt(int index) {
    return (index >= 0 && index < ItemCount()) ? &items_[index] : nullptr;
}

const CSourceItem* CSourceItemList::ItemAt(int index) const {
    return (index >= 0 && index < ItemCount()) ? &items_[index] : nullptr;
}
