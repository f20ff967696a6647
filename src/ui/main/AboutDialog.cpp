/*
 * Builds the About box in fixed positions: heading, links, version line and a scrolling list of
 * components. AboutComponents gathers names, versions and licences as plain data, and
 * CreateComponents turns that data into an HTML table. Neither the link labels nor the text
 * browser opens an address itself; both hand it to OpenOnDesktop. The link addresses are also kept
 * in members, so that callers can read them without searching the widgets.
 */
#include "ui/main/AboutDialog.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QtGlobal>

#include "BuildInfo.h"
#include "app/Brand.h"
#include "app/ProgramValues.h"
#include "ui/controls/DialogUnits.h"
#include "ui/dialogs/DialogKit.h"
#include "ui/main/UiHooks.h"

using dialogs::Q;

// Returns a label owned by parent that shows text as a link. The click handler ignores the address
// Qt passes and uses its own copy, captured by value because the label outlives this call.
static QLabel* MakeLink(QWidget* parent, const QString& text, const QString& address) {
    auto* label = new QLabel(parent);
    // Escaping keeps a quote or "&" in the address from breaking the attribute. Passing both
    // values to one arg() call fills them in a single pass, so a "%2" inside the address is not
    // taken for a placeholder.
    label->setText(
        QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), text.toHtmlEscaped()));
    label->setTextFormat(Qt::RichText);
    // With this off, a click emits linkActivated instead of being opened by Qt, which the
    // connection below depends on.
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(address);
    QObject::connect(label, &QLabel::linkActivated, label,
                     [address](const QString&) { OpenOnDesktop(address); });
    return label;
}

// The words come through a callback, so the list can be built without a dialog. The order of the
// entries is the order of the rows shown.
std::vector<CAboutComponent> AboutComponents(const std::function<std::string(const char*)>& text) {
    const std::string notFound = text("Not Found");
    // An empty version string means the build found none, and the translated "Not Found" takes its
    // place.
    auto found = [&](const char* v) { return *v ? std::string(v) : notFound; };
    const std::string ffmpeg = std::string("libavcodec ") + found(VC_BUILD_LIBAVCODEC) +
                               ", libavformat " + found(VC_BUILD_LIBAVFORMAT) + ", libavutil " +
                               found(VC_BUILD_LIBAVUTIL);
    // The build's own Qt and the one the program runs with differ after a library update.
    std::string qt = QT_VERSION_STR;
    // Compares the contents of the strings, since qt is a std::string. The run-time version is
    // appended in brackets only when it differs.
    if (qt != qVersion())
        qt += std::string(" (") + qVersion() + ")";
    // The licences' words come from the language file (section "AboutDialog").
    return {
        {"FFmpeg", ffmpeg, text("Licence FFmpeg"), "https://ffmpeg.org/legal.html"},
        {"Qt", qt, text("Licence Qt"), "https://www.qt.io/licensing/open-source-lgpl-obligations"},
        {"GStreamer", found(VC_BUILD_GSTREAMER), text("Licence GStreamer"),
         "https://gstreamer.freedesktop.org/documentation/frequently-asked-questions/"
         "licensing.html"},
        {"libass", found(VC_BUILD_LIBASS), text("Licence libass"),
         "https://github.com/libass/libass/blob/master/COPYING"},
        {"vcdimager (vcdxbuild)", found(VC_BUILD_VCDXBUILD), text("Licence vcdimager"),
         "https://www.gnu.org/software/vcdimager/"},
        {"dvdauthor", found(VC_BUILD_DVDAUTHOR), text("Licence dvdauthor"),
         "https://dvdauthor.sourceforge.net/"},
        {text("Icon theme"), found(VC_BUILD_ICON_THEME), text("Licence icon theme"),
         "https://creativecommons.org/licenses/by-sa/3.0/us/"},
    };
}

CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    const QFont font = DialogFont();
    setFont(font);
    // Dialog units are derived from the font, so every position scales with it; the same font has
    // to be set on the dialog.
    const CDialogUnits du(font);
    const CBrand& brand = Brand();
    setWindowTitle(Q(Tr("AboutDialog", "Dialog Title")) + ' ' + Q(brand.appName));
    setFixedSize(du.X(223), du.Y(236));
    CreateHeading(du, parent);
    CreateLinks(du);
    auto* version =
        new QLabel(Q(Tr("AboutDialog", "Version")) + ' ' + QStringLiteral(VC_VERSION), this);
    version->setObjectName(QStringLiteral("version"));
    version->setGeometry(du.Rect(4, 104, 214, 10));

    CreateComponents(du);
}

