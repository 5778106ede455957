#include "host/editor/RecentClasses.h"

#include "addon-base/TemplateSlots.h"
#include "platform/core/Error.h"
#include "platform/data/PostgresUri.h"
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

// A file by its absolute path; a class on a server by its URI, never with a password.
QString entryFor(const QString& path) {
    if (platform::data::PostgresUri::isUri(path)) {
        try {
            return platform::data::PostgresUri::parse(path).text();
        } catch (const platform::Error&) {
            return QString();
        }
    }
    return QFileInfo(path).absoluteFilePath();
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
    const QString absolute = entryFor(path);
    if (absolute.isEmpty())
        return;
    paths.removeAll(absolute);
    paths.prepend(absolute);
    store(paths.mid(0, kMaxEntries));
}

void forget(const QString& path) {
    QStringList paths = list();
    paths.removeAll(entryFor(path));
    store(paths);
}

QString lastOpened() {
    for (const QString& path : list())
        if (platform::data::PostgresUri::isUri(path) || QFileInfo(path).isFile())
            return path;
    return QString();
}

bool neverOpened() {
    return list().isEmpty();
}

} // namespace host::recentclasses
