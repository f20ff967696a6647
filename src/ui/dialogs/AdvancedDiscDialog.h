/*
 * Adds to the advanced dialog one-entry lists for size and frame rate and a chapter list, whose
 * choice accept() stores for DVD images before handing over to the base class.
 */
#pragma once
// CAdvancedDiscDialog: the advanced settings of a VCD, SVCD or DVD profile.
#include "ui/dialogs/AdvancedDialog.h"

class CAdvancedDiscDialog : public CAdvancedDialog {
    Q_OBJECT
public:
    CAdvancedDiscDialog(CAppSettings& settings, int profile, QWidget* parent = nullptr);

    QComboBox* SizeList() const { return size_; }
    QComboBox* FrameList() const { return frame_; }
    QComboBox* ChapterList() const { return chapter_; }

public slots:
    void accept() override;

private:
    QComboBox* size_ = nullptr;
    QComboBox* frame_ = nullptr;
    QComboBox* chapter_ = nullptr;
    QLabel* chapterLabel_ = nullptr;
};
