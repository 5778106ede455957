#pragma once

#include <QString>
#include <stdexcept>

namespace platform {

// The one exception type of the system. message() is the German text for the user,
// detail() what a developer needs (path, errno text, SQL state, ...).
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, const QString& detail = {});

    const QString& message() const { return m_message; }
    const QString& detail() const { return m_detail; }
    // The message followed by the detail on its own line, for an error box.
    QString fullText() const;

private:
    QString m_message;
    QString m_detail;
};

// Raised by the checked cast of a dataset that is not of the required kind.
class InvalidCastError : public Error {
public:
    using Error::Error;
};

// The German text of an errno value ("Datei oder Verzeichnis nicht gefunden" style falls back
// to the C library's text when there is no German one).
QString systemErrorText(int errnum);

} // namespace platform
