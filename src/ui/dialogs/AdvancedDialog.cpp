/*
 * Lets the user edit one profile's codec and sample-rate indexes together with program-wide
 * volume, loudness and conversion switches. The constructor with the extra bool binds the settings
 * and builds the lists; the public one delegates to it, then adds the loudness list, check boxes
 * and buttons. Widgets are filled once, during construction, and the settings stay untouched until
 * accept() copies the widgets back, so leaving the dialog another way changes nothing.
 */
#include "ui/dialogs/AdvancedDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "app/AppSettings.h"
#include "app/ProgramValues.h"
#include "engine/LoudnessTargets.h"
#include "ui/dialogs/DialogKit.h"
#include "ui/dialogs/DialogRules.h"

using namespace dialogs;

namespace {
// The dialog is only opened for an existing profile; these stand in should that ever fail,
// so that nothing is written through a dangling reference.
CProfile& NoProfile() {
    static CProfile p;
    return p;
}
// accept() writes its indexes into this shared object when the profile number has no choice, so
// they stay out of the settings.
CProfileChoice& NoChoice() {
    static CProfileChoice c;
    return c;
}

template <int N>
void FillList(QComboBox* box, const TextList<N>& list, int selected) {
    for (int i = 0; i < list.Count(); ++i)
        box->addItem(Q(list.At(i)));
    // An index outside the list shows a blank box: with 3 entries, 3 or -1 both give -1. accept()
    // then stores that -1 if the user picks nothing.
    box->setCurrentIndex(selected >= 0 && selected < box->count() ? selected : -1);
}
}  // namespace

CAdvancedDialog::CAdvancedDialog(CAppSettings& settings, int profile, QWidget* parent)
    : CAdvancedDialog(settings, profile, parent, false) {
    // The delegated constructor has already set the dialog font, which these units are computed
    // from.
    const CDlu du(font());
    setFixedSize(du.X(281), du.Y(191));
    auto* group = new QGroupBox(this);
    group->setGeometry(du.Rect(5, 23, 271, 137));
    // Created after the shared lists, the group box would be stacked above them and take their
    // mouse clicks.
    group->lower();
    // Normalised loudness replaces the volume step for every converted file.
    MakeLabel(TrQ("AdvancedDialog", "Normalise Loudness"), 8, 89, 90);
    loudness_ = MakeList("loudness", 100, 86, 171);
    loudness_->addItem(TrQ("AdvancedDialog", "Loudness Off"), 0);
    for (int target : loudness::kTargets) {
        // Any target other than -23 and -16 gets the last caption, so a new entry in kTargets
        // needs its own branch here.
        const char* key = target == -23   ? "Loudness EBU R128"
                          : target == -16 ? "Loudness -16 LUFS"
                                          : "Loudness -14 LUFS streaming";
        loudness_->addItem(TrQ("AdvancedDialog", key), target);
    }
    const int stored = loudness::Effective(settings_.Loudness);
    // Without this entry a stored -20 that is not among the targets would select nothing, and
    // accept() would read the empty data as 0, turning loudness off.
    if (loudness_->findData(stored) < 0)  // a target set by hand in the settings file
        loudness_->addItem(QStringLiteral("%1 LUFS").arg(stored), stored);
    loudness_->setCurrentIndex(loudness_->findData(stored));
    // Volume is editable only while loudness is 0 (off) and the profile is not a same-format one.
    // Disabling keeps the selected index, so accept() still saves it.
    auto volumeFollows = [this] {
        volume_->setEnabled(!profile_.IsOriginal() && loudness_->currentData().toInt() == 0);
    };
    // The selection above was made before the signal was connected, so the initial state has to be
    // set by hand.
    volumeFollows();
    connect(loudness_, &QComboBox::currentIndexChanged, this, volumeFollows);
    // program-wide: how a source that needs no encoding or an interlaced one is treated
    auto check = [&](const char* name, const char* key, int y, int value) {
        auto* box = new QCheckBox(TrQ("AdvancedDialog", key), this);
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(du.Rect(12, y, 259, 10));
        // Any nonzero setting ticks the box; accept() writes it back as 1.
        box->setChecked(value != 0);
        return box;
    };
    copyWhenFits_ = check("copyWhenFits", "Copy When Fits", 110, settings_.CopyWhenFits);
    deinterlace_ = check("deinterlace", "Deinterlace Sources", 126, settings_.Deinterlace);
    keepAllAudio_ = check("keepAllAudio", "Keep All Audio", 142, settings_.KeepAllAudio);
    AddButtons(170, 169, true);
}

