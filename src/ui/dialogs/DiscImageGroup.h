#pragma once
// The Settings dialog's group for the disc image formats (VCD, SVCD and DVD images): whether
// the ticked videos are made to fill a disc ("Fit to disc", off or one of five discs) and
// what a DVD image is written as (its VIDEO_TS folder, a disc image file, or both).
#include <QRect>
#include <utility>
#include <vector>

#include "ui/controls/DialogUnits.h"

struct CAppSettings;
class QComboBox;
class QGroupBox;
class QLabel;
class QWidget;

class CDiscImageGroup {
public:
    // The group's height in dialog units; it is placed at `top` (dialog units) of `dialog`.
    static constexpr int kHeight = 44;
    CDiscImageGroup(QWidget* dialog, const CDialogUnits& du, int top);

    // Captions and both lists rebuilt in the language in force, set to the stored values.
    void ApplyCaptions(const CAppSettings& settings);
    void Store(CAppSettings& settings) const;

    QComboBox* FitDiscList() const { return fitDisc_; }
    QComboBox* DvdFormList() const { return dvdForm_; }
    QGroupBox* Box() const { return box_; }

private:
    QGroupBox* box_ = nullptr;
    QLabel* fitDiscLabel_ = nullptr;
    QLabel* dvdFormLabel_ = nullptr;
    QComboBox* fitDisc_ = nullptr;
    QComboBox* dvdForm_ = nullptr;
    int gap_ = 0;
    std::vector<std::pair<QWidget*, QRect>> template_;
};
