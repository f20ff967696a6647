#pragma once
// CRangeSlider: a horizontal track with two thumbs that marks a span inside a numeric range.
// Every change is reported synchronously through rangeChanged(code):
//   1  Left was corrected, or the left-thumb drag changed Left; also Shift+arrow
//   2  Right was corrected, or the right-thumb drag changed Right
//   3  span drag, arrow key without Shift
//   0  a thumb drag step that changed nothing
#include <QWidget>

#include "ui/controls/RangeSliderModel.h"

class CRangeSlider : public QWidget {
    Q_OBJECT
public:
    explicit CRangeSlider(QWidget* parent = nullptr);

    void SetMinMax(double a, double b);
    void SetRange(double left, double right);
    void GetRange(double& left, double& right) const;
    double GetMin() const { return model_.Min(); }
    double GetMax() const { return model_.Max(); }

    const controls::RangeSliderModel& Model() const { return model_; }

    QSize sizeHint() const override { return {200, 20}; }

signals:
    void rangeChanged(int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    controls::RangeSliderModel model_;
    int blockedCount_ = 0;  // modal windows that came up over the slider so far
};
