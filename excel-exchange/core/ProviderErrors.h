#pragma once

#include <QString>

namespace platform::data {
class Connection;
struct ProviderError;
} // namespace platform::data

namespace tavikexcelimex {

// One provider error as the import shows it: description, source and SQL state, each on a
// line of its own (CR LF between them).
QString providerErrorText(const platform::data::ProviderError& error);

// Every provider error of the connection in list order: "#number source" CR, CR, the
// description CR, the SQL state CR.
QString allProviderErrors(const platform::data::Connection& connection);

} // namespace tavikexcelimex
