// A switch of language reaches every word the window shows: each widget's tool tip, the Stop
// question's buttons, and the texts Qt's own dialogs bring.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <map>

#include "WindowFixture.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/main/AboutDialog.h"

using namespace uitest;

namespace {

// Every widget's tool tip (with the tips of the list's rows), by a name that stays the same
// across a switch: the object name, else the class and its place among its kind.
std::map<std::string, QString> ToolTips(QWidget& window, QTreeWidget* list) {
    std::map<std::string, QString> tips;
    std::map<std::string, int> unnamed;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        std::string name = w->objectName().toStdString();
        if (name.empty()) {
            name = w->metaObject()->className();
            name += "#" + std::to_string(unnamed[name]++);
        }
        tips[name] = w->toolTip();
    }
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        for (int c = 0; c < list->columnCount(); ++c)
            tips["row " + std::to_string(r) + "/" + std::to_string(c)] =
                list->topLevelItem(r)->toolTip(c);
    return tips;
}

}  // namespace

class LanguageSwitchTest : public WindowTest {
protected:
    void Switch(const char* language) {
        Settings().LanguageFileName = language;
        ASSERT_TRUE(Lang().Load(LanguageFilePath(prog_, language)));
        W().Relocalise();
        Settle();
    }
};

TEST_F(LanguageSwitchTest, EveryToolTipFollowsTheLanguageThereAndBack) {
    Open();
    AddFakeRow("/home/user/Videos/holiday.avi", 754, 1280, 720);
    AddFakeRow("/home/user/Videos/small.avi", 60, 320, 240);
    // A converted row whose size was made smaller carries a tip of its own.
    IConverterView::RowReport shrunk;
    shrunk.shrunk = true;
    W().RowFinished(1, shrunk);
    Switch("English");  // the status line's totals count the rows added above
    const std::map<std::string, QString> english = ToolTips(W(), List());

    Switch("German");
    // A batch's progress line in German, then the batch ends.
    W().SetBusy(true);
    IConverterView::BatchProgress p;
    p.fileIndex = 1;
    p.fileCount = 2;
    p.batchPercent = 40;
    p.batchSecondsLeft = 90;
    W().BatchProgressChanged(p);
    const QString germanLine = StatusLine();
    EXPECT_EQ(Control<QLabel>(1036)->toolTip(), germanLine);
    W().SetBusy(false);
    W().ResetProgressLine();
    const std::map<std::string, QString> german = ToolTips(W(), List());
    ASSERT_EQ(german.size(), english.size());
    for (const auto& [name, tip] : english) {
        // A row's first column shows its path, in no language.
        if (!tip.isEmpty() && name.rfind("/0") != name.size() - 2)
            EXPECT_NE(german.at(name), tip) << name << " kept its English tip";
    }

    Switch("English");
    const std::map<std::string, QString> back = ToolTips(W(), List());
    for (const auto& [name, tip] : english)
        EXPECT_EQ(back.at(name), tip) << name;
    for (const auto& [name, tip] : back)
        EXPECT_FALSE(tip.contains(germanLine) && !germanLine.isEmpty()) << name;
}

TEST_F(LanguageSwitchTest, StopQuestionsButtonsNameWhatTheyDo) {
    Open();
    for (const char* language : {"English", "German"}) {
        SCOPED_TRACE(language);
        Switch(language);
        boxes.clear();
        answers = {BoxAnswer::Cancel};
        W().SetBusy(true);
        W().OnStop();
        W().SetBusy(false);
        ASSERT_EQ(boxes.size(), 1u);
        // The box as it is drawn: the two buttons with the action's words, Escape keeps on.
        const std::unique_ptr<QMessageBox> box = MakeBox(&W(), boxes[0]);
        const QString stop = box->button(QMessageBox::Ok)->text();
        const QString keep = box->button(QMessageBox::Cancel)->text();
        EXPECT_EQ(stop.toStdString(), Main("Stop Button"));
        EXPECT_EQ(keep.toStdString(), Main("Keep Button"));
        EXPECT_NE(stop.toStdString(), Tr("General", "OK"));
        EXPECT_NE(keep.toStdString(), Tr("General", "Cancel"));
        box->show();
        QTest::keyClick(box.get(), Qt::Key_Escape);
        EXPECT_EQ(box->clickedButton(), box->button(QMessageBox::Cancel)) << "Escape keeps on";
        // Neither button's words are the question's: "cancel" no longer answers "cancel?".
        const QString question = box->text();
        EXPECT_FALSE(question.contains(keep, Qt::CaseInsensitive));
    }
    EXPECT_EQ(Main("Stop Button"), "Konvertierung beenden");
    EXPECT_EQ(Main("Keep Button"), "Weiter konvertieren");
    // Answered "keep": the batch was never asked to stop; the other boxes keep OK and Cancel.
    EXPECT_TRUE(boxes[0].okText.size() > 0);
    const std::unique_ptr<QMessageBox> plain =
        MakeBox(&W(), {QStringLiteral("?"), QString(), BoxButtons::OkCancel, BoxIcon::None});
    EXPECT_EQ(plain->button(QMessageBox::Ok)->text().toStdString(), Tr("General", "OK"));
    EXPECT_EQ(plain->button(QMessageBox::Cancel)->text().toStdString(), Tr("General", "Cancel"));
}

