/*
 * Swaps the translator for Qt's texts. The old one is taken out first, so after a false return
 * none loaded here remains in place.
 */
#include "ui/main/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "app/ProgramValues.h"

namespace {
std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}
}  // namespace

bool LoadQtTexts() {
    if (Installed()) {
        QCoreApplication::removeTranslator(Installed().get());
        Installed().reset();
    }
    const QString code = QString::fromStdString(Tr("General", "Qt Language")).trimmed();
    // English is Qt's own language: nothing to load.
    if (code.isEmpty() || code == QLatin1String("en"))
        return false;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>();
    // qtbase holds the widgets' texts (dialogs, buttons, the file chooser).
    if (!translator->load(QStringLiteral("qtbase_") + code, folder))
        return false;
    // The application keeps only a pointer to the translator, so the object has to outlive this
    // function; Installed() owns it until the next call.
    QCoreApplication::installTranslator(translator.get());
    Installed() = std::move(translator);
    return true;
}
