// Every window and dialog a user can open, in every shipped language: each visible text must
// fit its control at the dialog's font size, and outside English no text may still be the
// English one (names that read the same in every language excepted). A screenshot of each is
// saved: to $VC_SCREENSHOT_DIR when set (docs/screenshots/ for the docs), else to the test's
// own folder.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyleOptionComboBox>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <algorithm>
#include <map>
#include <set>

#include "WindowFixture.h"
#include "ui/dialogs/DialogRules.h"
#include "ui/main/FolderBrowser.h"

using namespace uitest;

namespace {

// What Collect finds in one window. The slots are built without the shown text, so the same place
// has the same key in each language and two scenes can be compared key by key.
struct SceneTexts {
    // Keys are the widget's path, with "#tip" for its tool tip, "#3" for an entry, "#h0" for a
    // header and "#2.1" for row and column.
    std::map<std::string, QString> texts;  // slot (where the text is shown) -> text
    std::vector<std::string> misfits;
};

// Rich text is turned into plain text first, so that entities such as &lt; are decoded while their
// ampersand is still there. Then the marks for keyboard shortcuts go: "&File" becomes "File".
QString Plain(QString text) {
    if (Qt::mightBeRichText(text))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    return text.remove('&');
}

// Names, and words that German writes as English does. Any word with a digit and any
// all-capital word of up to five letters (codecs, formats, TV norms) counts as a name too.
const std::set<QString>& SameInEveryLanguage() {
    // Looked up in lower case, so an entry with a capital letter would not be found.
    static const std::set<QString> words = {
        // words German shares
        "audio", "video", "status", "original", "normal", "info", "min", "mono", "stereo",
        // product, maker and format names
        "apple", "archos", "blackberry", "bold", "centro", "creative", "curve", "droid", "ericsson",
        "flash", "ipad", "iphone", "ipod", "iriver", "matroska", "media", "microsoft", "mobile",
        "motorola", "nokia", "palm", "playstation", "pre", "quicktime", "series", "sony", "storm",
        "touch", "treo", "vision", "walkman", "webm", "windows", "xbox", "xvid", "zen", "zune",
        "vorbis", "opus", "direct", "show", "kbps", "hz",
        // character-set names
        "unicode"};
    return words;
}

// Tells whether a text may read the same as in English. Short rules for whole texts come first;
// then each word has to pass by itself, and one ordinary word is enough to make the text count as
// untranslated.
bool IsName(const QString& text) {
    if (text.trimmed().isEmpty() || text.startsWith('/'))
        return true;  // paths are data
    // The product's name (also with its version), web and mail addresses, and the language
    // files' own names in the Settings dialog are names too.
    if (text.startsWith(QString::fromStdString(ProgramValues().windowTitle)))
        return true;
    if (text.contains(QStringLiteral("://")) || text.startsWith(QStringLiteral("mailto:")))
        return true;
    // A language may appear under its file name or under the name it gives itself, and both are
    // the same whatever language is shown.
    for (const std::string& language : dialogs::LanguageNamesIn(ProgramFolder() + "Languages"))
        if (text == QString::fromStdString(language) ||
            text == QString::fromStdString(dialogs::LanguageOwnName(ProgramFolder(), language)))
            return true;
    // The alternative decoder is named for the library it is in every language.
    if (text == QStringLiteral("GStreamer"))
        return true;
    // Words start after a blank or a sign: "720p" is a number with its unit.
    static const QRegularExpression word(QStringLiteral("(?<![A-Za-z0-9])[A-Za-z][A-Za-z0-9_]*"));
    // "MP3 audio" passes, since MP3 has a digit and audio is in the set. "Output folder" fails at
    // its first word. A text without a Latin word, such as "25", passes.
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        const bool digit = w.contains(QRegularExpression(QStringLiteral("[0-9]")));
        // "OK" and "NTSC" pass by this rule; "CANCEL" has six letters and does not.
        const bool acronym = w.size() <= 5 && w == w.toUpper();
        if (!digit && !acronym && !SameInEveryLanguage().count(w.toLower()))
            return false;
    }
    return true;
}

// Names a widget by the way down from the root, for instance "panel/QLabel#3". The root itself is
// left out and gives an empty path.
std::string Path(QWidget* w, QWidget* root) {
    std::string path;
    for (QWidget* p = w; p && p != root; p = p->parentWidget()) {
        QString part = p->objectName();
        if (part.isEmpty()) {
            const QObjectList siblings =
                p->parentWidget() ? p->parentWidget()->children() : QObjectList();
            // Unnamed widgets are told apart by their index among the parent's children, so a slot
            // matches between languages only if the window builds the same widgets in each of
            // them.
            part = QString::fromLatin1(p->metaObject()->className()) + "#" +
                   QString::number(siblings.indexOf(p));
        }
        path = part.toStdString() + (path.empty() ? "" : "/" + path);
    }
    return path;
}