TEST_F(LanguageSwitchTest, QtsOwnDialogsSpeakTheChosenLanguage) {
    Open();
    auto lookIn = [] {
        QFileDialog d(nullptr, QStringLiteral("x"));
        d.setOption(QFileDialog::DontUseNativeDialog);
        auto* label = d.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        auto* buttons = d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        EXPECT_NE(label, nullptr);
        EXPECT_NE(buttons, nullptr);
        QString cancel;
        if (buttons && buttons->button(QDialogButtonBox::Cancel))
            cancel = buttons->button(QDialogButtonBox::Cancel)->text();
        return std::make_pair(label ? label->text() : QString(), cancel);
    };
    const auto english = lookIn();
    EXPECT_EQ(english.first, QStringLiteral("Look in:"));
    Switch("German");
    const auto german = lookIn();
    EXPECT_EQ(german.first, QStringLiteral("Suchen in:"));
    EXPECT_EQ(german.second, QStringLiteral("Abbrechen"));
    Switch("English");
    EXPECT_EQ(lookIn(), english) << "back in English, Qt's translation is gone";
}

TEST_F(LanguageSwitchTest, AboutsLicenceLinesComeFromTheLanguageFile) {
    Open();
    Switch("German");
    CAboutDialog about(&W());
    const std::string text = about.ComponentsText().toStdString();
    for (const char* key : {"Licence FFmpeg", "Licence vcdimager", "Licence icon theme"}) {
        const std::string words = Tr("AboutDialog", key);
        EXPECT_FALSE(words.empty()) << key;
        EXPECT_NE(text.find(words), std::string::npos) << key << " in\n" << text;
    }
    EXPECT_EQ(text.find("separate program"), std::string::npos) << text;
    EXPECT_EQ(text.find("or later"), std::string::npos) << text;
}

// The language list as a user opens it, each language in its own words whatever the language
// in force; saved as a screenshot (the dialog with its open list drawn over it).
TEST_F(LanguageSwitchTest, LanguageListScreenshot) {
    Open();
    const QString dir = qEnvironmentVariableIsSet("VC_SCREENSHOT_DIR")
                            ? qEnvironmentVariable("VC_SCREENSHOT_DIR")
                            : QString::fromStdString(root_);
    QDir().mkpath(dir);
    for (const char* language : {"English", "German"}) {
        Switch(language);
        CSettingsDialog d(
            Settings(), prog_, [] {}, &W());
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        QComboBox* list = d.LanguageList();
        QStringList entries;
        for (int i = 0; i < list->count(); ++i)
            entries << list->itemText(i);
        EXPECT_EQ(entries, (QStringList{"English", "Deutsch"})) << language;
        list->showPopup();
        QWidget* popup = list->view()->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        QTest::qWait(50);
        QPixmap shot = d.grab();
        {
            QPainter painter(&shot);
            painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - d.mapToGlobal(QPoint(0, 0)),
                               popup->grab());
        }
        const QString code = std::string(language) == "German" ? "de" : "en";
        EXPECT_TRUE(shot.save(dir + "/settings-language-list-" + code + ".png"));
        list->hidePopup();
        d.reject();
    }
}
