/*
 * Edits the program settings in place through settings_. The constructor makes the controls,
 * records their places in template_ and leaves texts and selections to ApplyCaptions, which can
 * run again whenever the language changes. Choosing a language takes effect at once:
 * OnLanguageChosen stores it, loads its table, refreshes this dialog and then calls the main
 * window's callback. The other choices are written to settings_ in accept(), and saving them to
 * disk is left to the caller.
 */
#include "ui/dialogs/SettingsDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "app/AppSettings.h"
#include "app/LangTable.h"
#include "app/ProgramValues.h"
#include "engine/RowSlots.h"
#include "ui/dialogs/DialogKit.h"
#include "ui/dialogs/DialogRules.h"
#include "ui/dialogs/DiscImageGroup.h"

using namespace dialogs;

// Defined here, where CDiscImageGroup is a complete type, as deleting the owned group requires.
CSettingsDialog::~CSettingsDialog() = default;

CSettingsDialog::CSettingsDialog(CAppSettings& settings, const std::string& programFolder,
                                 std::function<void()> relocaliseMain, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      programFolder_(programFolder),
      relocaliseMain_(std::move(relocaliseMain)) {
    setObjectName(QStringLiteral("settingsDialog"));
    const QFont font = DialogFont();
    setFont(font);
    const CDlu du(font);
    // the disc image group sits between the general group and the buttons
    const int discRoom = CDiscImageGroup::kHeight;
    // The disc image group's height is added both here and to the buttons' y, so the space below
    // the buttons stays 184 - 166 - 14 = 4 units.
    setFixedSize(du.X(247), du.Y(184 + discRoom));

    CreateGeneralGroup(du);
    // OK is made before the disc image group (the order of the dialog's children) and placed
    // below it.
    ok_ = new QPushButton(this);
    ok_->setObjectName(QStringLiteral("ok"));
    discImages_ = std::make_unique<CDiscImageGroup>(this, du, 161);
    ok_->setGeometry(du.Rect(133, 166 + discRoom, 50, 14));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &CSettingsDialog::accept);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    cancel_->setGeometry(du.Rect(193, 166 + discRoom, 50, 14));
    EnterPressesFocusedButton(*this);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // Records the places before any caption has moved or resized these widgets; ApplyCaptions
    // starts from them each time.
    for (QWidget* w :
         std::initializer_list<QWidget*>{languageLabel_, language_, engineLabel_, engine_,
                                         processorLabel_, processor_, atOnceLabel_, atOnce_})
        template_.emplace_back(w, w->geometry());

    // Filled before the signal is connected, so showing the stored language does not count as
    // choosing one. ApplyCaptions comes last because it uses the controls, the disc image group
    // and template_.
    FillLanguages();
    connect(language_, &QComboBox::currentIndexChanged, this, &CSettingsDialog::OnLanguageChosen);
    ApplyCaptions();
}

// The general group: language, decoding, processor use, conversions at once and the four
// check boxes.
void CSettingsDialog::CreateGeneralGroup(const CDlu& du) {
    // Made before the controls it frames: they are its siblings, and later siblings are stacked
    // above earlier ones.
    auto* group = new QGroupBox(this);
    group->setGeometry(du.Rect(4, 1, 239, 158));

    auto label = [&](int x, int y, int w) {
        auto* l = new QLabel(this);
        l->setGeometry(du.Rect(x, y, w, 8));
        return l;
    };
    auto list = [&](const char* name, int x, int y, int w) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(du.Rect(x, y, w, 13));
        return box;
    };
    // The rows are 24 units apart (lists at 11, 35, 59 and 83), with each label 2 units lower than
    // its list to meet the list's text.
    languageLabel_ = label(8, 13, 53);
    language_ = list("language", 62, 11, 131);
    engineLabel_ = label(8, 37, 79);
    engine_ = list("decodeEngine", 88, 35, 130);
    processorLabel_ = label(8, 61, 52);
    processor_ = list("cpuUsage", 62, 59, 174);
    atOnceLabel_ = label(8, 85, 79);
    atOnce_ = list("conversionsAtOnce", 88, 83, 60);
    shutdown_ = new QCheckBox(this);
    shutdown_->setObjectName(QStringLiteral("autoShutdown"));
    shutdown_->setGeometry(du.Rect(8, 107, 233, 10));
    keepList_ = new QCheckBox(this);
    keepList_->setObjectName(QStringLiteral("keepList"));
    keepList_->setGeometry(du.Rect(8, 123, 233, 10));
    attachSubtitles_ = new QCheckBox(this);
    attachSubtitles_->setObjectName(QStringLiteral("attachSubtitles"));
    attachSubtitles_->setGeometry(du.Rect(8, 135, 233, 10));

    thumbnails_ = new QCheckBox(this);
    thumbnails_->setObjectName(QStringLiteral("showThumbnails"));
    thumbnails_->setGeometry(du.Rect(8, 147, 233, 10));
}

// Each language in its own words ("Deutsch"); the setting keeps the file's base name.
void CSettingsDialog::FillLanguages() {
    // The folder name is joined without a separator, so programFolder_ has to end in one.
    std::vector<std::string> names = LanguageNamesIn(programFolder_ + "Languages");
    for (const std::string& name : names)
        language_->addItem(Q(LanguageOwnName(programFolder_, name)), Q(name));
    {
        // Keeps this selection from reaching OnLanguageChosen, which would load the language
        // again.
        const QSignalBlocker quiet(language_);
        // The index refers to names, whose order the rows above follow; sorting the list box would
        // break that.
        language_->setCurrentIndex(LanguageSelection(names, settings_.LanguageFileName));
    }
}

