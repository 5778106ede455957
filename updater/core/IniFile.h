#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace updater {

// An INI file read the way the update information file needs it: sections and their entries
// keep the order of the file, names of sections and keys are compared without regard to case,
// and blanks around names and values are dropped. Lines that are neither "[section]" nor
// "key=value" (comments starting with ";", junk) are skipped. A section named twice counts
// once, where it first appears. Reading takes time in proportion to the file's size (sections
// are found through a hash of their names), and `cancelled`, asked every few thousand lines,
// ends it by throwing IniFile::Cancelled.
class IniFile {
public:
    using Entry = std::pair<QString, QString>;
    using CancelCheck = std::function<bool()>;

    // Thrown when the cancel check asked to stop.
    class Cancelled : public std::exception {
    public:
        const char* what() const noexcept override { return "reading cancelled"; }
    };

    // The bytes of a file, decoded with platform::codepage::decodeText.
    static IniFile parse(const QByteArray& bytes, const CancelCheck& cancelled = {});
    static IniFile fromLines(const QStringList& lines, const CancelCheck& cancelled = {});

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
    QHash<QString, std::size_t> m_index; // case-folded name -> position in m_sections
};

} // namespace updater
