#pragma once
// Dialog units to pixels with the dialog font's metrics: x·avgCharWidth/4, y·height/8.
#include <QFont>
#include <QRect>

class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);
    int X(int dlu) const;
    int Y(int dlu) const;
    QRect Rect(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }
    double AverageCharWidth() const { return avgCharWidth_; }
    int CharHeight() const { return height_; }

private:
    double avgCharWidth_;
    int height_;
};

// The dialogs' font: Tahoma 9 pt where installed, else the desktop's UI font at 9 pt.
QFont DialogFont();
