// The Video CD description file: exact layout, disc classes, sequence ids, escaping, and
// validity against the format's own document type definition.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "TestFiles.h"
#include "disc/VcdXmlWriter.h"

namespace {

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/vc-disc-writer-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

TEST(VcdXmlWriter, OneFileGivesTheWholeDocumentLineByLine) {
    CVcdXmlWriter w;
    w.SetVolumeId("MyDisc");
    w.mpegFiles = {"/home/u/Videos/__tempFolder__/001.mpg"};
    const std::string expected =
        "<?xml version=\"1.0\"?>\r\n"
        "<!DOCTYPE videocd PUBLIC \"-//GNU//DTD VideoCD//EN\" "
        "\"http://www.gnu.org/software/vcdimager/videocd.dtd\">\r\n"
        "<videocd xmlns=\"http://www.gnu.org/software/vcdimager/1.0/\" class=\"vcd\" "
        "version=\"2.0\">\r\n"
        "  <info>\r\n"
        "    <album-id/>\r\n"
        "    <volume-count>1</volume-count>\r\n"
        "    <volume-number>1</volume-number>\r\n"
        "    <restriction>0</restriction>\r\n"
        "  </info>\r\n"
        "  <pvd>\r\n"
        "    <volume-id>MyDisc</volume-id>\r\n"
        "    <system-id>CD-RTOS CD-BRIDGE</system-id>\r\n"
        "    <application-id>Video Maker</application-id>\r\n"
        "    <preparer-id/>\r\n"
        "    <publisher-id>Maker Soft</publisher-id>\r\n"
        "  </pvd>\r\n"
        "  <sequence-items>\r\n"
        "    <sequence-item src=\"/home/u/Videos/__tempFolder__/001.mpg\" id=\"seq_0_movie\"/>\r\n"
        "  </sequence-items>\r\n"
        "</videocd>\r\n";
    EXPECT_EQ(w.BuildText("Video Maker", "Maker Soft"), expected);

    TempDir dir;
    const std::string file = dir.Path() + "/vcd.xml";
    ASSERT_EQ(w.Write(file, "Video Maker", "Maker Soft"), 0);
    EXPECT_EQ(ReadWholeFile(file), expected);  // bytes as built: no BOM, CR LF to the last line
}

TEST(VcdXmlWriter, NewWriterDefaults) {
    CVcdXmlWriter w;
    EXPECT_EQ(w.discType, 3);
    EXPECT_TRUE(w.mpegFiles.empty());
    EXPECT_STREQ(w.volumeId, "no_volume");
}

TEST(VcdXmlWriter, DiscTypeSelectsClassAndVersion) {
    struct Case {
        int discType;
        const char* root;  // empty: Write fails
    } cases[] = {
        {1, "class=\"vcd\" version=\"1.0\">"},
        {2, "class=\"vcd\" version=\"1.1\">"},
        {3, "class=\"vcd\" version=\"2.0\">"},
        {4, "class=\"svcd\" version=\"1.0\">"},
        {5, "class=\"hqvcd\" version=\"1.0\">"},
        {0, ""},
        {6, ""},
        {-3, ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.discType);
        CVcdXmlWriter w;
        w.discType = c.discType;
        const std::string file = dir.Path() + "/t" + std::to_string(c.discType + 10) + ".xml";
        if (*c.root) {
            ASSERT_EQ(w.Write(file, "A", "B"), 0);
            EXPECT_NE(ReadWholeFile(file).find(c.root), std::string::npos);
        } else {
            EXPECT_EQ(w.Write(file, "A", "B"), -1);
            EXPECT_NE(access(file.c_str(), F_OK), 0) << "nothing may be written";
        }
    }
}

TEST(VcdXmlWriter, SequenceIdsAndVolumeCountsFollowTheFileList) {
    CVcdXmlWriter w;
    w.mpegFiles = {"/w/001.mpg", "/w/002.mpg", "/w/003.mpg"};
    const std::string text = w.BuildText("A", "B");
    EXPECT_NE(text.find("    <volume-count>3</volume-count>\r\n"), std::string::npos);
    EXPECT_NE(text.find("    <volume-number>3</volume-number>\r\n"), std::string::npos);
    EXPECT_NE(text.find("  <sequence-items>\r\n"
                        "    <sequence-item src=\"/w/001.mpg\" id=\"seq_0_movie\"/>\r\n"
                        "    <sequence-item src=\"/w/002.mpg\" id=\"seq_1_movie\"/>\r\n"
                        "    <sequence-item src=\"/w/003.mpg\" id=\"seq_2_movie\"/>\r\n"
                        "  </sequence-items>\r\n"),
              std::string::npos);

    // No files: the element stays, empty, and both counts are 0.
    CVcdXmlWriter empty;
    const std::string none = empty.BuildText("A", "B");
    EXPECT_NE(none.find("  <sequence-items>\r\n  </sequence-items>\r\n"), std::string::npos);
    EXPECT_NE(none.find("<volume-count>0</volume-count>"), std::string::npos);
    EXPECT_NE(none.find("<volume-number>0</volume-number>"), std::string::npos);
}

TEST(VcdXmlWriter, EscapesMarkupAndEveryCharacterBeyondAsciiInPaths) {
    struct Case {
        const char* path;
        const char* escaped;
    } cases[] = {
        {"/a/b&c.mpg", "/a/b&#038;c.mpg"},
        {"/a/\xC3\xBC.mpg", "/a/&#252;.mpg"},                            // ü (0xFC)
        {"/a/\xC3\xA9t\xC3\xA9", "/a/&#233;t&#233;"},                    // é
        {"/a/\xC3\xA3.mpg", "/a/&#227;.mpg"},                            // ã (0xE3)
        {"/a/\xC3\x86r\xC3\xB8", "/a/&#198;r&#248;"},                    // Ærø
        {"/a/\xC2\xA1\xC2\xBC\xC3\x91", "/a/&#161;&#188;&#209;"},        // ¡ ¼ Ñ
        {"/a/\xE6\x97\xA5\xE6\x9C\xAC.mpg", "/a/&#26085;&#26412;.mpg"},  // 日本
        {"/\xD0\x92\xD0\xB8", "/&#1042;&#1080;"},                        // Ви
        {"/\xF0\x9F\x8E\xAC", "/&#127916;"},                             // a clapper board emoji
        {"/a/x<y>\"z\".mpg", "/a/x&#060;y&#062;&#034;z&#034;.mpg"},
        {"/a/it's_a\\b.mpg", "/a/it's_a\\b.mpg"},  // apostrophe, backslash, underscore kept
        {"/a/\xE9.mpg", "/a/\xE9.mpg"},            // a lone non-UTF-8 byte is copied as it is
        {"/a/\xC3", "/a/\xC3"},                    // truncated sequence at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CVcdXmlWriter::EscapePath(c.path), c.escaped);
    }

    // Only src is escaped: the volume identifier and the brand go in unchanged.
    CVcdXmlWriter w;
    w.SetVolumeId("Disc\xC3\xA9");
    w.mpegFiles = {"/x/\xC3\xA9.mpg"};
    const std::string text = w.BuildText("App\xC3\xA9", "Co");
    EXPECT_NE(text.find("<volume-id>Disc\xC3\xA9</volume-id>"), std::string::npos);
    EXPECT_NE(text.find("<application-id>App\xC3\xA9</application-id>"), std::string::npos);
    EXPECT_NE(text.find("src=\"/x/&#233;.mpg\""), std::string::npos);
}

TEST(VcdXmlWriter, VolumeIdIsCutToItsFieldWithoutSplittingACharacter) {
    CVcdXmlWriter w;
    w.SetVolumeId(std::string(200, 'A'));
    EXPECT_EQ(std::string(w.volumeId), std::string(127, 'A'));
    // 126 ASCII bytes and then a two-byte character: it does not fit whole, so it goes.
    w.SetVolumeId(std::string(126, 'B') + "\xC3\xA9" + "tail");
    EXPECT_EQ(std::string(w.volumeId), std::string(126, 'B'));
}

TEST(VcdXmlWriter, WriteFailuresReturnMinusOne) {
    TempDir dir;
    CVcdXmlWriter w;
    EXPECT_EQ(w.Write("", "A", "B"), -1);
    EXPECT_EQ(w.Write(dir.Path() + "/missing/vcd.xml", "A", "B"), -1);
    EXPECT_EQ(w.Write(dir.Path(), "A", "B"), -1);  // a folder, not a file

    // An existing file is replaced; a symbolic link at the path is not followed.
    const std::string file = dir.Path() + "/vcd.xml";
    { std::ofstream(file) << std::string(5000, 'x'); }
    ASSERT_EQ(w.Write(file, "A", "B"), 0);
    EXPECT_EQ(ReadWholeFile(file), w.BuildText("A", "B"));
    const std::string victim = dir.Path() + "/victim";
    { std::ofstream(victim) << "keep"; }
    const std::string link = dir.Path() + "/link.xml";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    EXPECT_EQ(w.Write(link, "A", "B"), -1);
    EXPECT_EQ(ReadWholeFile(victim), "keep");
}

// The written file validates against the DTD that vcdxbuild itself declares, offline, even
// with a file name full of markup characters.
TEST(VcdXmlWriter, ValidatesAgainstTheVideoCdDtd) {
    if (Shell("command -v vcdxbuild >/dev/null && command -v xmllint >/dev/null") != 0) {
        GTEST_SKIP() << "vcdxbuild or xmllint missing";
    }
    TempDir dir;
    const std::string dtd = dir.Path() + "/videocd.dtd";
    ASSERT_EQ(Shell("vcdxbuild --dump-dtd > '" + dtd + "'"), 0);
    const std::string catalog = dir.Path() + "/catalog.xml";
    {
        std::ofstream c(catalog);
        c << "<?xml version=\"1.0\"?>\n"
             "<catalog xmlns=\"urn:oasis:names:tc:entity:xmlns:xml:catalog\">\n"
             "  <public publicId=\""
          << kVideoCdPublicId << "\" uri=\"file://" << dtd
          << "\"/>\n"
             "  <system systemId=\""
          << kVideoCdSystemId << "\" uri=\"file://" << dtd << "\"/>\n</catalog>\n";
    }
    CVcdXmlWriter w;
    w.discType = 4;
    w.SetVolumeId("MyDisc");
    w.mpegFiles = {
        "/v/a&b<c>\"d\" \xC3\xA9\xE6\x97\xA5 \xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE.mpg",
        "/v/002.mpg"};
    const std::string xml = dir.Path() + "/vcd.xml";
    ASSERT_EQ(w.Write(xml, "Video Maker", "Maker Soft"), 0);
    EXPECT_EQ(Shell("XML_CATALOG_FILES='" + catalog + "' xmllint --nonet --noout --valid '" + xml +
                    "' 2>'" + dir.Path() + "/err'"),
              0)
        << ReadWholeFile(dir.Path() + "/err");
    // The parser reads the escaped name back as the original one.
    EXPECT_EQ(
        Shell("xmllint --nonet --xpath 'string(//*[local-name()=\"sequence-item\"][1]/@src)' '" +
              xml + "' > '" + dir.Path() + "/src' 2>/dev/null"),
        0);
    EXPECT_EQ(ReadWholeFile(dir.Path() + "/src"),
              "/v/a&b<c>\"d\" \xC3\xA9\xE6\x97\xA5 \xD0\x92\xD0\xB8\xD0\xB4\xD0\xB5\xD0\xBE.mpg\n");
    // Nothing beyond ASCII is left in the file for vcdxbuild to misread.
    const std::string text = ReadWholeFile(xml);
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; }));
}

