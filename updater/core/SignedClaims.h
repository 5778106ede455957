#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace updater {

// What the publisher states in the trusted comment of a signature, which the global signature
// binds to the signed file: fields "Name=Wert" separated by ";", names without regard to case,
// blanks around names and values dropped.
//   update information: Anwendung=Tavikorellan;Datei=tavikupdate.ini;Zeit=2027-01-03T08:00:00Z;Gueltig=60
//   package:            Anwendung=Tavikorellan;Version=1.1.0.0;Datei=setup-1.1.0.0.sh;Groesse=12345
// "Zeit" is when the information was published (ISO 8601 with a zone, UTC "Z" as written by
// `date -u +%Y-%m-%dT%H:%M:%SZ`); "Gueltig" how many days it may be used (default 60);
// "Groesse" the package's exact size in bytes (optional).
class TrustedFields {
public:
    static TrustedFields parse(const QByteArray& trustedComment);
    std::optional<QString> value(const QString& name) const;

private:
    QList<std::pair<QString, QString>> m_fields;
};

inline constexpr int kDefaultValidDays = 60;

// The claims of a signed update information file, once they match this installation.
struct InfoClaims {
    QDateTime published; // UTC
    int validDays = kDefaultValidDays;
};

// Checks that the trusted comment names this application and this information file (the name
// as configured in "Updateinfo") and carries a publication time. Throws platform::Error with
// the German reason otherwise.
InfoClaims checkInfoClaims(const QByteArray& trustedComment, const QString& application,
                           const QString& infoName);

// The claims of a signed package, once they match the chosen entry.
struct PackageClaims {
    std::optional<qint64> size;
};

// Checks that the trusted comment names this application, the chosen version (compared as
// four numbers) and the package path of the chosen entry, so that a validly signed package of
// another version or application cannot be served under this entry's name. Throws
// platform::Error with the German reason otherwise.
PackageClaims checkPackageClaims(const QByteArray& trustedComment, const QString& application,
                                 const QString& version, const QString& packagePath);

// Why update information published at `published` and valid for `validDays` is not used now:
// older than the newest one accepted before (the server shows an old state), older than its
// validity (nobody keeps the server up to date, or an old state is replayed), or more than a
// day in the future. Nothing when it may be used.
std::optional<QString> freshnessProblem(const InfoClaims& claims,
                                        const std::optional<QDateTime>& lastAccepted, const QDateTime& now);

} // namespace updater
