#pragma once
// CPropertiesDialog: the media facts the probe stored in a source item, shown read-only.
// The dialog with track choice (CTrackPropertiesDialog) builds on the same layout.
#include <QDialog>

#include "engine/SourceItem.h"

class QGroupBox;
class QLineEdit;

class CPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    CPropertiesDialog(const CSourceItem& item, QWidget* parent = nullptr);

    // The read-only text of a fact by its object name ("videoCodec", "frameRate", ...).
    QString FactText(const char* objectName) const;

protected:
    // withTracks: room for the track lists below the facts (the caller adds them).
    CPropertiesDialog(const CSourceItem& item, QWidget* parent, bool withTracks);
    void AddButtons(int y);
    // Row placing in dialog units: label at (x, y + 3), field at (x + 58, y).
    int X(int dlu) const;
    int Y(int dlu) const;

    CSourceItem item_;  // the opener's copy
    QGroupBox* audioGroup_ = nullptr;

private:
    void Build(bool withTracks);
    QLineEdit* AddFact(const char* name, const QString& label, int x, int y, int width);
};