// Every printable ASCII character but the markup ones is copied; every code point beyond
// ASCII, of every UTF-8 length, becomes its decimal reference.
TEST(VcdXmlWriter, EscapesExactlyMarkupAndNonAscii) {
    for (unsigned cp = 0x20; cp < 0x7F; ++cp) {
        const std::string one(1, static_cast<char>(cp));
        char ref[8];
        snprintf(ref, sizeof(ref), "&#%03u;", cp);
        const bool escaped = cp == '&' || cp == '<' || cp == '>' || cp == '"';
        EXPECT_EQ(CVcdXmlWriter::EscapePath(one), escaped ? std::string(ref) : one) << cp;
    }
    struct Case {
        const char* utf8;
        const char* escaped;
    } cases[] = {
        {"\xC2\x80", "&#128;"},           {"\xC3\xBF", "&#255;"},
        {"\xC4\x80", "&#256;"},           {"\xDF\xBF", "&#2047;"},
        {"\xE0\xA0\x80", "&#2048;"},      {"\xEF\xBF\xBD", "&#65533;"},
        {"\xF0\x90\x80\x80", "&#65536;"}, {"\xF4\x8F\xBF\xBF", "&#1114111;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CVcdXmlWriter::EscapePath(c.utf8), c.escaped) << c.escaped;
    // Overlong forms are no characters: their bytes stay as they are.
    EXPECT_EQ(CVcdXmlWriter::EscapePath("\xC0\xAF"), "\xC0\xAF");
}