// The program's icon and full name, OK, and the two lines that part the dialog.
void CAboutDialog::CreateHeading(const CDialogUnits& du, QWidget* parent) {
    const CBrand& brand = Brand();
    auto* icon = new QLabel(this);
    icon->setPixmap(windowIcon().pixmap(32, 32));
    // The parent's icon replaces the dialog's own when there is a parent.
    if (parent)
        icon->setPixmap(parent->windowIcon().pixmap(32, 32));
    // Only the position is in dialog units. The size stays 32 by 32 pixels to match the pixmap.
    icon->setGeometry(du.X(3), du.Y(5), 32, 32);

    auto* name = new QLabel(Q(brand.fullName), this);
    name->setObjectName(QStringLiteral("fullName"));
    name->setGeometry(du.Rect(32, 9, 137, 16));
    name->setWordWrap(true);

    auto* ok = new QPushButton(Q(Tr("General", "OK")), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setGeometry(du.Rect(174, 8, 40, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // Rules above and below the links. Their thickness is 2 pixels, not units, so it does not grow
    // with the font.
    for (int y : {29, 100}) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setGeometry(du.X(4), du.Y(y), du.X(214), 2);
    }
}

// The home page and, where the brand has an address, technical support.
void CAboutDialog::CreateLinks(const CDialogUnits& du) {
    const CBrand& brand = Brand();
    home_ = Q(HomePageAddress());
    QLabel* homeLink = MakeLink(this, Q(Tr("AboutDialog", "Visit Our Homepage")), home_);
    homeLink->setObjectName(QStringLiteral("homeLink"));
    homeLink->setGeometry(du.Rect(70, 36, 142, 10));
    // A brand without an address for support offers no link that would write to nobody.
    if (!brand.email.empty()) {
        // Stays empty when the brand has no address, which is how SupportLink() tells that there
        // is no such link.
        support_ = QStringLiteral("mailto:%1?subject=%2 --Technical Support")
                       .arg(Q(brand.email), Q(brand.appName));
        QLabel* supportLink = MakeLink(this, Q(Tr("AboutDialog", "Technical Support")), support_);
        supportLink->setObjectName(QStringLiteral("supportLink"));
        supportLink->setGeometry(du.Rect(70, 68, 142, 10));
    }
}

// The libraries and tools, the versions this build was made with, their licences.
void CAboutDialog::CreateComponents(const CDialogUnits& du) {
    QString html = QStringLiteral("<p>%1</p><table cellspacing=\"0\" cellpadding=\"2\">")
                       .arg(Q(Tr("AboutDialog", "Made With")).toHtmlEscaped());
    for (const CAboutComponent& c :
         AboutComponents([](const char* key) { return Tr("AboutDialog", key); })) {
        // Placeholders go by number, not by place: %4, the address, is used inside the tag before
        // %3, the licence text it surrounds. Every value is escaped, as translated words may hold
        // "&" or "<".
        html += QStringLiteral("<tr><td><b>%1</b> %2<br><a href=\"%4\">%3</a></td></tr>")
                    .arg(Q(c.name).toHtmlEscaped(), Q(c.version).toHtmlEscaped(),
                         Q(c.licence).toHtmlEscaped(), Q(c.address).toHtmlEscaped());
    }
    html += QStringLiteral("</table>");
    components_ = new QTextBrowser(this);
    components_->setObjectName(QStringLiteral("components"));
    // Named by the heading its text starts with, not by the version line above it.
    components_->setAccessibleName(Q(Tr("AboutDialog", "Made With")));
    // Otherwise the browser would try to load the address as its own next page and lose the list.
    // anchorClicked is still emitted.
    components_->setOpenLinks(false);
    components_->setHtml(html);
    components_->setGeometry(du.Rect(4, 116, 214, 112));
    connect(components_, &QTextBrowser::anchorClicked, this,
            [](const QUrl& url) { OpenOnDesktop(url.toString()); });
}

QString CAboutDialog::ComponentsText() const {
    // Plain text drops the markup, so licence texts are included but the addresses behind them are
    // not.
    return components_->toPlainText();
}
