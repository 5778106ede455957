#include "updater/core/SignedClaims.h"

#include "platform/core/Error.h"
#include "updater/core/Version.h"

#include <QLocale>
#include <QStringList>

namespace updater {

namespace {

QString normalisedPath(QString path) {
    path.replace('\\', '/');
    return path;
}

QString shownComment(const QByteArray& comment) {
    return QStringLiteral("trusted comment: ") + QString::fromUtf8(comment);
}

// A field the publisher must state, compared with what this installation expects.
QString requiredField(const TrustedFields& fields, const QString& name, const QString& what,
                      const QByteArray& comment) {
    const auto value = fields.value(name);
    if (!value || value->isEmpty())
        throw platform::Error(
            QStringLiteral("Die Signatur %1 nennt kein Feld \"%2\" (der Herausgeber muss sie mit einem "
                           "vertrauenswürdigen Kommentar wie in der Anleitung signieren).")
                .arg(what, name),
            shownComment(comment));
    return *value;
}

void mustMatch(const QString& stated, const QString& expected, const QString& name, const QString& what,
               const QByteArray& comment) {
    if (stated != expected)
        throw platform::Error(QStringLiteral("Die Signatur %1 gilt für %2 \"%3\", erwartet wird \"%4\".")
                                  .arg(what, name, stated, expected),
                              shownComment(comment));
}

QString dateText(const QDateTime& t) {
    return QLocale(QLocale::German).toString(t.toLocalTime(), QStringLiteral("dd.MM.yyyy HH:mm"));
}

} // namespace

TrustedFields TrustedFields::parse(const QByteArray& trustedComment) {
    TrustedFields f;
    for (const QString& part : QString::fromUtf8(trustedComment).split(';')) {
        const qsizetype eq = part.indexOf('=');
        if (eq < 0)
            continue;
        f.m_fields.append({part.left(eq).trimmed(), part.mid(eq + 1).trimmed()});
    }
    return f;
}

std::optional<QString> TrustedFields::value(const QString& name) const {
    for (const auto& [key, value] : m_fields)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

InfoClaims checkInfoClaims(const QByteArray& trustedComment, const QString& application,
                           const QString& infoName) {
    const QString what = QStringLiteral("der Updateinformation");
    const TrustedFields fields = TrustedFields::parse(trustedComment);
    mustMatch(requiredField(fields, QStringLiteral("Anwendung"), what, trustedComment), application.trimmed(),
              QStringLiteral("die Anwendung"), what, trustedComment);
    mustMatch(normalisedPath(requiredField(fields, QStringLiteral("Datei"), what, trustedComment)),
              normalisedPath(infoName), QStringLiteral("die Datei"), what, trustedComment);
    InfoClaims claims;
    const QString time = requiredField(fields, QStringLiteral("Zeit"), what, trustedComment);
    claims.published = QDateTime::fromString(time, Qt::ISODate);
    // A time without a zone would depend on the machine's clock setting.
    if (!claims.published.isValid() || claims.published.timeSpec() == Qt::LocalTime)
        throw platform::Error(
            QStringLiteral("Die Signatur der Updateinformation nennt keine gültige Zeit (\"%1\"; "
                           "erwartet wie 2027-01-03T08:00:00Z).")
                .arg(time),
            shownComment(trustedComment));
    claims.published = claims.published.toUTC();
    if (const auto valid = fields.value(QStringLiteral("Gueltig"))) {
        bool ok = false;
        claims.validDays = valid->toInt(&ok);
        if (!ok || claims.validDays < 1 || claims.validDays > 3650)
            throw platform::Error(
                QStringLiteral("Die Signatur der Updateinformation nennt keine gültige Gültigkeit (\"%1\"; "
                               "erwartet wird eine Zahl von Tagen von 1 bis 3650).")
                    .arg(*valid),
                shownComment(trustedComment));
    }
    return claims;
}

PackageClaims checkPackageClaims(const QByteArray& trustedComment, const QString& application,
                                 const QString& version, const QString& packagePath) {
    const QString what = QStringLiteral("des Updates");
    const TrustedFields fields = TrustedFields::parse(trustedComment);
    mustMatch(requiredField(fields, QStringLiteral("Anwendung"), what, trustedComment), application.trimmed(),
              QStringLiteral("die Anwendung"), what, trustedComment);
    const QString stated = requiredField(fields, QStringLiteral("Version"), what, trustedComment);
    if (splitversion(stated) == VersionNumbers{} || splitversion(stated) != splitversion(version))
        mustMatch(stated, version, QStringLiteral("die Version"), what, trustedComment);
    mustMatch(normalisedPath(requiredField(fields, QStringLiteral("Datei"), what, trustedComment)),
              normalisedPath(packagePath), QStringLiteral("die Datei"), what, trustedComment);
    PackageClaims claims;
    if (const auto size = fields.value(QStringLiteral("Groesse"))) {
        bool ok = false;
        const qint64 n = size->toLongLong(&ok);
        if (!ok || n < 0 || size->startsWith('+'))
            throw platform::Error(
                QStringLiteral("Die Signatur des Updates nennt keine gültige Größe (\"%1\").").arg(*size),
                shownComment(trustedComment));
        claims.size = n;
    }
    return claims;
}

std::optional<QString> freshnessProblem(const InfoClaims& claims,
                                        const std::optional<QDateTime>& lastAccepted, const QDateTime& now) {
    if (claims.published > now.addDays(1))
        return QStringLiteral("Die Updateinformation des Servers trägt ein Datum in der Zukunft (%1).")
            .arg(dateText(claims.published));
    if (lastAccepted && claims.published < *lastAccepted)
        return QStringLiteral(
                   "Die Updateinformation des Servers (vom %1) ist älter als die zuletzt angenommene "
                   "(vom %2); der Server zeigt einen alten Stand.")
            .arg(dateText(claims.published), dateText(*lastAccepted));
    if (claims.published.addDays(claims.validDays) < now)
        return QStringLiteral("Die Updateinformation des Servers ist veraltet (vom %1, gültig %2 Tage).")
            .arg(dateText(claims.published))
            .arg(claims.validDays);
    return std::nullopt;
}

} // namespace updater
