#include "excel-exchange/core/ProviderErrors.h"

#include "platform/data/Connection.h"

namespace tavikexcelimex {

QString providerErrorText(const platform::data::ProviderError& error) {
    return error.description + QStringLiteral("\r\n") + error.source + QStringLiteral("\r\n") +
           error.sqlState;
}

QString allProviderErrors(const platform::data::Connection& connection) {
    QString text;
    for (const platform::data::ProviderError& e : connection.errors()) {
        text += QString::asprintf("#%d %s", e.number, qUtf8Printable(e.source)) + u'\r';
        text += u'\r';
        text += e.description + u'\r';
        text += e.sqlState + u'\r';
    }
    return text;
}

} // namespace tavikexcelimex
