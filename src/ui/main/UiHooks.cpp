/*
 * Builds and runs the message boxes and opens links or folders on the desktop, unless a hook takes
 * over. ShowBox asks the messageBox hook first and otherwise runs the box from MakeBox,
 * translating Qt's result into a BoxAnswer; OpenOnDesktop does the same with openUrl. The hooks
 * are global and start empty, so they are tested before a call: calling an empty std::function
 * throws.
 */
#include "ui/main/UiHooks.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "app/ProgramValues.h"

namespace uihooks {
std::function<BoxAnswer(const CBoxRequest&)> messageBox;
std::function<std::optional<QStringList>(const QString&, const QString&, const QString&)> openFiles;
std::function<std::optional<QString>(const QString&, const QString&, const QString&)>
    browseForFolder;
std::function<void(const QString&)> openUrl;
std::function<bool()> desktopOpensWebPages;
}  // namespace uihooks

std::unique_ptr<QMessageBox> MakeBox(QWidget* parent, const CBoxRequest& request) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (request.icon) {
        case BoxIcon::Information:
            icon = QMessageBox::Information;
            break;
        case BoxIcon::Warning:
            icon = QMessageBox::Warning;
            break;
        case BoxIcon::Question:
            icon = QMessageBox::Question;
            break;
        case BoxIcon::Error:
            icon = QMessageBox::Critical;
            break;
        case BoxIcon::None:
            break;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    if (request.buttons == BoxButtons::OkCancel)
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
    if (request.buttons == BoxButtons::YesNo)
        buttons = QMessageBox::Yes | QMessageBox::No;
    auto box = std::make_unique<QMessageBox>(icon, request.caption, request.text, buttons, parent);
    // Qt's own button texts are English; the language file has the user's.
    const std::pair<QMessageBox::StandardButton, const char*> captions[] = {
        {QMessageBox::Ok, "OK"},
        {QMessageBox::Cancel, "Cancel"},
        {QMessageBox::Yes, "Yes"},
        {QMessageBox::No, "No"}};
    for (const auto& [id, key] : captions) {
        const std::string text = Tr("General", key);
        // button() gives null for a button this box does not have, and an empty text leaves Qt's
        // own caption in place.
        if (QAbstractButton* b = box->button(id); b && !text.empty())
            b->setText(QString::fromStdString(text));
    }
    // Comes after the loop so that the request's own words win over the language file's.
    if (QAbstractButton* b = box->button(QMessageBox::Ok); b && !request.okText.isEmpty())
        b->setText(request.okText);
    if (QAbstractButton* b = box->button(QMessageBox::Cancel); b && !request.cancelText.isEmpty())
        b->setText(request.cancelText);
    // The only button with ActionRole; ShowBox recognises it by that role.
    if (!request.extraButton.isEmpty())
        box->addButton(request.extraButton, QMessageBox::ActionRole);
    return box;
}

BoxAnswer ShowBox(QWidget* parent, const CBoxRequest& request) {
    // An extraAction without a button text has nothing to trigger it and is ignored.
    const bool keepsOpen = !request.extraButton.isEmpty() && request.extraAction;
    if (uihooks::messageBox) {
        // A hook's Extra stands for a click on the extra button: the box is still open after it.
        BoxAnswer answer = uihooks::messageBox(request);
        // Asks the hook again after each Extra, so a hook that always answers Extra never gets out
        // of this loop.
        while (keepsOpen && answer == BoxAnswer::Extra) {
            request.extraAction();
            answer = uihooks::messageBox(request);
        }
        return answer;
    }
    const std::unique_ptr<QMessageBox> box = MakeBox(parent, request);
    if (keepsOpen) {
        for (QAbstractButton* b : box->buttons()) {
            if (box->buttonRole(b) != QMessageBox::ActionRole)
                continue;
            // The box closes on any of its buttons; this one is taken from it.
            QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
            // Connected after the disconnect, which drops every listener of clicked. Holding
            // request by reference is fine because exec returns before request can go away.
            QObject::connect(b, &QAbstractButton::clicked, box.get(),
                             [&request] { request.extraAction(); });
        }
    }
    const int answer = box->exec();
    // Checked before the switch, since exec's value for a custom button is no standard button
    // code.
    if (QAbstractButton* clicked = box->clickedButton();
        clicked && box->buttonRole(clicked) == QMessageBox::ActionRole)
        return BoxAnswer::Extra;
    switch (answer) {
        case QMessageBox::Cancel:
            return BoxAnswer::Cancel;
        case QMessageBox::Yes:
            return BoxAnswer::Yes;
        case QMessageBox::No:
            return BoxAnswer::No;
        default:
            // Ok has no case of its own and lands here: an OkCancel box closed with OK gives Ok,
            // while a YesNo box with any other result gives No, the answer that agrees to nothing.
            return request.buttons == BoxButtons::OkCancel || request.buttons == BoxButtons::Ok
                       ? BoxAnswer::Ok
                       : BoxAnswer::No;
    }
}

// A leading slash marks a local path, which fromLocalFile takes literally, so a folder such as
// "/home/a/50% #1" keeps its percent and hash signs; anything else, such as a web address or mail
// link, is parsed as a URL.
void OpenOnDesktop(const QString& urlOrPath) {
    if (uihooks::openUrl) {
        uihooks::openUrl(urlOrPath);
        return;
    }
    // Failures are not reported: the desktop has no handler or the folder is gone.
    const QUrl url = urlOrPath.startsWith('/') ? QUrl::fromLocalFile(urlOrPath)
                                               : QUrl(urlOrPath, QUrl::TolerantMode);
    QDesktopServices::openUrl(url);
}
