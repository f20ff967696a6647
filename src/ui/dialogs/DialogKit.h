#pragma once
// What every secondary dialog shares: the dialog font, dialog units, localised texts, the
// message box and the file chooser. The box and the chooser can be replaced by hooks, so that
// tests answer them and the main window can route them through its own hooks.
#include <QFont>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/controls/DialogUnits.h"

class QComboBox;
class QDialog;
class QLabel;
class QPushButton;
class QWidget;

namespace dialogs {

// When set, replaces every message box of the dialogs (text, caption).
extern std::function<void(const QString& text, const QString& caption)> messageBox;
// When set, replaces the file-open chooser: returns the chosen path, or nothing (cancelled).
extern std::function<std::optional<QString>(const QString& title, const QString& dir,
                                            const QString& qtFilter)>
    openFile;

// A message with an OK button only, captioned with the program's window title.
void ShowMessage(QWidget* parent, const QString& text);
// An existing file chosen by the user; nothing when the chooser was cancelled.
std::optional<QString> ChooseFile(QWidget* parent, const QString& title, const QString& dir,
                                  const QString& qtFilter);

// The dialog font and dialog units are the main window's too.
using CDlu = CDialogUnits;
using ::DialogFont;

// Localised texts can be longer than the template's controls allow. A column of labels is
// widened to hold the longest text; each field beside them starts after it: a drop-down list
// moves right (keeping its width) while the dialog has room, anything else gives up room on
// its left. gap is the space kept between label and field, in pixels.
struct CLabelRow {
    QLabel* label;
    QWidget* field;
};
void FitLabelColumn(const std::vector<CLabelRow>& rows, int gap);
// Every combo box placed directly in parent gets one left edge and one right edge: the left
// edge just past the widest caption of a label standing on a box's line (never left of the
// leftmost box), the right edge at the rightmost box's (within parent, gap from its border).
// A box added later lines up with the others without coordinates of its own.
void LineUpComboColumn(QWidget* parent, int gap);
// A button is widened to hold its caption, growing to the left; the control on its left (may
// be null) gives up room on its right.
void FitButtonLeft(QPushButton* button, QWidget* leftNeighbour, int gap);

// OK and Cancel, 50 by 14 dialog units at okX and cancelX on line y: OK (named okName, the
// default button) accepts the dialog, Cancel ("cancel") rejects it; then Enter presses the
// focused button (EnterPressesFocusedButton), so they are made after the dialog's other
// buttons. An empty okText is the language's "OK".
struct OkCancelButtons {
    QPushButton* ok;
    QPushButton* cancel;
};
OkCancelButtons AddOkCancel(QDialog& dialog, const CDlu& du, int okX, int cancelX, int y,
                            const QString& okText = QString(),
                            const QString& okName = QStringLiteral("ok"));

// Enter on a focused push button presses that button (Cancel cancels, Browse browses); Enter
// anywhere else presses the dialog's default button. Called once all buttons exist.
void EnterPressesFocusedButton(QDialog& dialog);

QString Q(const std::string& s);
std::string S(const QString& s);
// The venc beside the program, as Qt names the file (the pictures, the samples, playing).
QString VencPath();
// Localised text of key in section, as a QString.
QString TrQ(const char* section, const char* key);
// The same, or the key itself where the language file has no entry (names that read the
// same in every language need none).
QString TrOrKey(const char* section, const std::string& key);

// The character sets a subtitle can be written in, and the three text sizes (small, normal,
// big), appended to their lists in the language in force.
void AddCharsetEntries(QComboBox* charsets);
void AddTextSizeEntries(QComboBox* sizes);

// Takes what a character-set list and a text-size list say on OK into the four results. The
// set's font is looked for anew every time (one may have gone since the dialog opened); when
// none is installed the user is told, nothing is taken and the result is false. sampleText:
// the subtitle's text (UTF-8), which picks the font of an appended set by its script.
bool TakeSubtitleLook(QWidget* parent, const QComboBox& charsets, const QComboBox& sizes,
                      const std::string& fontsFolder, int& charsetIndex, int& textScale,
                      std::string& codePage, std::string& fontFile,
                      const std::string& sampleText = "");

}  // namespace dialogs
