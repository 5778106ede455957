#include "help-viewer/core/HelpIndex.h"

#include "platform/codepage/TextFile.h"
#include "platform/core/Error.h"
#include "platform/core/Strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lxhilfe {

namespace {

bool isSeparator(QChar c) {
    return c == u'/' || c == u'\\';
}

} // namespace

QStringList loadIndexLines(const QString& path, qint64 maxBytes) {
    const QString text = platform::codepage::readTextFile(path, maxBytes, QStringLiteral("Die Indexdatei"));
    if (text.contains(QChar(u'\0')))
        return {};
    return platform::splitTextLines(text);
}

QStringList readIndexLines(const QString& path, qint64 maxBytes) {
    try {
        return loadIndexLines(path, maxBytes);
    } catch (const platform::Error&) {
        return {};
    }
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
    const QString native = QDir::toNativeSeparators(folder);
    if (!native.isEmpty() && isSeparator(native.back()))
        return native;
    return native + QDir::separator();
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
    return QDir::toNativeSeparators(folderPart(indexFilePath)) + nativeSeparators(value);
}

QString pageFile(const QString& pagePath) {
    const qsizetype hash = pagePath.lastIndexOf(u'#');
    if (hash < 0 || QFileInfo(pagePath).isFile())
        return pagePath;
    return pagePath.left(hash);
}

QString pageAnchor(const QString& pagePath) {
    const QString file = pageFile(pagePath);
    return file.size() < pagePath.size() ? pagePath.mid(file.size() + 1) : QString();
}

} // namespace lxhilfe