// The unnamed bool only selects this overload. The settings object must outlive the dialog,
// because accept() writes through the reference.
CAdvancedDialog::CAdvancedDialog(CAppSettings& settings, int profile, QWidget* parent, bool)
    : QDialog(parent),
      settings_(settings),
      profile_(settings.profiles.At(profile) ? *settings.profiles.At(profile) : NoProfile()),
      choice_(settings.ChoiceAt(profile) ? *settings.ChoiceAt(profile) : NoChoice()) {
    setObjectName(QStringLiteral("advancedDialog"));
    // Must precede the controls, since MakeLabel and MakeList derive their positions from font().
    setFont(DialogFont());
    setWindowTitle(TrQ("AdvancedDialog", "Dialog Title"));

    MakeLabel(TrQ("MainDialog", "Output Format"), 4, 8, 60);
    auto* format = new QComboBox(this);
    format->setObjectName(QStringLiteral("outputFormat"));
    format->setGeometry(CDlu(font()).Rect(67, 7, 204, 13));
    format->addItem(TrOrKey("Profiles", profile_.SectionName()));
    format->setCurrentIndex(0);
    format->setEnabled(false);

    MakeLabel(TrQ("AdvancedDialog", "Video Codec"), 8, 40, 57);
    videoCodec_ = MakeList("videoCodec", 67, 38, 65);
    MakeLabel(TrQ("AdvancedDialog", "Audio Codec"), 143, 40, 60);
    audioCodec_ = MakeList("audioCodec", 206, 38, 65);
    MakeLabel(TrQ("AdvancedDialog", "Sample Rate"), 8, 65, 57);
    sample_ = MakeList("sampleRate", 67, 62, 65);
    MakeLabel(TrQ("AdvancedDialog", "Audio Volume"), 143, 65, 60);
    volume_ = MakeList("volume", 206, 62, 65);

    for (const std::string& text : VolumeListTexts(Tr("MainDialog", "Original")))
        volume_->addItem(Q(text));
    volume_->setCurrentIndex(kVolumeOriginal);
    FillList(videoCodec_, profile_.video_codec, choice_.video_codec);
    FillList(audioCodec_, profile_.audio_codec, choice_.audio_codec);
    FillList(sample_, profile_.audio_sample, choice_.audio_sample);
    // A same-format profile copies the audio as it is: its volume cannot change.
    if (profile_.IsOriginal()) {
        volume_->setCurrentIndex(kVolumeOriginal);
        volume_->setEnabled(false);
    } else {
        // The list position is itself the stored value, valid from 0 to kVolumeEntries - 1;
        // anything else shows blank.
        volume_->setCurrentIndex(
            settings_.Volume >= 0 && settings_.Volume < kVolumeEntries ? settings_.Volume : -1);
    }
}

QComboBox* CAdvancedDialog::MakeList(const char* name, int x, int y, int width) {
    auto* box = new QComboBox(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(CDlu(font()).Rect(x, y, width, 13));
    box->setMaxVisibleItems(17);
    return box;
}

QLabel* CAdvancedDialog::MakeLabel(const QString& text, int x, int y, int width) {
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(CDlu(font()).Rect(x, y, width, 8));
    return label;
}

// With okX 169 and localised true, the second button starts at 169 + 57 = 226.
void CAdvancedDialog::AddButtons(int y, int okX, bool localised) {
    const CDlu du(font());
    // Both templates' buttons read in the user's language.
    AddOkCancel(*this, du, okX, okX + (localised ? 57 : 59), y);
}

void CAdvancedDialog::accept() {
    choice_.video_codec = videoCodec_->currentIndex();
    choice_.audio_codec = audioCodec_->currentIndex();
    choice_.audio_sample = sample_->currentIndex();
    // A same-format profile displays a forced volume entry, which must not overwrite the
    // program-wide setting.
    if (!profile_.IsOriginal())
        settings_.Volume = volume_->currentIndex();
    if (copyWhenFits_)
        settings_.CopyWhenFits = copyWhenFits_->isChecked() ? 1 : 0;
    if (deinterlace_)
        settings_.Deinterlace = deinterlace_->isChecked() ? 1 : 0;
    // The target is saved rather than the list position, because a hand-set target may add an
    // entry.
    if (loudness_)
        settings_.Loudness = loudness_->currentData().toInt();
    if (keepAllAudio_)
        settings_.KeepAllAudio = keepAllAudio_->isChecked() ? 1 : 0;
    // Closes the dialog last, so code waiting for the result finds the settings already updated.
    QDialog::accept();
}
