/*
 * Translates SQL states into German sentences for the user and diverts server notices and one kind
 * of Qt driver warning to postgresLog. Notices are hooked on each connection passed in, driver
 * warnings once per process through Qt's message handler, which hands on what it does not divert.
 * Both arrive as info messages, below the category's warning threshold, so they stay silent until
 * logging rules enable them.
 */
#include "platform/data/PostgresDiagnostics.h"

#include <QMutex>
#include <cstdio>
#include <libpq-fe.h>

namespace platform::data {

Q_LOGGING_CATEGORY(postgresLog, "tavik.data.postgres", QtWarningMsg)

QString postgresCause(const QString& sqlState) {
    // All of class 08 counts, so 08006 matches by its prefix. Class 57 is listed state by state
    // because 57014, a cancelled statement, has its own sentence below.
    if (sqlState.startsWith(QLatin1String("08")) || sqlState == QLatin1String("57P01") ||
        sqlState == QLatin1String("57P02") || sqlState == QLatin1String("57P03"))
        return QStringLiteral("Die Verbindung zum Schulserver ist abgebrochen; was nicht abgeschlossen war, "
                              "hat der Server verworfen.");
    if (sqlState == QLatin1String("55P03"))
        return QStringLiteral(
            "Jemand anderes arbeitet gerade an denselben Daten auf dem Schulserver und hält "
            "sie gesperrt; bitte gleich noch einmal versuchen.");
    if (sqlState == QLatin1String("40P01") || sqlState == QLatin1String("40001"))
        return QStringLiteral("Die Änderung ist mit der eines anderen Benutzers zusammengestoßen; bitte noch "
                              "einmal versuchen.");
    if (sqlState == QLatin1String("57014"))
        return QStringLiteral("Der Schulserver hat die Anweisung abgebrochen (Zeitgrenze überschritten).");
    if (sqlState == QLatin1String("53100"))
        return QStringLiteral("Der Schulserver hat keinen Speicherplatz mehr.");
    if (sqlState == QLatin1String("53300"))
        return QStringLiteral("Der Schulserver nimmt keine weiteren Verbindungen an (zu viele Verbindungen); "
                              "bitte später noch einmal versuchen.");
    if (sqlState == QLatin1String("42501"))
        return QStringLiteral("Ihnen fehlt auf dem Schulserver das Recht dazu.");
    return {};
}

namespace {

void logNotice(void*, const char* message) {
    // Passed as an argument, not as the format, so a percent sign in the server's text stays
    // literal.
    qCInfo(postgresLog, "%s", message);
}

QtMessageHandler previousHandler = nullptr;

void filterDriverWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Unable to free statement"))) {
        qCInfo(postgresLog, "%ls", qUtf16Printable(message));
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
}

} // namespace

void routeNoticesToLog(pg_conn* connection) {
    if (connection)
        PQsetNoticeProcessor(connection, &logNotice, nullptr);
}

void routeDriverWarningsToLog() {
    static QMutex mutex;
    static bool installed = false;
    const QMutexLocker lock(&mutex);
    // A second installation would make previousHandler point to filterDriverWarnings itself, and
    // passing a message on would recurse without end.
    if (installed)
        return;
    installed = true;
    previousHandler = qInstallMessageHandler(&filterDriverWarnings);
}

} // namespace platform::data