void CSettingsDialog::ApplyCaptions() {
    setWindowTitle(TrQ("SettingsDialog", "Dialog Title"));
    languageLabel_->setText(TrQ("SettingsDialog", "Language"));
    engineLabel_->setText(TrQ("SettingsDialog", "Video Decode Engine"));
    processorLabel_->setText(TrQ("SettingsDialog", "CPU USAGE"));
    atOnceLabel_->setText(TrQ("SettingsDialog", "Conversions at once"));
    shutdown_->setText(TrQ("SettingsDialog", "Auto Shutdown"));
    keepList_->setText(TrQ("SettingsDialog", "Keep List"));
    attachSubtitles_->setText(TrQ("SettingsDialog", "Attach Side Subtitles"));
    thumbnails_->setText(TrQ("SettingsDialog", "Show Thumbnails"));
    ok_->setText(TrQ("General", "OK"));
    cancel_->setText(TrQ("General", "Cancel"));
    // Goes back to the original places first. Otherwise each language change would fit the labels
    // on top of the previous language's fitting.
    for (const auto& [widget, rect] : template_)
        widget->setGeometry(rect);
    const int gap = CDlu(font()).X(1);
    FitLabelColumn({{languageLabel_, language_}}, gap);
    FitLabelColumn({{engineLabel_, engine_}}, gap);
    FitLabelColumn({{processorLabel_, processor_}}, gap);
    FitLabelColumn({{atOnceLabel_, atOnce_}}, gap);
    // The lists are refilled because their texts depend on the language, and clearing drops the
    // selection, so it is set again below. The setting is the row number (0 for Auto, 1 and 2 for
    // the others), so the order of the keys must stay.
    engine_->clear();
    for (const char* key : {"Auto", "Build-in Decoder", "Windows Direct Show"})
        engine_->addItem(TrOrKey("SettingsDialog", key));
    // Here too the row number is the setting: 1 stands for the 85% entry.
    processor_->clear();
    for (const char* key : {"100% CPU USAGE", "85% CPU USAGE", "70% CPU USAGE"})
        processor_->addItem(TrQ("SettingsDialog", key));
    // A stored number without a row, such as 5 in a list of three, leaves the list with nothing
    // selected.
    auto select = [](QComboBox* box, int index) {
        box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
    };
    select(engine_, settings_.DecodeEngine);
    select(processor_, settings_.CPUUsage);
    // Auto, then 1 up to the processors this program may use (a larger count stored by hand
    // stays a choice).
    atOnce_->clear();
    // Each row carries its count as data, with 0 for Auto, so the setting does not depend on the
    // translated text.
    atOnce_->addItem(TrQ("SettingsDialog", "Auto"), 0);
    // With 8 processors and a stored 12 the list runs to 12, unless row_slots::kMost ends it
    // sooner.
    const int most = std::max(row_slots::Processors(), settings_.ConversionsAtOnce);
    for (int n = 1; n <= most && n <= row_slots::kMost; ++n)
        atOnce_->addItem(QString::number(n), n);
    // A negative setting is looked up as 0 and so shows Auto. A count above row_slots::kMost has
    // no row, and the next line falls back to Auto as well.
    const int atOnce = atOnce_->findData(std::max(0, settings_.ConversionsAtOnce));
    atOnce_->setCurrentIndex(atOnce >= 0 ? atOnce : 0);
    // Only the exact value 1 ticks this box, while any value but 0 ticks the three below.
    shutdown_->setChecked(settings_.AutoShutdown == 1);
    keepList_->setChecked(settings_.KeepList != 0);
    attachSubtitles_->setChecked(settings_.AttachSideSubtitles != 0);
    thumbnails_->setChecked(settings_.ShowThumbnails != 0);
    // Done before the lining up that follows, which takes in this group's lists too.
    discImages_->ApplyCaptions(settings_);
    // Every list of the dialog, the disc image group's too, under one left edge and width.
    LineUpComboColumn(this, CDlu(font()).X(4));
}

void CSettingsDialog::OnLanguageChosen(int index) {
    // Qt reports -1 when nothing is selected, and there is no file name to read then.
    if (index < 0)
        return;
    // Stored first, since the next line builds the path from it. The table must in turn be loaded
    // before ApplyCaptions reads texts from it.
    settings_.LanguageFileName = S(language_->itemData(index).toString());
    Lang().Load(LanguageFilePath(programFolder_, settings_.LanguageFileName));
    ApplyCaptions();
    // The callback may be empty. It runs last, when the new language is already loaded.
    if (relocaliseMain_)
        relocaliseMain_();
}

void CSettingsDialog::accept() {
    // Row numbers are stored directly, the reverse of the selection in ApplyCaptions. The language
    // is absent here because OnLanguageChosen has already stored it.
    settings_.DecodeEngine = engine_->currentIndex();
    settings_.AutoShutdown = shutdown_->isChecked() ? 1 : 0;
    settings_.KeepList = keepList_->isChecked() ? 1 : 0;
    settings_.AttachSideSubtitles = attachSubtitles_->isChecked() ? 1 : 0;
    settings_.ShowThumbnails = thumbnails_->isChecked() ? 1 : 0;
    settings_.CPUUsage = processor_->currentIndex();
    settings_.ConversionsAtOnce = atOnce_->currentData().toInt();
    // The group writes its own settings, before the base call ends exec() and the caller goes on
    // to use them.
    discImages_->Store(settings_);
    QDialog::accept();
}
