#include "platform/widgets/QtTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform {

QString qtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QTranslator* installQtTranslations(const QLocale& locale, const QString& folder) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    // QTranslator tries each of the locale's languages ("de-AT", then "de"), then German.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder) &&
        !translator->load(QStringLiteral("qtbase_de"), folder)) {
        delete translator;
        qWarning("Die Übersetzung von Qt fehlt (qtbase_de.qm in %s, Paket qt6-translations-l10n): "
                 "Dialoge von Qt erscheinen englisch.",
                 qUtf8Printable(QDir::toNativeSeparators(folder)));
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace platform
