/*
 * Measures a font once, in the constructor, and scales dialog units by the two stored sizes; with
 * an average width of 6, X(7) is 42 / 4 = 10.5, which rounds to 11.
 */
#include "ui/controls/DialogUnits.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <cmath>

CDialogUnits::CDialogUnits(const QFont& font) {
    const QFontMetrics fm(font);
    // The platform's base unit: the mean advance of the 52 Latin letters, rounded.
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    avgCharWidth_ = std::round(fm.horizontalAdvance(letters) / 52.0);
    height_ = fm.height();
}

int CDialogUnits::X(int dlu) const {
    return static_cast<int>(std::lround(dlu * avgCharWidth_ / 4.0));
}
int CDialogUnits::Y(int dlu) const {
    return static_cast<int>(std::lround(dlu * height_ / 8.0));
}

QFont DialogFont() {
    QFont font = QApplication::font();
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive))
        font = QFont(QStringLiteral("Tahoma"));
    // Set after the family is chosen, so both fonts get the same size.
    font.setPointSize(9);
    return font;
}
