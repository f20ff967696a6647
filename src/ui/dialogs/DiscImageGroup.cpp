/*
 * Lays out two captioned lists inside a group box and carries their choices between the settings
 * and the window. The constructor only makes and places the widgets; ApplyCaptions has to run
 * before the lists hold any entry, and again after a change of language. Store writes the list
 * positions back as the setting values, so the order of the key tables is part of the stored
 * format.
 */
#include "ui/dialogs/DiscImageGroup.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <algorithm>

#include "app/AppSettings.h"
#include "ui/dialogs/DialogKit.h"

using namespace dialogs;

namespace {
// The lists' entries in the order of the stored values (FitDisc 0..5, DvdImageForm 0..2).
const char* const kFitDiscKeys[] = {"Fit Disc Off",   "Fit Disc CD650", "Fit Disc CD700",
                                    "Fit Disc CD800", "Fit Disc DVD5",  "Fit Disc DVD9"};
const char* const kDvdFormKeys[] = {"DVD Image Folder", "DVD Image Iso", "DVD Image Both"};
constexpr int kFitDiscCount = sizeof kFitDiscKeys / sizeof *kFitDiscKeys;
constexpr int kDvdFormCount = sizeof kDvdFormKeys / sizeof *kDvdFormKeys;
}  // namespace

// Label and list are children of the dialog, not of the group box, so their coordinates count from
// the dialog's corner and include top.
CDiscImageGroup::CDiscImageGroup(QWidget* dialog, const CDialogUnits& du, int top) {
    box_ = new QGroupBox(dialog);
    box_->setObjectName(QStringLiteral("discImages"));
    box_->setGeometry(du.Rect(4, top, 239, kHeight - 3));
    auto row = [&](const char* name, int y, QLabel** label, QComboBox** list) {
        *label = new QLabel(dialog);
        (*label)->setGeometry(du.Rect(8, top + y + 2, 79, 8));
        *list = new QComboBox(dialog);
        (*list)->setObjectName(QString::fromLatin1(name));
        (*list)->setGeometry(du.Rect(88, top + y, 148, 13));
        (*label)->setBuddy(*list);
        // The untouched positions are kept because FitLabelColumn overwrites the geometry.
        template_.emplace_back(*label, (*label)->geometry());
        template_.emplace_back(*list, (*list)->geometry());
    };
    row("fitDisc", 10, &fitDiscLabel_, &fitDisc_);
    row("dvdImageForm", 25, &dvdFormLabel_, &dvdForm_);
    gap_ = du.X(1);
}

void CDiscImageGroup::ApplyCaptions(const CAppSettings& settings) {
    box_->setTitle(TrQ("SettingsDialog", "Disc Images"));
    fitDiscLabel_->setText(TrQ("SettingsDialog", "Fit Disc"));
    dvdFormLabel_->setText(TrQ("SettingsDialog", "DVD Image Form"));
    const QString tip = TrQ("SettingsDialog", "Fit Disc Tip");
    fitDiscLabel_->setToolTip(tip);
    fitDisc_->setToolTip(tip);
    // Back to the template first: FitLabelColumn only widens, so labels stretched for a long
    // language would otherwise stay wide in a shorter one.
    for (const auto& [widget, rect] : template_)
        widget->setGeometry(rect);
    FitLabelColumn({{fitDiscLabel_, fitDisc_}, {dvdFormLabel_, dvdForm_}}, gap_);
    // Emptied before filling, or each call would append the entries again; the selection is then
    // set from settings, not from what the list showed before.
    fitDisc_->clear();
    for (const char* key : kFitDiscKeys)
        fitDisc_->addItem(TrQ("SettingsDialog", key));
    dvdForm_->clear();
    for (const char* key : kDvdFormKeys)
        dvdForm_->addItem(TrQ("SettingsDialog", key));
    // a value the lists do not have (a settings file from elsewhere) shows as the default
    fitDisc_->setCurrentIndex(
        settings.FitDisc >= 0 && settings.FitDisc < kFitDiscCount ? settings.FitDisc : 0);
    dvdForm_->setCurrentIndex(settings.DvdImageForm >= 0 && settings.DvdImageForm < kDvdFormCount
                                  ? settings.DvdImageForm
                                  : 0);
}

void CDiscImageGroup::Store(CAppSettings& settings) const {
    // A list without entries reports -1, which is stored as 0, the first entry.
    settings.FitDisc = std::max(fitDisc_->currentIndex(), 0);
    settings.DvdImageForm = std::max(dvdForm_->currentIndex(), 0);
}
