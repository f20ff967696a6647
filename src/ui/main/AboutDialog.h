#pragma once
// The About box: the product's full name and version, a link to the home page, a link that
// writes to technical support (when the brand names an address), and the libraries and
// tools the program uses with the versions this build found and their licences.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class CDialogUnits;
class QTextBrowser;

struct CAboutComponent {
    std::string name;
    std::string version;  // as found at build time (Qt: also the run-time one when it differs)
    std::string licence;
    std::string address;  // where the licence is explained
};
// text gives the words of a key of section "AboutDialog" ("Not Found" stands in for a version
// the build could not find; "Licence FFmpeg" and the like are the licences).
std::vector<CAboutComponent> AboutComponents(const std::function<std::string(const char*)>& text);

class CAboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* parent = nullptr);
    QString HomeLink() const { return home_; }
    QString SupportLink() const { return support_; }  // empty: no support link
    QString ComponentsText() const;

private:
    // The constructor's steps; parent lends its window icon.
    void CreateHeading(const CDialogUnits& du, QWidget* parent);
    void CreateLinks(const CDialogUnits& du);
    void CreateComponents(const CDialogUnits& du);

    QString home_;
    QString support_;
    QTextBrowser* components_ = nullptr;
};
