// The kept source list's file without a window: what is written reads back the same, byte for
// byte where names are not UTF-8; a file that is not a whole list reads as damaged, never as a
// list of another meaning; a damaged file is set aside; a write never leaves half a list.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Folders.h"
#include "ui/main/SourceListFile.h"

namespace {

// Reads in binary, so line ends and bytes that are not UTF-8 compare untouched. A file that cannot
// be opened gives the empty string, the same as an empty file, so the checks that use this compare
// with text that is not empty.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Three rows of different kinds. The tests below search the written text for exact pieces of them,
// such as "width": 1920 or "trimEndMs": "30000", so a value changed here has to be changed in
// those searches too.
CSavedList SampleList() {
    CSavedList list;
    list.batch = "join";
    CSavedRow a;
    // Quotes, a line break and an umlaut in one name: the first two cannot stand in a JSON string
    // unescaped.
    a.item.path = "/home/jürgen/Filme/Ferien \"2024\"\n(Schnitt).mts";
    a.item.duration = 3600;
    a.item.trimStart = 12345;
    // Half of the duration: 3600 s are 3600000 ms, so the trim is valid and the damaged cases can
    // step just past the end with 3600001.
    a.item.trimEnd = 1800000;
    a.item.frameRate = 29.97002997;
    a.item.width = 1920;
    a.item.height = 1080;
    a.item.sampleAspectNum = 4;
    a.item.sampleAspectDen = 3;
    a.item.videoCodec = "h264";
    a.item.audioCodec = "ac3";
    a.item.subtitleFile = "/home/jürgen/Filme/Ferien.srt";
    a.item.subtitleCodePage = "CP1250";
    a.item.subtitleCharset = 238;
    a.item.subtitleUse = CSourceItem::TrackWhereTaken;
    a.item.subtitleLanguage = "ger";
    a.item.audioTrack = 1;
    a.item.subtitleTrack = 0;
    a.item.tracks[0] = {2, 1, "deu", "Stereo"};
    a.item.tracks[1] = {2, 2, "eng", "5.1 \xe2\x80\x94 director"};
    // The one track of kind 3 in the sample; the case "a track of kind 0" finds it by that text.
    a.item.tracks[2] = {3, 3, "deu", ""};
    a.checked = false;
    // More than 32 bits hold. The time below is also above 2^53, so a reader that passed it
    // through a double would lose its last digits.
    a.size = 123456789012LL;
    a.modifiedNs = 1734220800123456789LL;
    a.statusKey = "Status OK";
    a.result = 1;
    a.inBatch = true;
    CSavedRow b;
    // The one value in the sample that is not valid UTF-8. The case "broken base64" relies on a
    // "base64" member being in the written text.
    b.item.path = std::string("/media/old\xe9\xff name.avi");  // Latin-1 bytes, not UTF-8
    b.item.duration = 30;
    b.item.trimEnd = 30000;
    b.statusText = "Done with problems";  // a status this build has no key for
    b.result = 2;
    b.reason = "ended from outside (signal 15)";
    b.details = "frame= 12\nlast line\r\n";
    b.code = "killed";
    CSavedRow c;  // a row not done: no status at all
    c.item.path = "/tmp/c.avi";
    c.item.duration = 5;
    c.item.trimEnd = 5000;
    // The order counts: the whole-seconds test checks rows by index, and a search in the text hits
    // the first row that matches.
    list.rows = {a, b, c};
    return list;
}

// Compares with EXPECT, field by field, so one run shows the differences of a row together instead
// of ending at the first.
void ExpectSameRow(const CSavedRow& x, const CSavedRow& y) {
    EXPECT_EQ(x.item.path, y.item.path);
    EXPECT_EQ(x.item.duration, y.item.duration);
    EXPECT_EQ(x.item.trimStart, y.item.trimStart);
    EXPECT_EQ(x.item.trimEnd, y.item.trimEnd);
    // The frame rate goes through decimal text, so a difference in the last few binary places is
    // allowed.
    EXPECT_DOUBLE_EQ(x.item.frameRate, y.item.frameRate);
    EXPECT_EQ(x.item.width, y.item.width);
    EXPECT_EQ(x.item.sampleAspectNum, y.item.sampleAspectNum);
    EXPECT_EQ(x.item.videoCodec, y.item.videoCodec);
    EXPECT_EQ(x.item.subtitleFile, y.item.subtitleFile);
    EXPECT_EQ(x.item.subtitleCodePage, y.item.subtitleCodePage);
    EXPECT_EQ(x.item.subtitleCharset, y.item.subtitleCharset);
    EXPECT_EQ(x.item.subtitleUse, y.item.subtitleUse);
    EXPECT_EQ(x.item.subtitleLanguage, y.item.subtitleLanguage);
    EXPECT_EQ(x.item.audioTrack, y.item.audioTrack);
    EXPECT_EQ(x.item.subtitleTrack, y.item.subtitleTrack);
    EXPECT_EQ(x.item.UsedTracks(), y.item.UsedTracks());
    for (int t = 0; t < x.item.UsedTracks(); ++t) {
        EXPECT_EQ(x.item.tracks[t].kind, y.item.tracks[t].kind);
        EXPECT_EQ(x.item.tracks[t].streamId, y.item.tracks[t].streamId);
        // Language and name are C strings; EXPECT_EQ would compare their addresses, not their
        // text.
        EXPECT_STREQ(x.item.tracks[t].language, y.item.tracks[t].language);
        EXPECT_STREQ(x.item.tracks[t].name, y.item.tracks[t].name);
    }
    EXPECT_EQ(x.checked, y.checked);
    EXPECT_EQ(x.size, y.size);
    EXPECT_EQ(x.modifiedNs, y.modifiedNs);
    EXPECT_EQ(x.statusKey, y.statusKey);
    EXPECT_EQ(x.statusText, y.statusText);
    EXPECT_EQ(x.result, y.result);
    EXPECT_EQ(x.reason, y.reason);
    EXPECT_EQ(x.details, y.details);
    EXPECT_EQ(x.code, y.code);
    EXPECT_EQ(x.inBatch, y.inBatch);
}

// Gives each test a folder of its own. folder_ ends in a slash, so tests append bare file names to
// it, and removing the tree also takes the files set aside or left behind.
class ListFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vc-listfile-XXXXXX";
        // mkdtemp writes the chosen name over the six X, so the pattern has to be a writable
        // array.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = std::string(pattern) + "/";
    }
    void TearDown() override { platform::RemoveTree(folder_); }
    std::string folder_;
};

