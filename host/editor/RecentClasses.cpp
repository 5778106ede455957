#include "host/editor/RecentClasses.h"

#include "addon-base/TemplateSlots.h"
#include "platform/registry/Registry.h"

#include <QFileInfo>

namespace host::recentclasses {

namespace {

const QString kSection = QStringLiteral("Zuletzt geöffnet");

QString valueName(int index) {
    return QStringLiteral("Klasse%1").arg(index + 1);
}

void store(const QStringList& paths) {
    platform::RegIniFile ini(tavik::kSettingsKey);
    for (int i = 0; i < kMaxEntries; ++i) {
        if (i < paths.size())
            ini.writeString(kSection, valueName(i), paths[i]);
        else
            ini.deleteKey(kSection, valueName(i));
    }
}

} // namespace

QStringList list() {
    const platform::RegIniFile ini(tavik::kSettingsKey);
    QStringList paths;
    for (int i = 0; i < kMaxEntries; ++i) {
        const QString path = ini.readString(kSection, valueName(i));
        if (!path.isEmpty() && !paths.contains(path))
            paths << path;
    }
    return paths;
}

void remember(const QString& path) {
    QStringList paths = list();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    paths.removeAll(absolute);
    paths.prepend(absolute);
    store(paths.mid(0, kMaxEntries));
}

void forget(const QString& path) {
    QStringList paths = list();
    paths.removeAll(QFileInfo(path).absoluteFilePath());
    store(paths);
}

QString lastOpened() {
    for (const QString& path : list())
        if (QFileInfo(path).isFile())
            return path;
    return QString();
}

bool neverOpened() {
    return list().isEmpty();
}

} // namespace host::recentclasses
