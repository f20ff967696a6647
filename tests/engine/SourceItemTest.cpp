// Source items: their defaults, tracks and the record rules of one source.
#include "engine/SourceItem.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks what a new source item holds, how copying treats its track table, and how the item list
// answers to positions. Track builds one table entry from a kind, a stream id and a language. The
// table has no separate count: its first entry of kind 0 ends it, so the copy tests place such
// entries in different spots and see what comes across.
CTrackInfo Track(int kind, int id, const char* lang) {
    CTrackInfo t;
    t.kind = kind;
    t.streamId = id;
    std::strncpy(t.language, lang, sizeof t.language - 1);
    return t;
}

TEST(SourceItemTest, NewItemDefaults) {
    CSourceItem item;
    EXPECT_EQ(item.subtitleCodePage, "CP1252");
    EXPECT_EQ(item.subtitleFont, "arial.ttf");
    EXPECT_EQ(item.subtitleCharset, -1);
    // A new item starts with 1; an item filled by the probe has 4 here.
    EXPECT_EQ(item.subtitleTextScale, 1);
    EXPECT_EQ(item.audioTrack, -1);
    EXPECT_EQ(item.subtitleTrack, -1);
    EXPECT_EQ(item.UsedTracks(), 0);
}

TEST(SourceItemTest, CopyTakesTheTableUpToItsFirstEmptyEntry) {
    CSourceItem full;
    full.path = "/v/a.mpg";
    full.trimEnd = 70;
    // With every entry in use there is no end marker, so copying has to stop at kMaxTracks.
    for (int i = 0; i < kMaxTracks; ++i)
        full.tracks[i] = Track(2, i + 1, "eng");
    CSourceItem copy(full);
    EXPECT_EQ(copy.UsedTracks(), 16);
    EXPECT_EQ(copy.tracks[15].streamId, 16);
    EXPECT_EQ(copy.path, "/v/a.mpg");
    EXPECT_EQ(copy.trimEnd, 70u);

    // Entries after a kind-0 entry are not copied, and the target's old ones are cleared.
    CSourceItem gap;
    gap.tracks[0] = Track(0, 9, "ger");
    gap.tracks[1] = Track(3, 2, "fre");
    copy = gap;
    EXPECT_EQ(copy.UsedTracks(), 0);
    for (int i = 0; i < kMaxTracks; ++i) {
        EXPECT_EQ(copy.tracks[i].kind, 0) << i;
        EXPECT_EQ(copy.tracks[i].streamId, 0) << i;
    }

    CSourceItem two;
    two.tracks[0] = Track(2, 1, "eng");
    two.tracks[1] = Track(3, 5, "ger");
    two.tracks[3] = Track(2, 7, "jpn");  // beyond the end marker at 2
    copy = two;
    // Entry 2 was never set and still has kind 0, so the count ends there, although entry 3 is in
    // use in the source.
    EXPECT_EQ(copy.UsedTracks(), 2);
    EXPECT_STREQ(copy.tracks[1].language, "ger");
    EXPECT_EQ(copy.tracks[3].kind, 0);
}

TEST(SourceItemListTest, IndicesOutsideTheListGiveNothing) {
    CSourceItemList list;
    CSourceItem a, b, c;
    a.path = "a";
    b.path = "b";
    c.path = "c";
    list.AddItem(a);
    list.AddItem(c);
    // Position 1 holds c at this moment, so b goes between a and c.
    list.InsertItemBefore(1, b);
    ASSERT_EQ(list.ItemCount(), 3);
    EXPECT_EQ(list.ItemAt(1)->path, "b");
    EXPECT_EQ(list.ItemAt(3), nullptr);
    EXPECT_EQ(list.ItemAt(-1), nullptr);
    list.RemoveItemAt(0);
    list.RemoveItemAt(7);  // ignored
    // Removing a moved b to position 0. Position 7 is beyond the two items left, so that call
    // changed nothing.
    EXPECT_EQ(list.ItemAt(0)->path, "b");
    EXPECT_EQ(list.ItemCount(), 2);
    list.RemoveAllItems();
    EXPECT_EQ(list.ItemAt(0), nullptr);
}

}  // namespace
