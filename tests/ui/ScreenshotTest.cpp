// The window in each shipped language, with a plain and a disc-image profile: every text fits
// its control, no two visible controls overlap, and a screenshot is saved. Screenshots go to
// $VC_SCREENSHOT_DIR when set (docs/screenshots/ for the README), else to the test's folder.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "WindowFixture.h"
#include "ui/controls/SizeRange.h"

using namespace uitest;

namespace {

// The '&' marks a shortcut key and is not drawn, so it must not count in the measured width.
QString Plain(QString text) {
    return text.remove('&');
}

// Controls whose text does not fit their rectangle.
std::vector<std::string> ClippedTexts(QWidget& window) {
    // Each kind of control has its own way to say how much room its text needs; what does not fit
    // comes back as one line with the control's name, its text and the numbers, and an empty
    // result means that it all fits.
    std::vector<std::string> clipped;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window) || !w->objectName().startsWith('c'))
            continue;
        int need = 0;
        QString text;
        // The wrapping label has to be asked before the plain one: its text may well be longer
        // than the control is wide, so only the height it needs at its present width counts.
        if (auto* l = qobject_cast<QLabel*>(w); l && l->wordWrap()) {
            text = l->text();
            if (l->heightForWidth(l->width()) > l->height())
                clipped.push_back(w->objectName().toStdString() + " \"" + text.toStdString() +
                                  "\" does not wrap into its height");
            continue;
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            text = l->text();
            need = l->fontMetrics().horizontalAdvance(text);
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            text = c->text();
            // The size hint takes in the tick box and the gap beside it, which the text's own
            // width would leave out.
            need = c->sizeHint().width();
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            text = Plain(b->text());
            // Six pixels are kept for the button's edges: a text of 60 px in a button of 65 px is
            // reported, as 66 > 65.
            need = b->fontMetrics().horizontalAdvance(text) + 6;
        } else if (auto* t = qobject_cast<QToolButton*>(w)) {
            text = Plain(t->text());
            need = t->fontMetrics().horizontalAdvance(text);
        } else {
            continue;
        }
        if (need > w->width())
            clipped.push_back(w->objectName().toStdString() + " \"" + text.toStdString() +
                              "\" needs " + std::to_string(need) + " px, has " +
                              std::to_string(w->width()));
    }
    return clipped;
}

// Compares each pair of shown direct children once, as j starts behind i. Only siblings are taken
// because geometry() is relative to the parent. Controls that merely touch do not count: columns 0
// to 9 and 10 to 19 share no pixel.
std::vector<std::string> Overlaps(QWidget& window) {
    std::vector<QWidget*> shown;
    for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisibleTo(&window) && w->objectName().startsWith('c') &&
            w->objectName() != "c1069")  // the meter's frame holds the meter
            shown.push_back(w);
    std::vector<std::string> found;
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                found.push_back(shown[i]->objectName().toStdString() + " & " +
                                shown[j]->objectName().toStdString());
    return found;
}

class ScreenshotTest : public WindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ScreenshotTest, TextsFitNothingOverlapsAndScreenshotsAreSaved) {
    const std::string language = GetParam();
    Settings().LanguageFileName = language;
    ASSERT_TRUE(Lang().Load(LanguageFilePath(prog_, language)));
    Settings().OutputFolder = "/home/user/Videos/Converted/";
    Open();
    // Shows that the window took up the loaded language before anything is measured.
    EXPECT_EQ(W().findChild<QToolButton*>("c1000")->text().toStdString(), Main("Add Files"));
    AddFakeRow("/home/user/Videos/Holiday 2024 - the beach.avi", 754, 1280, 720);
    AddFakeRow("/home/user/Videos/birthday.mp4", 1921, 1920, 1080);
    AddFakeRow("/home/user/Videos/Garden/tour.mkv", 402, 720, 576);
    // The third row stays in the list but must not count in the meter's value below.
    W().SetRowChecked(2, false);
    W().SelectRows({1});
    const QString dir = qEnvironmentVariableIsSet("VC_SCREENSHOT_DIR")
                            ? qEnvironmentVariable("VC_SCREENSHOT_DIR")
                            : QString::fromStdString(root_);
    QDir().mkpath(dir);
    const std::string lang = language == "English" ? "en" : language == "German" ? "de" : language;
    struct Shot {
        int profile;
        const char* name;
    } shots[] = {{ProfileNamed("mp4"), "plain"}, {ProfileNamed("dvdimg"), "dvdimage"}};
    for (const Shot& s : shots) {
        ASSERT_GE(s.profile, 0);
        PickProfile(s.profile);
        Settle();
        SCOPED_TRACE(std::string(s.name) + " " + language);
        // These failures do not end the test, so one run lists each clipped text and still saves
        // the picture that shows it.
        for (const std::string& c : ClippedTexts(W()))
            ADD_FAILURE() << "clipped: " << c;
        for (const std::string& o : Overlaps(W()))
            ADD_FAILURE() << "overlap: " << o;
        const QPixmap shot = W().grab();
        ASSERT_FALSE(shot.isNull());
        // Gives names such as main-plain-en.png and main-dvdimage-de.png.
        const QString file =
            dir + QStringLiteral("/main-%1-%2.png")
                      .arg(QString::fromLatin1(s.name), QString::fromStdString(lang));
        EXPECT_TRUE(shot.save(file)) << file.toStdString();
    }
    auto* meter = W().findChild<CSizeRange*>("meter");
    EXPECT_TRUE(meter->isVisible());
    // Only the two checked rows count, in whole minutes: 754 + 1921 = 2675 seconds, which gives
    // 44. With the unchecked 402 seconds it would be 51.
    EXPECT_EQ(meter->GetValue(), (754 + 1921) / 60);
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenshotTest, ::testing::Values("English", "German"));

}  // namespace
