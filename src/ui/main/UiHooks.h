#pragma once
// The window's ways out to the user and the desktop: message boxes, the file and folder
// choosers, and opening a link or a folder. Each can be replaced by a hook (tests answer the
// boxes and the choosers themselves and record the links instead of starting a browser).
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

enum class BoxButtons { Ok, OkCancel, YesNo };
enum class BoxIcon { None, Information, Warning, Question, Error };
enum class BoxAnswer { Ok, Cancel, Yes, No, Extra };

struct CBoxRequest {
    QString text;
    QString caption;
    BoxButtons buttons = BoxButtons::Ok;
    BoxIcon icon = BoxIcon::None;
    // A button of its own beside the others ("Open Folder"): it closes the box, and
    // ShowBox answers Extra. Empty: none.
    QString extraButton;
    // The OK and Cancel buttons' own words when they name what they do ("Stop converting" /
    // "Keep converting"). Empty: the language file's "OK" and "Cancel".
    QString okText;
    QString cancelText;
    // When set, the extra button runs this instead and the box stays open, its question still
    // to be answered by the other buttons (ShowBox then never answers Extra).
    std::function<void()> extraAction;
};

namespace uihooks {
// When set, replaces every message box of the window and its helpers.
extern std::function<BoxAnswer(const CBoxRequest&)> messageBox;
// When set, replaces the Add Files dialog: returns the chosen paths, or nothing (cancelled).
extern std::function<std::optional<QStringList>(const QString& title, const QString& dir,
                                                const QString& filter)>
    openFiles;
// When set, replaces the folder browser: returns the chosen folder, or nothing (cancelled).
extern std::function<std::optional<QString>(const QString& caption, const QString& prompt,
                                            const QString& initial)>
    browseForFolder;
// When set, receives every link or folder the window would open on the desktop.
extern std::function<void(const QString& url)> openUrl;
// When set, says whether the desktop can show a web page (Help opens in a window of our own
// where it cannot).
extern std::function<bool()> desktopOpensWebPages;
}  // namespace uihooks

class QMessageBox;
// The box ShowBox runs, its buttons captioned from the language file (section "General").
std::unique_ptr<QMessageBox> MakeBox(QWidget* parent, const CBoxRequest& request);
BoxAnswer ShowBox(QWidget* parent, const CBoxRequest& request);
// Opens a web address, a mail link or a local folder/file with the desktop's handler.
void OpenOnDesktop(const QString& urlOrPath);
