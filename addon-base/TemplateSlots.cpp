#include "addon-base/TemplateSlots.h"

#include "addon-base/tavikeximconst.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tavik::templateslots {

QString valueName(int index) {
    return QString(czeugnisvorlage) + QString::number(index);
}

QString caption(int index) {
    static const char* const captions[] = {"1. Klasse",       "2. Klasse",       "3. Klasse 1. HJ",
                                           "3. Klasse 2. HJ", "4. Klasse 1. HJ", "4. Klasse 2. HJ"};
    return index >= 1 && index <= kCount ? QString::fromUtf8(captions[index - 1]) : QString();
}

QString stored(int index) {
    return platform::RegIniFile(kSettingsKey).readString(kSection, valueName(index));
}

void store(int index, const QString& path) {
    platform::RegIniFile ini(kSettingsKey);
    if (path.isEmpty())
        ini.deleteKey(kSection, valueName(index));
    else
        ini.writeString(kSection, valueName(index), path);
}

QString shippedTemplateFolder() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/tavik/templates"));
}

QString shippedTemplate(int index, const QString& folder) {
    return QDir(folder).absoluteFilePath(QStringLiteral("Zeugnis %1.docx").arg(caption(index)));
}

void presetShippedTemplates(const QString& folder) {
    for (int slot = 1; slot <= kCount; ++slot)
        if (stored(slot).isEmpty() && QFileInfo::exists(shippedTemplate(slot, folder)))
            store(slot, shippedTemplate(slot, folder));
}

} // namespace tavik::templateslots
