#pragma once

#include <QString>
#include <QStringList>

namespace updater {

// The proxy setting "flag,host,port" ("-1,proxy.schule.de,8080"), stored as one text.
struct ProxySetting {
    bool hasProxy = false;
    QString server;
    QString port;

    // The proxy text a download uses: host, colon, port.
    QString proxyText() const { return server + ':' + port; }
};

// Splits at every comma; empty parts count, except an empty last part after a final comma.
QStringList splitProxySetting(const QString& setting);

// Reads a flag: an integer is true when it is not 0; "true"/"false" in any letter case are
// accepted as well; any other text is false.
bool readBoolText(const QString& text);

// Exactly three parts name a proxy setting; anything else means no named proxy with empty host
// and port. Host and port are not trimmed.
ProxySetting parseProxySetting(const QString& setting);

// "-1" or "0", a comma, the host, a comma, the port.
QString formatProxySetting(bool hasProxy, const QString& server, const QString& port);

} // namespace updater
