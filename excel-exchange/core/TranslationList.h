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

    // Reads the file; a missing or unreadable file throws platform::Error.
    static TranslationList load(const QString& path);
    static TranslationList fromText(const QString& text);

    // A byte-order mark selects UTF-8 or UTF-16 (LE/BE). Without one, well-formed UTF-8 is read
    // as UTF-8 (the system code page of Linux) and anything else as Windows-1252 (the code page
    // the file was written in on Windows).
    static QString decode(const QByteArray& bytes);

    // The heading of a field: the value of the first line whose name equals the field name
    // without regard to case; the field name itself when no line has it.
    QString translation(const QString& fieldName) const;
    // The value of the first line with that name, or nothing when no line has it.
    std::optional<QString> value(const QString& name) const;

    int lineCount() const { return int(m_lines.size()); }

private:
    struct Line {
        QString name;
        QString value;
    };
    QList<Line> m_lines; // only lines that hold a "="
};

} // namespace tavikexcelimex