// What a user reads in one window, and every text that does not fit its control.
SceneTexts Collect(QWidget& root) {
    SceneTexts scene;
    scene.texts["title"] = root.windowTitle();
    const qreal pointSize = root.font().pointSizeF();
    // Only notes the misfit. The test reports it later, when language and scene are known, and the
    // scene is collected to its end.
    auto misfit = [&](QWidget* w, const QString& text, const std::string& why) {
        scene.misfits.push_back(Path(w, &root) + " \"" + text.toStdString() + "\" " + why);
    };
    for (QWidget* w : root.findChildren<QWidget*>()) {
        // Asks whether the widget would show if the root did, so controls on hidden panels are
        // neither compared nor measured.
        if (!w->isVisibleTo(&root) || w->objectName() == "meter")
            continue;
        const std::string slot = Path(w, &root);
        // Comes before the branches, because some of them leave the loop early and the tip would
        // be lost.
        if (!w->toolTip().isEmpty())
            scene.texts[slot + "#tip"] = Plain(w->toolTip());
        QString text;
        // need stays 0 where width is not checked. Combo boxes, trees and list widgets hold many
        // texts: they record them on their own and leave text empty.
        int need = 0;
        int room = w->width();
        if (auto* l = qobject_cast<QLabel*>(w)) {
            text = Plain(l->text());
            if (text.isEmpty())
                continue;
            if (l->wordWrap()) {
                // A wrapped label may use several lines, so its width is no limit; the height
                // needed at the present width is.
                if (l->heightForWidth(l->width()) > l->height())
                    misfit(w, text, "does not wrap into its height");
            } else {
                // Without wrapping the widest line decides.
                for (const QString& line : text.split('\n'))
                    need = std::max(need, l->fontMetrics().horizontalAdvance(line));
                // Frame and margins take room from the text, so the whole width would be too
                // generous.
                room = l->contentsRect().width();
            }
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            text = Plain(c->text());
            // The size hint includes the box and its gap. A check box without text is not
            // measured, or the bare box could be reported.
            need = text.isEmpty() ? 0 : c->sizeHint().width();
        } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
            text = Plain(r->text());
            need = r->sizeHint().width();
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            text = Plain(b->text());
            // Measures the text and 8 px for the borders instead of the size hint, which may ask
            // for more than the text needs. Text of 60 px in a button of 64 px is reported, as it
            // needs 68.
            need = b->fontMetrics().horizontalAdvance(text) + 8;
        } else if (auto* t = qobject_cast<QToolButton*>(w)) {
            text = Plain(t->text());
            // A button that shows only its icon draws no text; its text is still recorded and
            // compared.
            if (t->toolButtonStyle() != Qt::ToolButtonIconOnly)
                need = t->fontMetrics().horizontalAdvance(text);
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            text = g->title();
            need = g->fontMetrics().horizontalAdvance(Plain(text)) + 12;
        } else if (auto* box = qobject_cast<QComboBox*>(w)) {
            // The style gives the width of the text field without arrow and frame, which is less
            // than the width of the control.
            QStyleOptionComboBox opt;
            opt.initFrom(box);
            opt.editable = box->isEditable();
            opt.frame = box->hasFrame();
            const int field =
                box->style()
                    ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box)
                    .width();
            // All entries are measured, not just the chosen one, since the user can choose the
            // others too.
            for (int i = 0; i < box->count(); ++i) {
                const QString item = box->itemText(i);
                scene.texts[slot + "#" + std::to_string(i)] = item;
                // Entries that start with a slash are folders, the user's own data, and may be
                // cut.
                if (!item.startsWith('/') && box->fontMetrics().horizontalAdvance(item) > field)
                    misfit(w, item, "is wider than the list's field");
            }
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            QTreeWidgetItem* header = tree->headerItem();
            for (int c = 0; c < tree->columnCount(); ++c) {
                const QString h = header->text(c).trimmed();
                // Recorded even when the header is hidden; only the width check depends on its
                // being shown.
                scene.texts[slot + "#h" + std::to_string(c)] = h;
                if (!tree->isHeaderHidden() &&
                    tree->header()->fontMetrics().horizontalAdvance(h) + 8 > tree->columnWidth(c))
                    misfit(w, h, "header is cut");
            }
            int n = 0;
            // The iterator also enters child items, so n counts rows through all levels and is no
            // index at the top level.
            for (QTreeWidgetItemIterator it(tree); *it; ++it, ++n)
                for (int c = 0; c < tree->columnCount(); ++c) {
                    const QString cell = (*it)->text(c);
                    scene.texts[slot + "#" + std::to_string(n) + "." + std::to_string(c)] = cell;
                    // The path column elides by design (its tool tip has the whole path).
                    if (c > 0 &&
                        tree->fontMetrics().horizontalAdvance(cell) + 8 > tree->columnWidth(c))
                        misfit(w, cell, "is cut in its column");
                }
        } else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && edit->isReadOnly()) {
            text = edit->text();  // facts the window shows; read-only fields scroll
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            for (int i = 0; i < list->count(); ++i)
                scene.texts[slot + "#" + std::to_string(i)] = list->item(i)->text();
        }
        if (text.isEmpty())
            continue;
        scene.texts[slot] = text;
        // Text that fills its room exactly still fits.
        if (need > room)
            misfit(w, text, "needs " + std::to_string(need) + " px, has " + std::to_string(room));
        // Keeps a text from being made to fit by shrinking its font. The 0.01 allows for rounding
        // of the point size.
        if (w->font().pointSizeF() < pointSize - 0.01)
            misfit(w, text, "is drawn smaller than the window's font");
    }
    return scene;
}

