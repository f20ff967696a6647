// The work file: removed when its owner goes away unless published, published only where
// nothing is in the way, and announced to the host while it exists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "../platform/TempDir.h"
#include "WorkFile.h"

namespace {

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// A missing file reads as an empty string, so comparing the result with non-empty text also proves
// that the file exists.
std::string Read(const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(WorkFile, RemovedWhenItsOwnerGoesAwayUnpublished) {
    TempDir dir;
    const std::string target = dir / "out.mpg";
    // Declared outside the block because the callback still appends to it while the work file is
    // being destroyed.
    std::vector<std::string> heard;
    std::string path;
    {
        venc::WorkFile work([&](const std::string& p) { heard.push_back(p); });
        std::string error;
        ASSERT_TRUE(work.Create(target, &error)) << error;
        path = work.Path();
        EXPECT_TRUE(Exists(path));
        // A result of 0 means the path starts with this prefix; a match further along would fail.
        EXPECT_EQ(path.find(dir.Path() + "."), 0u);  // hidden, beside the target
    }
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(Exists(target));
    // Comparing the whole list also rules out repeats: the path once on creation, then one empty
    // string on removal.
    EXPECT_EQ(heard, (std::vector<std::string>{path, ""}));
}

TEST(WorkFile, PublishedFileStaysUnderTheTargetsName) {
    TempDir dir;
    const std::string target = dir / "out.mpg";
    std::vector<std::string> heard;
    {
        venc::WorkFile work([&](const std::string& p) { heard.push_back(p); });
        std::string error;
        ASSERT_TRUE(work.Create(target, &error)) << error;
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before it is published.
        std::ofstream(work.Path()) << "picture";
        ASSERT_TRUE(work.PublishAs(target, &error)) << error;
        EXPECT_FALSE(work.Held());
        // Holds whether Path() keeps the old name or turns empty, since access() fails on an empty
        // path too.
        EXPECT_FALSE(Exists(work.Path()));
    }
    EXPECT_EQ(Read(target), "picture");
    // Must be an ASSERT, as heard[1] would be out of range in a shorter list. Counting after the
    // block shows that destruction announces nothing more.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], "");
}

TEST(WorkFile, NeverReplacesAFileThatAppearedMeanwhile) {
    TempDir dir;
    const std::string target = dir / "out.mpg";
    std::string path;
    {
        venc::WorkFile work;
        std::string error;
        ASSERT_TRUE(work.Create(target, &error)) << error;
        path = work.Path();
        // Takes the target name between Create and PublishAs, the window in which another program
        // could do so.
        std::ofstream(target) << "someone else's";
        EXPECT_FALSE(work.PublishAs(target, &error));
        EXPECT_NE(error.find("appeared during the run"), std::string::npos) << error;
        // A refused publish leaves the work file owned, so the end of the block still removes it.
        EXPECT_TRUE(work.Held());
    }
    EXPECT_EQ(Read(target), "someone else's");
    EXPECT_FALSE(Exists(path));
}

TEST(WorkFile, TakenNamesAreSkippedAndAMissingFolderIsAnError) {
    TempDir dir;
    const std::string target = dir / "out.mpg";
    // Both stay alive together, so the second Create meets the first one's file.
    venc::WorkFile first, second;
    std::string error;
    ASSERT_TRUE(first.Create(target, &error)) << error;
    ASSERT_TRUE(second.Create(target, &error)) << error;
    EXPECT_NE(first.Path(), second.Path());

    venc::WorkFile nowhere;
    EXPECT_FALSE(nowhere.Create(dir / "missing/out.mpg", &error));
    EXPECT_NE(error.find("cannot create a file in the output folder"), std::string::npos) << error;
    EXPECT_FALSE(nowhere.Held());
}

}  // namespace
