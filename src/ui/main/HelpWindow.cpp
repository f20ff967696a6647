/*
 * Shows a help page in the desktop's browser when there is one, and otherwise in a CHelpWindow.
 * OpenHelpPage makes that choice, asking the hooks first and DesktopOpensWebPages last. It keeps
 * at most one current window and gives it the new page on later calls from the same owner.
 */
#include "ui/main/HelpWindow.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "app/ProgramValues.h"
#include "ui/main/UiHooks.h"

CHelpWindow::CHelpWindow(QWidget* parent, const QString& page) : QDialog(parent) {
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QString::fromStdString(Tr("MainDialog", "Help")) + QStringLiteral(" \u2014 ") +
                   QString::fromStdString(ProgramValues().windowTitle));
    auto* layout = new QVBoxLayout(this);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("helpText"));
    browser_->setAccessibleName(QString::fromStdString(Tr("MainDialog", "Help")));
    // Pages of the help follow one another here; a web address goes to the desktop.
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(false);
    // Relative links and local files are left to the browser widget, which follows them itself.
    connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (!url.isLocalFile() && !url.isRelative()) {
            OpenOnDesktop(url.toString());
            // Calling setSource inside this slot is what makes QTextBrowser skip its own move to
            // the clicked address.
            browser_->setSource(browser_->source());  // stay on the page
        }
    });
    browser_->setSource(QUrl::fromLocalFile(page));
    layout->addWidget(browser_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)
        ->setText(QString::fromStdString(Tr("BatchReport", "Close")));
    // The Close button has the reject role, hence this signal; close() lets WA_DeleteOnClose, set
    // in OpenHelpPage, delete the window.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    resize(640, 560);
}

bool DesktopOpensWebPages() {
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return false;
    if (!qEnvironmentVariableIsEmpty("BROWSER"))
        return true;
    const QString mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (mime.isEmpty())
        return false;
    QProcess query;
    query.start(mime,
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
    // Blocks the caller for up to 3 seconds, plus up to 1 more to collect the killed process. A
    // query that fails to start or hangs counts as no browser.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    // A clean exit is not enough: empty output means that no program is named for HTML.
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

void OpenHelpPage(QWidget* owner, const QString& pageOrUrl) {
    // The tests' link recorder stands for a desktop with a browser unless they say otherwise.
    const bool browser = uihooks::desktopOpensWebPages ? uihooks::desktopOpensWebPages()
                         : uihooks::openUrl            ? true
                                                       : DesktopOpensWebPages();
    if (browser) {
        OpenOnDesktop(pageOrUrl);
        return;
    }
    const QString page =
        pageOrUrl.startsWith('/') ? pageOrUrl : QUrl(pageOrUrl, QUrl::TolerantMode).toLocalFile();
    // The QPointer turns null when the window is deleted, on closing or with its owner, so the
    // next call builds a new one.
    static QPointer<CHelpWindow> shown;
    // A window with another parent is not reused: it is deleted once control is back in the event
    // loop, and the pointer moves to its successor.
    if (!shown || shown->parentWidget() != owner) {
        if (shown)
            shown->deleteLater();
        shown = new CHelpWindow(owner, page);
        shown->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        shown->Browser()->setSource(QUrl::fromLocalFile(page));
    }
    shown->show();
    shown->raise();
    shown->activateWindow();
}
