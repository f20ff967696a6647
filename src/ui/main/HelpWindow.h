#pragma once
// The help pages where the desktop has no web browser: a small window of our own that shows
// the HTML help that ships beside the program and follows its links between pages.
#include <QDialog>
#include <QString>

class QTextBrowser;
class QWidget;

class CHelpWindow : public QDialog {
    Q_OBJECT
public:
    CHelpWindow(QWidget* parent, const QString& page);
    QTextBrowser* Browser() const { return browser_; }

private:
    QTextBrowser* browser_ = nullptr;
};

// Opens a local help page (a path or a file:// address): with the desktop's browser when
// there is one, else in a help window of our own (kept open beside the main window; a second
// call shows the same one).
void OpenHelpPage(QWidget* owner, const QString& pageOrUrl);

// Whether the desktop can open a web page: xdg-open is there and a browser is set up for
// HTML (xdg-mime names one, or BROWSER is set).
bool DesktopOpensWebPages();
