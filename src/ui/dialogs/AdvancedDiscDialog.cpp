/*
 * Extends the advanced dialog for disc profiles. The base constructor runs first with its disc
 * flag set; this one then adds its own lists and finally asks the base for the buttons. Size and
 * frame rate are one-entry lists looked up by TV type, while the chapter length is written back on
 * OK.
 */
#include "ui/dialogs/AdvancedDiscDialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include "app/AppSettings.h"
#include "app/ProgramValues.h"
#include "ui/dialogs/DialogKit.h"
#include "ui/dialogs/DialogRules.h"

using namespace dialogs;

CAdvancedDiscDialog::CAdvancedDiscDialog(CAppSettings& settings, int profile, QWidget* parent)
    : CAdvancedDialog(settings, profile, parent, true) {
    setObjectName(QStringLiteral("advancedDiscDialog"));
    const CDlu du(font());
    setFixedSize(du.X(281), du.Y(157));
    auto* group = new QGroupBox(this);
    group->setGeometry(du.Rect(5, 23, 271, 107));
    // A widget created later lies above its siblings, so the frame is sent to the bottom to keep
    // the controls inside it usable.
    group->lower();

    // Size and frame rate follow from the TV type; they are shown, never stored.
    const int t = choice_.video_tvtype;
    MakeLabel(TrQ("MainDialog", "Width/Height"), 8, 84, 57);
    size_ = MakeList("size", 67, 81, 65);
    size_->addItem(Q(profile_.video_size.At(t)));
    size_->setCurrentIndex(0);
    MakeLabel(TrQ("MainDialog", "Frame Rate"), 143, 84, 60);
    frame_ = MakeList("frameRate", 206, 81, 65);
    frame_->addItem(Q(profile_.video_frame.At(t)));
    frame_->setCurrentIndex(0);

    chapterLabel_ = MakeLabel(TrQ("AdvancedDialog", "DVD Chapter"), 8, 105, 57);
    // Wider than the template so that the closed list shows a whole entry.
    chapter_ = MakeList("dvdChapter", 67, 102, 100);
    for (const std::string& text : DvdChapterTexts())
        chapter_->addItem(TrOrKey("AdvancedDialog", text));
    const bool dvdImage = profile_.IsDvdImage();
    chapterLabel_->setVisible(dvdImage);
    chapter_->setVisible(dvdImage);
    if (dvdImage)
        chapter_->setCurrentIndex(
            settings_.DVDChapter >= 0 && settings_.DVDChapter < 5 ? settings_.DVDChapter : -1);

    // The disc template keeps its own button places.
    AddButtons(136, 166, false);
}

void CAdvancedDiscDialog::accept() {
    // For other disc types the hidden list still stands at its first entry, and storing that would
    // overwrite the saved chapter choice with 0.
    if (profile_.IsDvdImage())
        settings_.DVDChapter = chapter_->currentIndex();
    CAdvancedDialog::accept();
}