TEST_F(ListFileTest, WhatIsWrittenReadsBackTheSameByteForByte) {
    const CSavedList list = SampleList();
    // The list lives beside the settings file: the file name is exchanged and the folder kept.
    const std::string path = SourceListPath(folder_ + "savedata.dll");
    EXPECT_EQ(path, folder_ + "sourcelist.json");
    ASSERT_TRUE(WriteSourceList(path, SourceListText(list)));
    CSavedList read;
    std::string why;
    ASSERT_EQ(ReadSourceList(path, read, &why), ListReadResult::Read) << why;
    EXPECT_FALSE(read.clean);
    EXPECT_EQ(read.batch, "join");
    // Has to be an ASSERT: the loop below indexes read.rows by the count of the written list.
    ASSERT_EQ(read.rows.size(), list.rows.size());
    for (size_t i = 0; i < list.rows.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSameRow(list.rows[i], read.rows[i]);
    }
    // The file is the user's own: nobody else on the machine reads their file names.
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask 077 covers the bits for group and others: mode 0600 leaves 0, while 0644 would
    // leave 044 and fail.
    EXPECT_EQ(st.st_mode & 077, 0u);

    CSavedList clean;
    clean.clean = true;
    ASSERT_TRUE(WriteSourceList(path, SourceListText(clean)));
    // read still holds the three rows from above, so the empty result shows that reading replaces
    // the list and does not append to it.
    ASSERT_EQ(ReadSourceList(path, read, &why), ListReadResult::Read);
    EXPECT_TRUE(read.clean);
    EXPECT_TRUE(read.rows.empty());
    // A file that is not there has its own result, so a first start can be told from a damaged
    // list.
    EXPECT_EQ(ReadSourceList(folder_ + "none.json", read, &why), ListReadResult::Missing);
}

TEST_F(ListFileTest, AFileThatIsNotAWholeListIsDamaged) {
    const std::string good = SourceListText(SampleList());
    // Exchanges the first occurrence. If the searched text is missing, the EXPECT names it;
    // otherwise the good list would come back unchanged and the case would fail later with a less
    // clear message.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // Each text breaks one thing. In the first row the trim may end at 3600000 ms at most, so
    // 3600001 is one too many, and a start of 1900000 lies behind the end of 1800000. 4294968 s
    // are 4294968000 ms, beyond 32 bits: unchecked, they would wrap round to 704 ms and pass as a
    // time within the video.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() / 2)},
        {"zero bytes of a crashed disk", std::string(512, '\0')},
        {"another program's JSON", "{\"rows\": []}"},
        {"a newer format", replaced("\"format\": 1", "\"format\": 2")},
        {"not an object", "[1, 2, 3]"},
        {"a row that is no object", replaced("\"rows\": [", "\"rows\": [ 7,")},
        {"a row without a path", replaced("\"path\": \"/tmp/c.avi\"", "\"path\": \"\"")},
        {"a trim past the end",
         replaced("\"trimEndMs\": \"1800000\"", "\"trimEndMs\": \"3600001\"")},
        {"a trim that wraps",
         replaced("\"trimStartMs\": \"12345\"", "\"trimStartMs\": \"1900000\"")},
        {"a trim in seconds past the end",
         replaced("\"trimEndMs\": \"1800000\"", "\"trimEnd\": \"3601\"")},
        {"a trim in seconds beyond the milliseconds' range",
         replaced("\"trimEndMs\": \"1800000\"", "\"trimEnd\": \"4294968\"")},
        {"a number as text", replaced("\"width\": 1920", "\"width\": \"wide\"")},
        {"a size that is no number", replaced("\"size\": \"123456789012\"", "\"size\": \"big\"")},
        {"broken base64", replaced("\"base64\": \"", "\"base64\": \"!!")},
        {"a table of tracks too long",
         replaced(
             "\"tracks\": [", "\"tracks\": [" +
                                  [] {
                                      std::string t;
                                      // Sixteen entries go in front of the sample's own three,
                                      // which makes nineteen. The comma after the last one is
                                      // valid JSON only because entries follow it.
                                      for (int i = 0; i < 16; ++i)
                                          t += "{\"kind\": 2, \"streamId\": 1},";
                                      return t;
                                  }())},
        {"a track of kind 0", replaced("\"kind\": 3", "\"kind\": 0")},
        {"a subtitle use this build does not know",
         replaced("\"subtitleUse\": 2", "\"subtitleUse\": 7")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CSavedList list;
        // A marker: it survives only if the parser fills the caller's list after the whole text
        // has been accepted.
        list.batch = "untouched";
        std::string why;
        EXPECT_EQ(ParseSourceList(c.text, list, &why), ListReadResult::Damaged);
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(list.batch, "untouched") << "a damaged file changes nothing";
    }
}

