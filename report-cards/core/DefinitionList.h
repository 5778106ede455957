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

    // Reads a file; a missing or unreadable one throws platform::Error naming it.
    static DefinitionList load(const QString& path);
    static DefinitionList fromText(const QString& text);
    // A byte-order mark selects UTF-8 or UTF-16; without one, well-formed UTF-8 is read as UTF-8
    // and anything else as Windows-1252.
    static QString decode(const QByteArray& bytes);

    const QList<Entry>& entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }

private:
    QList<Entry> m_entries;
};

} // namespace tavikzeugnis
