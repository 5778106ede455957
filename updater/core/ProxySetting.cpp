/*
 * Converts the proxy setting between its stored text and its three fields. The parser relies on
 * the splitter's part count, so dropping a final empty part decides whether a setting counts.
 */
#include "updater/core/ProxySetting.h"

namespace updater {

QStringList splitProxySetting(const QString& setting) {
    if (setting.isEmpty())
        return {};
    QStringList parts = setting.split(',');
    // "-1,host," yields two parts, which parseProxySetting turns into no proxy.
    if (parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

bool readBoolText(const QString& text) {
    bool ok = false;
    // "-1" is true and "0" false; a number too large for qlonglong falls through to the text
    // comparison and is false.
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (ok)
        return n != 0;
    return text.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

ProxySetting parseProxySetting(const QString& setting) {
    const QStringList parts = splitProxySetting(setting);
    if (parts.size() != 3)
        return {};
    return {readBoolText(parts.at(0)), parts.at(1), parts.at(2)};
}

QString formatProxySetting(bool hasProxy, const QString& server, const QString& port) {
    return (hasProxy ? QStringLiteral("-1") : QStringLiteral("0")) + ',' + server + ',' + port;
}

} // namespace updater