// A list written before trims held milliseconds has whole seconds under the old names: they
// keep their meaning.
TEST_F(ListFileTest, AListWrittenInWholeSecondsKeepsItsTrims) {
    std::string text = SourceListText(SampleList());
    // Name and value change together, in the first two rows only. The third keeps "trimEndMs", so
    // one text mixes both spellings and each field has to be read by its own name.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"trimStartMs\": \"12345\"",
                                                                       "\"trimStart\": \"12\""},
                                   {"\"trimEndMs\": \"1800000\"", "\"trimEnd\": \"1800\""},
                                   {"\"trimEndMs\": \"30000\"", "\"trimEnd\": \"30\""}}) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    CSavedList list;
    std::string why;
    ASSERT_EQ(ParseSourceList(text, list, &why), ListReadResult::Read) << why;
    ASSERT_EQ(list.rows.size(), 3u);
    // 12 s times 1000; the 345 ms of the sample were dropped with the old spelling.
    EXPECT_EQ(list.rows[0].item.trimStart, 12000u);
    EXPECT_EQ(list.rows[0].item.trimEnd, 1800000u);
    EXPECT_EQ(list.rows[1].item.trimEnd, 30000u);
    EXPECT_EQ(list.rows[2].item.trimEnd, 5000u);  // still in milliseconds
}

TEST_F(ListFileTest, ADamagedFileIsSetAsideUnderAFreeName) {
    const std::string path = folder_ + "sourcelist.json";
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before
    // it is renamed.
    std::ofstream(path) << "first";
    EXPECT_EQ(SetAsideSourceList(path), path + ".damaged");
    std::ofstream(path) << "second";
    // The first damaged file is still there, so the second gets a number and does not overwrite
    // it.
    EXPECT_EQ(SetAsideSourceList(path), path + ".damaged-2");
    // The file is moved, not copied: nothing may be left under the list's own name.
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
    EXPECT_EQ(Slurp(path + ".damaged"), "first");
    EXPECT_EQ(Slurp(path + ".damaged-2"), "second");
}

// The write goes through a file of its own: one that cannot be made leaves the list as it was,
// and a symbolic link planted at the temporary name is not followed.
TEST_F(ListFileTest, AWriteThatFailsLeavesTheOldListWhole) {
    const std::string path = folder_ + "sourcelist.json";
    ASSERT_TRUE(WriteSourceList(path, "old list"));
    // Has to be the name WriteSourceList makes up for its temporary file. With another scheme
    // there the link would lie unused, the write would succeed and the test would fail.
    const std::string tmp = path + ".tmp" + std::to_string(getpid());
    const std::string victim = folder_ + "victim";
    std::ofstream(victim) << "keep";
    ASSERT_EQ(symlink(victim.c_str(), tmp.c_str()), 0);
    EXPECT_FALSE(WriteSourceList(path, "new list"));
    EXPECT_EQ(Slurp(path), "old list");
    EXPECT_EQ(Slurp(victim), "keep");
    // Without this the next write would fail because of the link and not because of the folder's
    // mode, and the last write could not succeed.
    unlink(tmp.c_str());
    if (geteuid() != 0) {  // root writes anywhere
        // 0500 lets files in the folder be read but none be created, so Slurp still works while
        // the temporary file cannot be made.
        ASSERT_EQ(chmod(folder_.c_str(), 0500), 0);
        EXPECT_FALSE(WriteSourceList(path, "new list"));
        // The last write and the removal in TearDown need the folder writable again.
        chmod(folder_.c_str(), 0700);
        EXPECT_EQ(Slurp(path), "old list");
    }
    // A failed write must leave nothing behind that blocks the next one.
    ASSERT_TRUE(WriteSourceList(path, "new list"));
    EXPECT_EQ(Slurp(path), "new list");
}

}  // namespace
