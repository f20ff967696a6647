/*
 * Supplies the message box, file chooser, button row, list entries and text conversions that the
 * dialogs build on, and adjusts their layout to the length of the localised texts. The layout
 * functions measure captions with the widget's own font and start from its present geometry, so
 * they have to run after both the texts and the template positions are set. The two hooks are
 * state shared by all dialogs and are looked at on each call, so setting one takes effect at once.
 */
#include "ui/dialogs/DialogKit.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <climits>
#include <cmath>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "subtitle/SubtitleCharsets.h"
#include "subtitle/SubtitleText.h"
#include "ui/dialogs/DialogRules.h"

namespace dialogs {

std::function<void(const QString&, const QString&)> messageBox;
std::function<std::optional<QString>(const QString&, const QString&, const QString&)> openFile;

void ShowMessage(QWidget* parent, const QString& text) {
    const QString caption = Q(ProgramValues().windowTitle);
    if (messageBox) {
        messageBox(text, caption);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    // Without a localised "OK" the button keeps the caption Qt gave it.
    if (const std::string ok = Tr("General", "OK"); !ok.empty())
        box.button(QMessageBox::Ok)->setText(Q(ok));
    box.exec();
}

std::optional<QString> ChooseFile(QWidget* parent, const QString& title, const QString& dir,
                                  const QString& qtFilter) {
    if (openFile)
        return openFile(title, dir, qtFilter);
    // getOpenFileName only returns a file that exists.
    const QString path = QFileDialog::getOpenFileName(parent, title, dir, qtFilter);
    // Qt reports a cancelled chooser as an empty path, which becomes "nothing" here, as a hook
    // would return it.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

// The first pass finds the width the longest text needs, the second applies it row by row; a label
// already that wide is left alone together with its field. For example, a label at x 10 that needs
// 70 pixels with a gap of 2 puts its field at 82. The function only ever widens, so a caller that
// changes to shorter texts must restore the original geometry first.
void FitLabelColumn(const std::vector<CLabelRow>& rows, int gap) {
    int need = 0;
    for (const CLabelRow& r : rows)
        need = std::max(need, r.label->fontMetrics().horizontalAdvance(r.label->text()) +
                                  2 * r.label->margin() + 1);
    for (const CLabelRow& r : rows) {
        QRect l = r.label->geometry();
        if (need <= l.width())
            continue;
        l.setWidth(need);
        r.label->setGeometry(l);
        if (!r.field)
            continue;
        QRect f = r.field->geometry();
        const int left = l.left() + need + gap;
        if (f.left() >= left)
            continue;
        // With a parent 200 wide and a gap of 2 the limit is 198: a list 100 wide moved to 82 ends
        // at 182 and keeps its width, while one 130 wide would reach 212 and is cut on its left,
        // its right edge staying put.
        const int limit = r.field->parentWidget() ? r.field->parentWidget()->width() - gap : 0;
        if (qobject_cast<QComboBox*>(r.field) && left + f.width() <= limit)
            f.moveLeft(left);
        else
            f.setLeft(left);
        r.field->setGeometry(f);
    }
}

// Works in two passes because every box must share one left edge: the widest caption has to be
// known before the first box is moved. Fewer than two boxes make no column and are left as they
// are.
void LineUpComboColumn(QWidget* parent, int gap) {
    const QList<QComboBox*> boxes = parent->findChildren<QComboBox*>(Qt::FindDirectChildrenOnly);
    if (boxes.size() < 2)
        return;
    const QList<QLabel*> labels = parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    int left = INT_MAX, right = 0;
    for (QComboBox* box : boxes) {
        left = std::min(left, box->x());
        right = std::max(right, box->geometry().right());
    }
    // QRect::right() is the last pixel inside, hence the 1: in a parent 400 wide with a gap of 2
    // the column ends at pixel 397, leaving 398 and 399 free.
    right = std::min(right, parent->width() - gap - 1);
    for (QComboBox* box : boxes) {
        const QRect b = box->geometry();
        for (QLabel* l : labels) {
            const QRect r = l->geometry();
            // A label belongs to a box's line when its vertical middle falls within the box and it
            // starts further left.
            const int middle = r.center().y();
            if (middle < b.top() || middle > b.bottom() || r.left() >= b.left())
                continue;
            const int need =
                r.left() + l->fontMetrics().horizontalAdvance(l->text()) + 2 * l->margin() + 1;
            left = std::max(left, need + gap);
        }
    }
    for (QComboBox* box : boxes) {
        QRect b = box->geometry();
        b.setLeft(left);
        // The box's own minimum width wins over the common right edge when long captions have
        // pushed the left edge far over.
        b.setRight(std::max(right, left + box->minimumSizeHint().width()));
        box->setGeometry(b);
        // A label on the box's line ends where the box begins (its words fit, see above).
        for (QLabel* l : labels) {
            QRect r = l->geometry();
            const int middle = r.center().y();
            if (middle < b.top() || middle > b.bottom() || r.left() >= b.left() ||
                r.right() < b.left() - gap)
                continue;
            r.setRight(b.left() - gap - 1);
            l->setGeometry(r);
        }
    }
}

void FitButtonLeft(QPushButton* button, QWidget* leftNeighbour, int gap) {
    QRect b = button->geometry();
    const int need = button->sizeHint().width();
    if (need <= b.width())
        return;
    // The right edge stays: a button at 200, 50 wide, that needs 70 gets its left edge at 249 + 1
    // - 70 = 180.
    b.setLeft(b.right() + 1 - need);
    button->setGeometry(b);
    if (!leftNeighbour)
        return;
    QRect n = leftNeighbour->geometry();
    if (n.right() + gap >= b.left()) {
        n.setRight(b.left() - gap - 1);
        leftNeighbour->setGeometry(n);
    }
}

void EnterPressesFocusedButton(QDialog& dialog) {
    // An auto-default button becomes the default while it has the focus and hands that back
    // to the dialog's own default when the focus moves on; a button that is not auto-default
    // passes Enter on to the dialog, which presses the default (OK) instead.
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        button->setAutoDefault(true);
}

OkCancelButtons AddOkCancel(QDialog& dialog, const CDlu& du, int okX, int cancelX, int y,
                            const QString& okText, const QString& okName) {
    auto* ok = new QPushButton(okText.isEmpty() ? TrQ("General", "OK") : okText, &dialog);
    ok->setObjectName(okName);
    ok->setGeometry(du.Rect(okX, y, 50, 14));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto* cancel = new QPushButton(TrQ("General", "Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setGeometry(du.Rect(cancelX, y, 50, 14));
    EnterPressesFocusedButton(dialog);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return {ok, cancel};
}

// Entries follow the table's order, because TakeSubtitleLook uses the list's index as the table's
// row.
void AddCharsetEntries(QComboBox* charsets) {
    for (const SubtitleCharset& row : SubtitleCharsets)
        charsets->addItem(TrOrKey("SubtitleCharsets", row.listText));
}

// The order matters: TakeSubtitleLook adds 3 to the index, so small, normal and big give 3, 4 and
// 5.
void AddTextSizeEntries(QComboBox* sizes) {
    for (const char* key : {"Small Text Size", "Normal Text Size", "Big Text Size"})
        sizes->addItem(TrQ("PropertiesDialog", key));
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
QString VencPath() {
    // The folder is a file name in the system's encoding, so it is decoded as one instead of going
    // through Q, which reads UTF-8.
    return QFile::decodeName(QByteArray::fromStdString(ProgramFolder() + "venc"));
}

std::string S(const QString& s) {
    return s.toStdString();
}
QString TrQ(const char* section, const char* key) {
    return Q(Tr(section, key));
}

QString TrOrKey(const char* section, const std::string& key) {
    const std::string value = Tr(section, key.c_str());
    return Q(value.empty() ? key : value);
}

bool TakeSubtitleLook(QWidget* parent, const QComboBox& charsets, const QComboBox& sizes,
                      const std::string& fontsFolder, int& charsetIndex, int& textScale,
                      std::string& codePage, std::string& fontFile, const std::string& sampleText) {
    const int row = charsets.currentIndex();
    // The font is looked up before any result is written, so a failure leaves all four of the
    // caller's values untouched.
    const std::string font = FontForCharset(row < 0 ? 0 : row, fontsFolder, sampleText);
    if (font.empty()) {
        const std::string text = Tr("SubtitleDialog", "Font missing");
        ShowMessage(parent, Q(text.empty() ? std::string(kFontMissingText) : text));
        return false;
    }
    codePage = SubtitleCharsetRow(row).codePage;
    fontFile = font;
    charsetIndex = row;
    textScale = sizes.currentIndex() + 3;
    return true;
}

}  // namespace dialogs
