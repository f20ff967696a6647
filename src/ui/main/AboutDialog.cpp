#include "ui/main/AboutDialog.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "app/Brand.h"
#include "app/ProgramValues.h"
#include "ui/controls/DialogUnits.h"
#include "ui/main/UiHooks.h"

static QString Q(const std::string& s) { return QString::fromStdString(s); }

static QLabel* MakeLink(QWidget* parent, const QString& text, const QString& address) {
    auto* label = new QLabel(parent);
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                       .arg(address.toHtmlEscaped(), text.toHtmlEscaped()));
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(address);
    QObject::connect(label, &QLabel::linkActivated, label,
                     [address](const QString&) { OpenOnDesktop(address); });
    return label;
}

CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    const QFont font = DialogFont();
    setFont(font);
    const CDialogUnits du(font);
    const CBrand& brand = Brand();
    setWindowTitle(Q(Tr("AboutDialog", "Dialog Title")) + ' ' + Q(brand.appName));
    setFixedSize(du.X(223), du.Y(122));

    auto* icon = new QLabel(this);
    icon->setPixmap(windowIcon().pixmap(32, 32));
    if (parent) icon->setPixmap(parent->windowIcon().pixmap(32, 32));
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

    for (int y : {29, 100}) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setGeometry(du.X(4), du.Y(y), du.X(214), 2);
    }

    home_ = Q(brand.appSite);
    support_ = QStringLiteral("mailto:%1?subject=%2 --Technical Support")
                   .arg(Q(brand.email), Q(brand.appName));
    QLabel* homeLink = MakeLink(this, Q(Tr("AboutDialog", "Visit Our Homepage")), home_);
    homeLink->setObjectName(QStringLiteral("homeLink"));
    homeLink->setGeometry(du.Rect(70, 36, 142, 10));
    QLabel* supportLink = MakeLink(this, Q(Tr("AboutDialog", "Technical Support")), support_);
    supportLink->setObjectName(QStringLiteral("supportLink"));
    supportLink->setGeometry(du.Rect(70, 68, 142, 10));
}