void SaveShot(QWidget& w, const QString& file) {
    // An 8-bit palette keeps the committed pictures small.
    const QImage image = w.grab().toImage().convertToFormat(QImage::Format_Indexed8,
                                                            Qt::ThresholdDither | Qt::AvoidDither);
    EXPECT_TRUE(image.save(file)) << file.toStdString();
}

// Has to be called before the command that opens the dialog, because that command blocks until the
// dialog closes. The timer fires inside the dialog's own event loop, hands the dialog to fn and
// then rejects it, which lets the blocked command return.
void OnNextDialog(QWidget* mainWindow, std::function<void(QDialog&)> fn) {
    // Owned by the application, as it has to outlive this function.
    auto* timer = new QTimer(qApp);
    // The lambda captures by copy and cannot change a plain int; the shared pointer keeps one
    // count for all calls.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        const bool found = dialog && dialog != mainWindow;
        if (found) {
            // Sizes are final only when the window is on the screen, so measuring earlier would
            // give false misfits.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            fn(*dialog);
            dialog->reject();
        }
        // One call serves one dialog. After 500 tries of 10 ms, about 5 s, it gives up without a
        // message; the scene that is then missing shows in the count of scenes.
        if (found || ++*tries > 500) {
            timer->stop();
            // Deleted later, since this code runs in a call from the timer itself.
            timer->deleteLater();
        }
    });
    timer->start(10);
}

