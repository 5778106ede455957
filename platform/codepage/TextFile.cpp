#include "platform/codepage/TextFile.h"

#include "platform/codepage/Codepage.h"
#include "platform/core/Error.h"
#include "platform/core/Strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform::codepage {

QString byteLimitText(qint64 bytes) {
    if (bytes > 0 && bytes % (1 << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    if (bytes > 0 && bytes % (1 << 10) == 0)
        return QStringLiteral("%1 KiB").arg(bytes >> 10);
    return QStringLiteral("%1 Bytes").arg(bytes);
}

QString readTextFile(const QString& path, qint64 maxBytes, const QString& what) {
    const QString shown = QDir::toNativeSeparators(path);
    auto unreadable = [&](const QString& detail) {
        return platform::Error(QStringLiteral("%1 „%2“ kann nicht gelesen werden.").arg(what, shown), detail);
    };
    auto tooLarge = [&] {
        return platform::Error(QStringLiteral("%1 „%2“ ist größer als %3 und wird nicht gelesen.")
                                   .arg(what, shown, byteLimitText(maxBytes)),
                               QStringLiteral("limit %1 bytes").arg(maxBytes));
    };
    const QFileInfo info(path);
    if (!info.exists())
        throw unreadable(QStringLiteral("file does not exist"));
    if (!info.isFile())
        throw unreadable(QStringLiteral("not a regular file"));
    if (info.size() > maxBytes)
        throw tooLarge();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw unreadable(file.errorString());
    // The file may grow between the check and the read: one byte more than allowed still shows
    // an overlong file without reading all of it.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw unreadable(file.errorString());
    if (bytes.size() > maxBytes)
        throw tooLarge();
    return decodeText(bytes);
}

QStringList readTextLines(const QString& path, qint64 maxBytes, const QString& what) {
    return platform::splitTextLines(readTextFile(path, maxBytes, what));
}

} // namespace platform::codepage
