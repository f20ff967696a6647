/*
 * Registers one icon set at a time as a Qt resource under a fixed root, then finds icons there by
 * number.
 */
#include "ui/main/ToolbarIcons.h"

#include <QFile>
#include <QResource>

static const char* const kRoot = "/toolbaricons";

QString CToolbarIcons::LibraryFor(const std::string& company) {
    return company.compare(0, 4, "Welk") == 0 ? QStringLiteral("WelkIcons.rcc")
                                              : QStringLiteral("TarvoIcons.rcc");
}

bool CToolbarIcons::Load(const QString& programFolder, const std::string& company) {
    // Must run before file_ changes: unregistering needs the same path that was registered.
    Unload();
    const QString name = LibraryFor(company);
    welk_ = name.startsWith(QStringLiteral("Welk"));
    // No separator is added, so the folder must end in a slash.
    file_ = programFolder + name;
    loaded_ = QResource::registerResource(file_, QString::fromLatin1(kRoot));
    return loaded_;
}

void CToolbarIcons::Unload() {
    if (loaded_)
        QResource::unregisterResource(file_, QString::fromLatin1(kRoot));
    loaded_ = false;
}

QIcon CToolbarIcons::Icon(int id) const {
    if (!loaded_)
        return QIcon();
    const QString path = QStringLiteral(":%1/%2.png").arg(QString::fromLatin1(kRoot)).arg(id);
    // QIcon itself does not report a missing file.
    if (!QFile::exists(path))
        return QIcon();
    return QIcon(path);
}
