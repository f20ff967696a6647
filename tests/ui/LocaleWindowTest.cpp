// The window under a comma-decimal locale, as most of Europe runs it: adding files must not
// depend on how the locale writes numbers.
#include "CommaLocale.h"
#include "WindowFixture.h"

using namespace uitest;

namespace {

TEST_F(WindowTest, AddsFilesUnderACommaDecimalLocaleAndNamesAMissingOne) {
    SKIP_WITHOUT_COMMA_LOCALE();
    const std::string clip = MakeClip("Видео clip.avi", 2, "175x97");
    const std::string missing = root_ + "weg.avi";
    // QApplication took the locale of the environment at its start; switch as a German
    // desktop session would have it.
    testlocale::ScopedCommaDecimal german;
    ASSERT_TRUE(german.Ok());
    Open();
    filesToOpen = QStringList{QString::fromStdString(clip), QString::fromStdString(missing)};
    W().OnAddFiles();

    ASSERT_EQ(W().RowCount(), 1) << ToolLog();
    EXPECT_EQ(W().RowText(0, 0), clip);
    EXPECT_EQ(W().RowText(0, 1), "175 X 97");
    EXPECT_EQ(W().RowText(0, 3), "00:00:02");
    // One message only: the missing file, said to be missing rather than unsupported.
    ASSERT_EQ(boxes.size(), 1u);
    const std::string text = boxes[0].text.toStdString();
    EXPECT_NE(text.find(missing), std::string::npos) << text;
    EXPECT_NE(text.find(Main("Source missing")), std::string::npos) << text;
    EXPECT_EQ(text.find(Main("Unsupported  video")), std::string::npos) << text;
    EXPECT_TRUE(W().isEnabled());
}

}  // namespace
