// The Output Format box with the shipped profiles: profiles gathered under their category's
// caption, headers that can never be chosen (by mouse, arrow keys or the open list), and the
// choice kept by profile across a restart. The opened box is saved as a screenshot.
#include <QAbstractItemView>
#include <QDir>
#include <QStandardItemModel>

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
    EXPECT_EQ(headers, dialogs::kFormatCategoryCount);
    EXPECT_EQ(profiles + 1, UsedProfileCount(Settings()));  // all listed, plus the first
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
    PickProfile(ProfileNamed("generic-hevc-mp4"));
    QComboBox* box = Box(1007);
    box->view()->window()->resize(box->view()->window()->width(), 560);
    box->showPopup();
    QWidget* popup = box->view()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    QTest::qWait(50);
    const QString dir = qEnvironmentVariableIsSet("VC_SCREENSHOT_DIR")
                            ? qEnvironmentVariable("VC_SCREENSHOT_DIR")
                            : QString::fromStdString(root_);
    QDir().mkpath(dir);
    const QPixmap shot = popup->grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(dir + "/main-format-box-en.png"));
    box->hidePopup();
}

}  // namespace
