#pragma once
// CSizeRange: a ruler with labelled and unlabelled ticks, vertical marks and a bar whose
// colour changes at each band's start. It draws integers and knows nothing of what they mean.
#include <QString>
#include <QWidget>
#include <vector>

#include "ui/controls/SizeRangeGeometry.h"

class CSizeRange : public QWidget {
    Q_OBJECT
public:
    explicit CSizeRange(QWidget* parent = nullptr);

    // Takes the place of an existing widget of a dialog (its parent, geometry, layout slot and
    // tab position); the placeholder is hidden. Remembers the control id.
    bool AttachItem(int controlId, QWidget* placeholder);
    int ControlId() const { return controlId_; }

    // These take effect at the next paint.
    void SetMaxValue(int v) { state_.maxValue = v; }
    void SetMinorStep(int v) { state_.minorStep = v; }
    void SetMajorStep(int v) { state_.majorStep = v; }
    void SetUnit(const QString& unit) { state_.unit = unit.toStdString(); }
    void AddMark(int value, QColor colour, bool solid);
    void ClearMarks() { state_.marks.clear(); }
    void AddBand(int start, QColor colour);
    void ClearBands() { state_.bands.clear(); }

    // Stores the value and repaints at once.
    void SetValue(int v);
    int GetValue() const { return state_.value; }

    const controls::SizeRangeState& State() const { return state_; }
    // Incremented by every paint; lets a caller see that a repaint really happened.
    int PaintCount() const { return paintCount_; }

    QSize sizeHint() const override { return {300, 40}; }

    // Where each label of the current scale is drawn, in the control's coordinates.
    std::vector<QRect> LabelRects() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    controls::SizeRangeState state_;
    int controlId_ = 0;
    int paintCount_ = 0;
};
