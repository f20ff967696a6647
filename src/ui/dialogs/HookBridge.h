#pragma once
// Used by the openers only (part of the window library).
#include <QStringList>

#include "ui/dialogs/DialogKit.h"
#include "ui/main/UiHooks.h"

// While a dialog runs, its message boxes and file chooser go through the main window's hooks
// when those are set and the dialogs' own are not, so one hook answers every box.
class CHookBridge {
public:
    CHookBridge() {
        if (!dialogs::messageBox && uihooks::messageBox) {
            dialogs::messageBox = [](const QString& text, const QString& caption) {
                CBoxRequest request;
                request.text = text;
                request.caption = caption;
                uihooks::messageBox(request);
            };
            boxBridged_ = true;
        }
        if (!dialogs::openFile && uihooks::openFiles) {
            dialogs::openFile = [](const QString& title, const QString& dir,
                                   const QString& filter) -> std::optional<QString> {
                const std::optional<QStringList> files = uihooks::openFiles(title, dir, filter);
                if (!files || files->isEmpty())
                    return std::nullopt;
                return files->front();
            };
            fileBridged_ = true;
        }
    }
    ~CHookBridge() {
        if (boxBridged_)
            dialogs::messageBox = nullptr;
        if (fileBridged_)
            dialogs::openFile = nullptr;
    }
    CHookBridge(const CHookBridge&) = delete;
    CHookBridge& operator=(const CHookBridge&) = delete;

private:
    bool boxBridged_ = false;
    bool fileBridged_ = false;
};