class TranslationTest : public WindowTest {
protected:
    void SetUp() override {
        // Comes first: the code below needs the folders named by prog_ and root_.
        WindowTest::SetUp();
        // The shut-down dialog is opened and cancelled; should it ever run its command, the
        // command does nothing.
        QFile ini(QString::fromStdString(prog_ + "app.ini"));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(ini.readAll());
        ini.close();
        // Puts the key directly below the section's heading, so it belongs to [main] whatever
        // follows.
        text.replace(QStringLiteral("[main]"), QStringLiteral("[main]\nShutdownCommand=true"));
        // The file is opened again with Truncate, so no old bytes remain behind the new text.
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text.toUtf8());
        ini.close();
        shots_ = qEnvironmentVariableIsSet("VC_SCREENSHOT_DIR")
                     ? qEnvironmentVariable("VC_SCREENSHOT_DIR")
                     : QString::fromStdString(root_ + "shots");
        QDir().mkpath(shots_);
    }

    // Stores the scene under its name, replacing an earlier one, and saves a picture with the
    // language in its name, such as main-scanning-de.png.
    void Record(const std::string& name, QWidget& w) {
        scenes_[name] = Collect(w);
        SaveShot(w, shots_ + "/" + QString::fromStdString(name) + "-" + code_ + ".png");
    }

    void RecordNextDialog(const std::string& name) {
        // name is captured by value, because the callback runs after this function has returned.
        OnNextDialog(&W(), [this, name](QDialog& d) { Record(name, d); });
    }

    // Builds the box again from the request the window made earlier. It is shown and not executed,
    // so the test goes on and can measure it without an answer.
    void RecordBox(const std::string& name, const CBoxRequest& request) {
        const std::unique_ptr<QMessageBox> box = MakeBox(&W(), request);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        Record(name, *box);
    }

    // A source row with two audio tracks and a subtitle track, and one without tracks.
    void AddRows() {
        // The order counts: RecordEverything picks row 0 for known facts, row 1 for tracks and row
        // 4 for unknown facts.
        AddFakeRow("/home/user/Videos/Urlaub am Strand.avi", 754, 1280, 720);
        AddFakeRow("/home/user/Videos/Geburtstag.mkv", 1921, 1920, 1080);
        AddFakeRow("/home/user/Videos/Garten.mp4", 402, 720, 576);
        AddFakeRow("/home/user/Videos/Konzert.mpg", 95, 720, 576);
        AddFakeRow("/home/user/Videos/Aufnahme.avi", 61, 640, 480);
        W().Engine().Items().ItemAt(4)->useDirectShow = 1;  // its facts are unknown
        CSourceItem& plain = *W().Engine().Items().ItemAt(0);
        plain.videoCodec = "MPEG4";
        plain.audioCodec = "MP3";
        plain.frameRate = 25;
        plain.videoBitrate = 1800;
        plain.audioBitrate = 192;
        plain.sampleRate = 48000;
        plain.channels = 2;
        CSourceItem& tracked = *W().Engine().Items().ItemAt(1);
        const CTrackInfo tracks[] = {
            {2, 1, "ger", "Kommentar"}, {2, 2, "und", ""}, {3, 3, "eng", ""}};
        // Fills the first three entries and leaves the rest of the table as it was. The second
        // track has no name and the language "und", so the dialog has to show that case as well.
        std::copy(std::begin(tracks), std::end(tracks), tracked.tracks);
        // Three different statuses, so that the width of the status column is checked with each of
        // these texts.
        W().SetRowText(0, 4, Main("Status OK"));
        W().SetRowText(1, 4, Main("Status Abortive"));
        W().SetRowText(2, 4, Main("Status Fail"));
    }

    // Walks through the whole program once in the language loaded before. The steps build on each
    // other: rows, selection and profile stay as the last step left them. A failed ASSERT leaves
    // only this function, and the caller then finds too few scenes.
    void RecordEverything() {
        Settings().OutputFolder = "/home/user/Videos/Umgewandelt/";
        Open();
        AddRows();
        W().SelectRows({0});
        const int plain = ProfileNamed("generic-mp4");
        const int image = ProfileNamed("disc-dvdimg");
        ASSERT_GE(plain, 0);
        ASSERT_GE(image, 0);

        PickProfile(plain);
        Settle();
        Record("main-status-plain", W());
        {
            const std::unique_ptr<QMenu> menu = W().BuildContextMenu();
            // Must come after Record, which replaces the whole scene. The menu is never shown, so
            // its texts are compared but not measured. Separators are not counted in the slots.
            SceneTexts& s = scenes_["main-status-plain"];
            int i = 0;
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    s.texts["menu#" + std::to_string(i++)] = Plain(a->text());
        }
        PickProfile(image);
        Settle();
        Record("main-status-dvdimage", W());
        W().ShowScanPanel(true);
        W().SetScanningText(Main("Scanning video") + "\n\n/home/user/Videos/Konzert.mpg");
        Settle();
        Record("main-scanning", W());
        W().ShowScanPanel(false);

        // Message boxes, as the window asks for them.
        boxes.clear();
        // The five boxes are collected in a fixed order, and boxNames below names them by
        // position. Stop and Remove all are answered with Cancel, so the rows stay for the later
        // scenes.
        answers = {BoxAnswer::Cancel};
        // There is no run to stop here; the window is only told that it is busy, so that Stop asks
        // its question.
        W().SetBusy(true);
        W().OnStop();
        W().SetBusy(false);
        answers = {BoxAnswer::Cancel};
        W().OnRemoveAll();
        ValidateFolder(&W(), QStringLiteral("/home/user/../Filme"));
        answers = {BoxAnswer::No};
        // Nothing has made this folder, which is what brings up the question about a missing one.
        ValidateFolder(&W(), QString::fromStdString(root_ + "neu"));
        const std::string tiny = root_ + "kurz.avi";
        {
            // Plain text under a video's name. The inner block closes the file, so its bytes are
            // written before the window tries to load it.
            QFile f(QString::fromStdString(tiny));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("kein Video");
        }
        filesToOpen = QStringList{QString::fromStdString(tiny)};
        W().OnAddFiles();
        // The loop below reads five entries, so a missing box has to end the walk here.
        ASSERT_EQ(boxes.size(), 5u);
        const char* boxNames[] = {"box-stop", "box-remove-all", "box-folder-invalid",
                                  "box-folder-missing", "box-load-failed"};
        for (size_t i = 0; i < 5; ++i)
            RecordBox(boxNames[i], boxes[i]);

        // Every secondary dialog, through the window's own commands.
        W().SelectRows({0});
        // For each dialog the recorder is set first and the command called next; the other way
        // round the command would wait for someone to close the dialog.
        RecordNextDialog("dialog-about");
        W().OnAbout();
        RecordNextDialog("dialog-settings");
        W().OnSettings();
        // The disc image profile is still chosen from above. The advanced dialog is recorded with
        // both kinds of profile, first with the plain one.
        PickProfile(plain);
        RecordNextDialog("dialog-advanced");
        W().OnAdvanced();
        RecordNextDialog("dialog-custom-resolution");
        Choose(1106, 1);
        PickProfile(image);
        RecordNextDialog("dialog-advanced-disc");
        W().OnAdvanced();
        RecordNextDialog("dialog-output-formats");
        // The last entry opens the dialog; counting from the end keeps this right when formats are
        // added.
        Choose(1007, Box(1007)->count() - 1);
        RecordNextDialog("dialog-properties");
        W().OnProperties();
        W().SelectRows({1});
        RecordNextDialog("dialog-properties-tracks");
        W().OnProperties();
        // The row marked with useDirectShow, whose facts are unknown.
        W().SelectRows({4});
        RecordNextDialog("dialog-properties-unknown");
        W().OnProperties();
        W().SelectRows({0});
        RecordNextDialog("dialog-split");
        W().OnSplitVideo();
        RecordNextDialog("dialog-subtitle");
        W().OnSubtitle();
        RecordNextDialog("dialog-shutdown");
        W().RunShutdownDialog();
        const auto browse = uihooks::browseForFolder;
        // With no hook set, the window opens its own folder dialog. The hook is put back
        // afterwards, as the next language and other tests need it.
        uihooks::browseForFolder = nullptr;
        RecordNextDialog("dialog-folder-browser");
        W().OnChangeOutputFolder();
        uihooks::browseForFolder = browse;
        // The next language gets a new window, built with its own texts.
        Close();
    }

    QString shots_;
    // Set by the test before each walk; ends up in the names of the pictures.
    QString code_;
    // Holds one language at a time and is cleared before the next.
    std::map<std::string, SceneTexts> scenes_;
};

