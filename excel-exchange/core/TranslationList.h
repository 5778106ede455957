#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace tavikexcelimex {

// The translation list "Exporttranslation.txt": lines "field name=column heading". The export
// writes the heading of each field; the import recognises those headings again.
class TranslationList {
public:
    static QString fileName() { return QStringLiteral("Exporttranslation.txt"); }
    // getdefpath() and the file name.
    static QString defaultPath();

    // The list holds a line per field; a larger file is refused, not cut.
    static constexpr qint64 kMaxBytes = 1 << 20;

    // Reads the file (platform::codepage::readTextFile: a byte-order mark selects UTF-8 or
    // UTF-16, else well-formed UTF-8 or Windows-1252); a missing, unreadable or too large file
    // throws platform::Error naming it.
    static TranslationList load(const QString& path);
    static TranslationList fromText(const QString& text);

    // The heading of a field: the value of the first line whose name equals the field name
    // without regard to case; the field name itself when no line has it.
    QString translation(const QString& fieldName) const;
    // The value of the first line with that name, or nothing when no line has it.
    std::optional<QString> value(const QString& name) const;

private:
    struct Line {
        QString name;
        QString value;
    };
    QList<Line> m_lines; // only lines that hold a "="
};

} // namespace tavikexcelimex
