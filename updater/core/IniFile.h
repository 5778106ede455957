#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace updater {

// An INI file read the way the update information file needs it: sections and their entries
// keep the order of the file, names of sections and keys are compared without regard to case,
// and blanks around names and values are dropped. Lines that are neither "[section]" nor
// "key=value" (comments starting with ";", junk) are skipped. A section named twice counts
// once, where it first appears.
class IniFile {
public:
    using Entry = std::pair<QString, QString>;

    // The bytes of a file, decoded with platform::codepage::decodeText.
    static IniFile parse(const QByteArray& bytes);
    static IniFile fromLines(const QStringList& lines);

    QStringList sectionNames() const;
    bool hasSection(const QString& name) const;
    // The entries of the section in file order; empty when the section is missing or has none.
    std::vector<Entry> entries(const QString& section) const;

private:
    struct Section {
        QString name;
        std::vector<Entry> entries;
    };
    const Section* find(const QString& name) const;

    std::vector<Section> m_sections;
};

} // namespace updater
