#include "help-viewer/core/HelpIndex.h"

#include "platform/codepage/Codepage.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lxhilfe {

namespace {

bool isSeparator(QChar c) {
    return c == u'/' || c == u'\\';
}

} // namespace

QStringList splitTextLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QStringList readIndexLines(const QString& path, qint64 maxBytes) {
    const QFileInfo info(path);
    // Only regular files: a device or a pipe could block or never end.
    if (!info.isFile() || info.size() > maxBytes)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The size may change between the check and the read: read at most one byte more than
    // allowed, so an overlong file is still recognised without reading all of it.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        return {};
    const QString text = platform::codepage::decodeText(bytes);
    if (text.contains(QChar(u'\0')))
        return {};
    return splitTextLines(text);
}

QString topicValue(const QStringList& lines, int topic) {
    const QString name = QString::number(topic);
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        if (QStringView(line).left(eq) == name)
            return line.mid(eq + 1);
    }
    return {};
}

QString fileNamePart(const QString& path) {
    qsizetype i = path.size();
    while (i > 0 && !isSeparator(path.at(i - 1)))
        --i;
    return path.mid(i);
}

QString folderPart(const QString& path) {
    qsizetype i = path.size();
    while (i > 0 && !isSeparator(path.at(i - 1)))
        --i;
    return path.left(i);
}

QString withTrailingSeparator(const QString& folder) {
    if (!folder.isEmpty() && isSeparator(folder.back()))
        return folder;
    return folder + QDir::separator();
}

QString nativeSeparators(const QString& relativePath) {
    QString path = relativePath;
    path.replace(u'\\', u'/');
    return QDir::toNativeSeparators(path);
}

QString topicPagePath(const QString& indexFilePath, const QStringList& lines, int topic) {
    if (topic <= 0 || lines.isEmpty())
        return {};
    const QString value = topicValue(lines, topic);
    if (value.isEmpty())
        return {};
    return folderPart(indexFilePath) + nativeSeparators(value);
}

} // namespace lxhilfe
