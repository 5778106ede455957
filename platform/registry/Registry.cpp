#include "platform/registry/Registry.h"

#include "platform/core/Error.h"

#include <QRegularExpression>
#include <QSettings>

namespace platform {

namespace {

// A key without values has no entry of its own in an INI file; this hidden value marks keys
// that were created empty so that "open without creating" can find them.
const QString kKeyMarker = QStringLiteral(".key");

QStringList keyParts(const QString& keyPath) {
    QString path = keyPath;
    path.replace('/', '\\');
    QStringList parts = path.split('\\', Qt::SkipEmptyParts);
    if (!parts.isEmpty() &&
        parts.first().compare(QStringLiteral("HKEY_CURRENT_USER"), Qt::CaseInsensitive) == 0)
        parts.removeFirst();
    if (!parts.isEmpty() && parts.first().compare(QStringLiteral("Software"), Qt::CaseInsensitive) == 0)
        parts.removeFirst();
    return parts;
}

// The root a program finds in its environment: a key path below HKEY_CURRENT_USER\Software of
// plain names ("TavikTests\4711\Programme"). Anything else is ignored, so the user's own keys
// are used.
QString rootFromEnvironment() {
#ifdef Q_OS_WIN
    const QString root = qEnvironmentVariable(kRegistryRootVariable);
    static const QRegularExpression plainKeyPath(
        QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_.-]*(\\\\[A-Za-z0-9][A-Za-z0-9_.-]*)*$"));
    if (plainKeyPath.match(root).hasMatch())
        return root;
#endif
    return {};
}

QString& rootRef() {
    static QString root = rootFromEnvironment();
    return root;
}

std::unique_ptr<QSettings> settingsFor(const RegistryLocation& loc) {
#ifdef Q_OS_WIN
    const QString root = rootRef().isEmpty() ? QString() : rootRef() + u'\\';
    auto s = std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\") + root +
                                             loc.organisation + u'\\' + loc.application,
                                         QSettings::NativeFormat);
#else
    auto s = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, loc.organisation,
                                         loc.application);
#endif
    // Key names ignore case, as in the registry: each part of the group takes the spelling
    // already stored, if any.
    for (const QString& part : loc.group.split('/', Qt::SkipEmptyParts)) {
        QString stored = part;
        const QStringList groups = s->childGroups();
        for (const QString& g : groups)
            if (g.compare(part, Qt::CaseInsensitive) == 0)
                stored = g;
        s->beginGroup(stored);
    }
    return s;
}

bool groupHasContent(QSettings& s) {
    return !s.childKeys().isEmpty() || !s.childGroups().isEmpty();
}

} // namespace

void setRegistryRoot(const QString& root) {
    rootRef() = root;
}

QString registryRoot() {
    return rootRef();
}

RegistryLocation locateRegistryKey(const QString& keyPath) {
    const QStringList parts = keyParts(keyPath);
    if (parts.isEmpty())
        throw Error(QStringLiteral("Ungültiger Registrierungsschlüssel \"%1\".").arg(keyPath));
    RegistryLocation loc;
    loc.organisation = parts.at(0);
    loc.application = parts.size() > 1 ? parts.at(1) : parts.at(0);
    loc.group = parts.mid(2).join('/');
    return loc;
}

RegistryKey::RegistryKey(const QString& keyPath)
    : m_path(keyPath), m_settings(settingsFor(locateRegistryKey(keyPath))) {}

RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

bool RegistryKey::exists(const QString& keyPath) {
    const RegistryLocation loc = locateRegistryKey(keyPath);
    auto s = settingsFor(loc);
    return groupHasContent(*s);
}

std::optional<RegistryKey> RegistryKey::open(const QString& keyPath, bool create) {
    if (!exists(keyPath)) {
        if (!create)
            return std::nullopt;
        RegistryKey key(keyPath);
        key.m_settings->setValue(kKeyMarker, QString());
        key.m_settings->sync();
        return key;
    }
    return RegistryKey(keyPath);
}

QString RegistryKey::storedName(const QString& name) const {
    const QStringList keys = m_settings->childKeys();
    for (const QString& k : keys)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return k;
    return name;
}

bool RegistryKey::valueExists(const QString& name) const {
    return m_settings->contains(storedName(name));
}

QStringList RegistryKey::valueNames() const {
    QStringList keys = m_settings->childKeys();
    keys.removeAll(kKeyMarker);
    return keys;
}

QStringList RegistryKey::subKeyNames() const {
    return m_settings->childGroups();
}

QString RegistryKey::readString(const QString& name, const QString& fallback) const {
    const QVariant v = m_settings->value(storedName(name));
    return v.isValid() ? v.toString() : fallback;
}

int RegistryKey::readInteger(const QString& name, int fallback) const {
    const QVariant v = m_settings->value(storedName(name));
    if (!v.isValid())
        return fallback;
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : fallback;
}

void RegistryKey::writeString(const QString& name, const QString& value) {
    m_settings->setValue(storedName(name), value);
    m_settings->sync();
}

void RegistryKey::writeInteger(const QString& name, int value) {
    m_settings->setValue(storedName(name), value);
    m_settings->sync();
}

void RegistryKey::deleteValue(const QString& name) {
    m_settings->remove(storedName(name));
    m_settings->sync();
}

QString RegIniFile::sectionPath(const QString& section) const {
    return m_path + '\\' + section;
}

QString RegIniFile::readString(const QString& section, const QString& ident, const QString& fallback) const {
    auto key = RegistryKey::open(sectionPath(section), false);
    return key ? key->readString(ident, fallback) : fallback;
}

int RegIniFile::readInteger(const QString& section, const QString& ident, int fallback) const {
    auto key = RegistryKey::open(sectionPath(section), false);
    return key ? key->readInteger(ident, fallback) : fallback;
}

bool RegIniFile::readBool(const QString& section, const QString& ident, bool fallback) const {
    return readInteger(section, ident, fallback ? 1 : 0) != 0;
}

void RegIniFile::writeString(const QString& section, const QString& ident, const QString& value) {
    RegistryKey::open(sectionPath(section), true)->writeString(ident, value);
}

void RegIniFile::writeInteger(const QString& section, const QString& ident, int value) {
    RegistryKey::open(sectionPath(section), true)->writeInteger(ident, value);
}

void RegIniFile::writeBool(const QString& section, const QString& ident, bool value) {
    writeInteger(section, ident, value ? 1 : 0);
}

bool RegIniFile::sectionExists(const QString& section) const {
    return RegistryKey::exists(sectionPath(section));
}

QStringList RegIniFile::readSection(const QString& section) const {
    auto key = RegistryKey::open(sectionPath(section), false);
    return key ? key->valueNames() : QStringList{};
}

void RegIniFile::eraseSection(const QString& section) {
    const RegistryLocation loc = locateRegistryKey(sectionPath(section));
    auto s = settingsFor(loc);
    s->remove(QString());
    s->sync();
}

void RegIniFile::deleteKey(const QString& section, const QString& ident) {
    auto key = RegistryKey::open(sectionPath(section), false);
    if (key)
        key->deleteValue(ident);
}

} // namespace platform
