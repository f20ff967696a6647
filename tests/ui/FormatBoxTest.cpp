// The Output Format box with the shipped profiles: profiles gathered under their category's
// caption, headers that can never be chosen (by mouse, arrow keys or the open list), and the
// choice kept by profile across a restart. The opened box is saved as a screenshot.
#include <QAbstractItemView>
#include <QDir>
#include <QStandardItemModel>
#include <set>

#include "WindowFixture.h"
#include "ui/dialogs/DialogKit.h"
#include "ui/dialogs/DialogRules.h"

using namespace uitest;

namespace {

class FormatBoxTest : public WindowTest {
protected:
    bool IsHeader(QComboBox* box, int row) {
        auto* model = qobject_cast<QStandardItemModel*>(box->model());
        return model && !(model->item(row)->flags() & Qt::ItemIsEnabled);
    }
    // The category a profile row belongs to (by its short name's prefix), -1 none.
    static int CategoryOf(int profile) {
        for (int c = 0; c < dialogs::kFormatCategoryCount; ++c)
            if (Settings().profiles.At(profile)->Has(dialogs::kFormatCategories[c].prefix))
                return c;
        return -1;
    }
};

TEST_F(FormatBoxTest, ProfilesSitUnderTheirCategoryHeaders) {
    Open();
    QComboBox* box = Box(1007);
    EXPECT_EQ(ProfileFromFormatIndex(Settings(), 0), 0);  // "Same as original" first, no header
    EXPECT_FALSE(IsHeader(box, 0));
    int category = -1, headers = 0, profiles = 0;
    for (int row = 1; row < box->count() - 1; ++row) {  // the last row is More/Hide
        if (IsHeader(box, row)) {
            ++headers;
            ++category;
            // headers follow the tree's order and none is empty
            ASSERT_LT(category, dialogs::kFormatCategoryCount);
            while (category < dialogs::kFormatCategoryCount &&
                   box->itemText(row).toStdString() !=
                       dialogs::TrOrKey("OutputFormatDialog",
                                        dialogs::kFormatCategories[category].caption)
                           .toStdString())
                ++category;
            ASSERT_LT(category, dialogs::kFormatCategoryCount) << box->itemText(row).toStdString();
            EXPECT_FALSE(IsHeader(box, row + 1)) << "empty category " << category;
            EXPECT_GE(ProfileFromFormatIndex(Settings(), row), UsedProfileCount(Settings()));
            continue;
        }
        const int p = ProfileFromFormatIndex(Settings(), row);
        ASSERT_LT(p, UsedProfileCount(Settings())) << "row " << row;
        EXPECT_EQ(CategoryOf(p), category) << Settings().profiles.At(p)->ShortName();
        ++profiles;
    }
    // every shown profile is listed, plus the first; a category with none shows no header
    int shown = 0;
    std::set<int> shownCategories;
    for (int p = 1; p < UsedProfileCount(Settings()); ++p)
        if (Settings().choices[p].showprofile) {
            ++shown;
            shownCategories.insert(CategoryOf(p));
        }
    EXPECT_EQ(profiles, shown);
    EXPECT_EQ(headers, static_cast<int>(shownCategories.size()));
    // a profile appended after the old table still appears in its own category's group
    const int hevc = ProfileNamed("generic-hevc-mp4");
    const int vcd = ProfileNamed("disc-vcd");
    int hevcRow = -1, vcdRow = -1;
    for (int row = 0; row < box->count(); ++row) {
        if (ProfileFromFormatIndex(Settings(), row) == hevc)
            hevcRow = row;
        if (ProfileFromFormatIndex(Settings(), row) == vcd)
            vcdRow = row;
    }
    EXPECT_GT(hevcRow, 0);
    EXPECT_LT(hevcRow, vcdRow);
}

// A new user's box leads with today's formats; the dated devices wait under "More Output
// Formats", and ticking them there brings them back at their category's end.
TEST_F(FormatBoxTest, TodaysFormatsFirstAndDatedDevicesUnderMore) {
    Open();
    QComboBox* box = Box(1007);
    auto shortNameAt = [&](int row) {
        const int p = ProfileFromFormatIndex(Settings(), row);
        return p < UsedProfileCount(Settings()) ? Settings().profiles.At(p)->ShortName()
                                                : std::string("-");
    };
    const std::vector<std::string> lead = {"original",          "-",
                                           "generic-mp4",       "generic-hevc-mp4",
                                           "generic-av1-mp4",   "generic-webupload",
                                           "generic-phone-h264"};
    for (int row = 0; row < static_cast<int>(lead.size()); ++row)
        EXPECT_EQ(shortNameAt(row), lead[row]) << "row " << row;
    std::set<std::string> listed;
    for (int row = 0; row < box->count(); ++row)
        listed.insert(shortNameAt(row));
    for (const char* dated : {"blackberry-bold", "palm-pre", "microsoft-zune", "nokia-s40",
                              "motorola-razr", "sonyericsson-k800", "apple-ipod"})
        EXPECT_EQ(listed.count(dated), 0u) << dated;
    for (const char* today : {"apple-iphone", "disc-dvd", "disc-dvdimg", "generic-tv-hevc",
                              "generic-flv", "microsoft-xbox360"})
        EXPECT_EQ(listed.count(today), 1u) << today;
    EXPECT_EQ(box->itemText(box->count() - 1).toStdString(), Main("More Output Formats"));

    // A profile keeps its index: picking H.265 MP4 stores its table index.
    PickProfile(ProfileNamed("generic-hevc-mp4"));
    EXPECT_EQ(Settings().OutputFormat, ProfileNamed("generic-hevc-mp4"));
    EXPECT_EQ(box->currentIndex(), 3);
}

TEST_F(FormatBoxTest, KeysSkipHeadersAndTheChoiceIsKeptByProfile) {
    Open();
    QComboBox* box = Box(1007);
    // the last generic profile: Down goes past the disc header to the first disc profile
    int lastGeneric = -1;
    for (int row = 0; row < box->count(); ++row) {
        const int p = ProfileFromFormatIndex(Settings(), row);
        if (p < UsedProfileCount(Settings()) && CategoryOf(p) == 0)
            lastGeneric = row;
    }
    ASSERT_GT(lastGeneric, 0);
    ASSERT_TRUE(IsHeader(box, lastGeneric + 1));
    PickProfile(ProfileFromFormatIndex(Settings(), lastGeneric));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->currentIndex(), lastGeneric + 2);
    EXPECT_EQ(CategoryOf(W().ProfileFromFormatList()), 1);
    EXPECT_EQ(Settings().OutputFormat, W().ProfileFromFormatList());
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->currentIndex(), lastGeneric);

    // in the open list as well: Down from the last generic entry, then Return
    box->showPopup();
    QAbstractItemView* view = box->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    view->setCurrentIndex(box->model()->index(lastGeneric, 0));
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(view->currentIndex().row(), lastGeneric + 2);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(box->currentIndex(), lastGeneric + 2);

    // the saved profile is named by its index in the table and comes back under its group
    // after a restart
    const int apple = ProfileNamed("apple-hevc");
    ASSERT_GE(apple, 50);
    PickProfile(apple);
    EXPECT_EQ(Settings().OutputFormat, apple);
    W().OnExit();
    Close();
    StartUp();
    EXPECT_EQ(Settings().OutputFormat, apple);
    Open();
    EXPECT_EQ(W().ProfileFromFormatList(), apple);
    EXPECT_EQ(Box(1007)->currentText().toStdString(), Settings().profiles.At(apple)->SectionName());
}

// The opened box, for docs/screenshots/ when VC_SCREENSHOT_DIR is set.
TEST_F(FormatBoxTest, OpenedBoxScreenshot) {
    Open();
    const QString dir = qEnvironmentVariableIsSet("VC_SCREENSHOT_DIR")
                            ? qEnvironmentVariable("VC_SCREENSHOT_DIR")
                            : QString::fromStdString(root_);
    QDir().mkpath(dir);
    for (const char* language : {"English", "German"}) {
        Settings().LanguageFileName = language;
        ASSERT_TRUE(Lang().Load(LanguageFilePath(prog_, language)));
        W().Relocalise();
        PickProfile(ProfileNamed("generic-hevc-mp4"));
        QComboBox* box = Box(1007);
        box->view()->window()->resize(box->view()->window()->width(), 560);
        box->showPopup();
        QWidget* popup = box->view()->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        QTest::qWait(50);
        const QPixmap shot = popup->grab();
        ASSERT_FALSE(shot.isNull());
        const QString code = std::string(language) == "German" ? "de" : "en";
        EXPECT_TRUE(shot.save(dir + "/main-format-box-" + code + ".png"));
        box->hidePopup();
    }
}

}  // namespace
