#pragma once

#include <QList>
#include <QString>

namespace tavikzeugnis {

// One of the column-definition files "Zeugnisoutput.txt" and "Zeugnisoutputadd.txt": one entry
// per line, "name=value" split at the first "=". A line without "=" is a name with an empty
// value; empty lines are skipped, as a text list does.
class DefinitionList {
public:
    struct Entry {
        QString name;
        QString value;
    };

    static QString outputFileName() { return QStringLiteral("Zeugnisoutput.txt"); }
    static QString addFileName() { return QStringLiteral("Zeugnisoutputadd.txt"); }

    // The files hold a few lines; anything larger is refused, not cut.
    static constexpr qint64 kMaxBytes = 1 << 20;

    // Reads a file (platform::codepage::readTextFile: a byte-order mark selects UTF-8 or UTF-16,
    // else well-formed UTF-8 or Windows-1252); a missing, unreadable or too large one throws
    // platform::Error naming it.
    static DefinitionList load(const QString& path);
    static DefinitionList fromText(const QString& text);

    const QList<Entry>& entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }

private:
    QList<Entry> m_entries;
};

} // namespace tavikzeugnis