TEST_F(TranslationTest, EveryWindowInEveryLanguageIsTranslatedAndFits) {
    const std::vector<std::string> languages = dialogs::LanguageNamesIn(prog_ + "Languages");
    // With a single language there would be nothing to compare with the English texts.
    ASSERT_GE(languages.size(), 2u);
    ASSERT_NE(std::find(languages.begin(), languages.end(), "English"), languages.end());
    std::map<std::string, SceneTexts> english;
    // English goes first, because its scenes are the reference for the others.
    std::vector<std::string> order = {"English"};
    for (const std::string& l : languages)
        if (l != "English")
            order.push_back(l);
    for (const std::string& language : order) {
        SCOPED_TRACE(language);
        Settings().LanguageFileName = language;
        ASSERT_TRUE(Lang().Load(LanguageFilePath(prog_, language)));
        // A language without a short code here uses its own name: "French" gives "french".
        code_ = language == "English"  ? QStringLiteral("en")
                : language == "German" ? QStringLiteral("de")
                                       : QString::fromStdString(language).toLower();
        scenes_.clear();
        RecordEverything();
        // Three views of the main window, five boxes and thirteen dialogs. A scene added to the
        // walk has to be counted here too.
        EXPECT_EQ(scenes_.size(), 21u);
        for (const auto& [name, scene] : scenes_) {
            // Misfits count in English as well; only the comparison below is skipped for it.
            for (const std::string& m : scene.misfits)
                ADD_FAILURE() << language << " " << name << ": " << m;
            if (language == "English")
                continue;
            const auto ref = english.find(name);
            ASSERT_NE(ref, english.end()) << name;
            for (const auto& [slot, text] : scene.texts) {
                const auto was = ref->second.texts.find(slot);
                // A slot that English does not have is passed over. "Status" may stay the same in
                // German, since it is a listed word; an unchanged "Cancel" is reported.
                if (was != ref->second.texts.end() && was->second == text && !IsName(text))
                    ADD_FAILURE() << language << " " << name << ": " << slot
                                  << " is still English: \"" << text.toStdString() << "\"";
            }
        }
        // Copied, because scenes_ is cleared at the start of the next round.
        if (language == "English")
            english = scenes_;
    }
}

}  // namespace
