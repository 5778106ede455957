#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QSettings;

namespace platform {

// A key of the current user's registry, named by its path below the user's root with
// backslashes: "Software\ZADozu\Tavikorellan\Forms". On Windows this is the registry itself;
// elsewhere an INI file per application below the user's config folder
// (~/.config/ZADozu/Tavikorellan.conf for the key above, group "Forms").
// Value names are compared without regard to case, as the registry does.
// Where the keys live on Windows: below HKEY_CURRENT_USER\Software\<root>; empty (the default)
// for the user's own keys. Test programs give each process a root of its own, as they give it
// a settings folder of its own elsewhere. No effect outside Windows.
void setRegistryRoot(const QString& root);
// A program started with this environment variable set to a key path of plain names
// ("TavikTests\4711\Programme": letters, digits, "_", "-", "." between backslashes) starts with
// that root instead of the user's own keys, as XDG_CONFIG_HOME moves the settings elsewhere. The
// tests give the programs they start a root of their own this way. Read on Windows only.
inline constexpr char kRegistryRootVariable[] = "TAVIK_REGISTRY_ROOT";
QString registryRoot();

class RegistryKey {
public:
    // Opens the key; with `create` false a key that does not exist gives std::nullopt.
    static std::optional<RegistryKey> open(const QString& keyPath, bool create);
    static bool exists(const QString& keyPath);

    RegistryKey(RegistryKey&&) noexcept;
    RegistryKey& operator=(RegistryKey&&) noexcept;
    ~RegistryKey();

    const QString& path() const { return m_path; }

    bool valueExists(const QString& name) const;
    QStringList valueNames() const;
    QStringList subKeyNames() const;

    QString readString(const QString& name, const QString& fallback = {}) const;
    // A value that is missing or not a whole number gives `fallback`.
    int readInteger(const QString& name, int fallback = 0) const;
    void writeString(const QString& name, const QString& value);
    void writeInteger(const QString& name, int value);
    void deleteValue(const QString& name);

private:
    explicit RegistryKey(const QString& keyPath);
    QString storedName(const QString& name) const;

    QString m_path;
    std::unique_ptr<QSettings> m_settings;
};

// The INI-style view of a key: section S of key K is the subkey K\S and ident a value in it.
class RegIniFile {
public:
    explicit RegIniFile(const QString& keyPath) : m_path(keyPath) {}

    QString readString(const QString& section, const QString& ident, const QString& fallback = {}) const;
    int readInteger(const QString& section, const QString& ident, int fallback = 0) const;
    bool readBool(const QString& section, const QString& ident, bool fallback = false) const;
    void writeString(const QString& section, const QString& ident, const QString& value);
    void writeInteger(const QString& section, const QString& ident, int value);
    void writeBool(const QString& section, const QString& ident, bool value);
    bool sectionExists(const QString& section) const;
    QStringList readSection(const QString& section) const;
    void eraseSection(const QString& section);
    void deleteKey(const QString& section, const QString& ident);

private:
    QString sectionPath(const QString& section) const;
    QString m_path;
};

// Splits a key path into the settings store's organisation, application and group:
// "Software\ZADozu\Tavikorellan\Forms" -> ("ZADozu", "Tavikorellan", "Forms").
struct RegistryLocation {
    QString organisation;
    QString application;
    QString group;
};
RegistryLocation locateRegistryKey(const QString& keyPath);

} // namespace platform
