#include "excel-exchange/core/TranslationList.h"

#include "addon-base/tavikfiles.h"
#include "platform/codepage/Codepage.h"
#include "platform/core/Error.h"

#include <QDir>
#include <QFile>

namespace tavikexcelimex {

QString TranslationList::defaultPath() {
    return tavik::getdefpath() + QDir::separator() + fileName();
}

QString TranslationList::decode(const QByteArray& bytes) {
    return platform::codepage::decodeText(bytes);
}

TranslationList TranslationList::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::Error(QStringLiteral("Die Übersetzungsliste \"%1\" kann nicht gelesen werden.")
                                  .arg(QDir::toNativeSeparators(path)),
                              file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw platform::Error(QStringLiteral("Die Übersetzungsliste \"%1\" kann nicht gelesen werden.")
                                  .arg(QDir::toNativeSeparators(path)),
                              file.errorString());
    return fromText(decode(bytes));
}

TranslationList TranslationList::fromText(const QString& text) {
    TranslationList list;
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QStringList lines = normalized.split(u'\n');
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue; // a line without "=" names nothing
        list.m_lines.append({line.left(eq), line.mid(eq + 1)});
    }
    return list;
}

std::optional<QString> TranslationList::value(const QString& name) const {
    for (const Line& line : m_lines)
        if (line.name.compare(name, Qt::CaseInsensitive) == 0)
            return line.value;
    return std::nullopt;
}

QString TranslationList::translation(const QString& fieldName) const {
    return value(fieldName).value_or(fieldName);
}

} // namespace tavikexcelimex
