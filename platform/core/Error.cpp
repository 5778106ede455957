#include "platform/core/Error.h"

#include <cerrno>
#include <cstring>

namespace platform {

Error::Error(const QString& message, const QString& detail)
    : std::runtime_error(
          (detail.isEmpty() ? message : message + QStringLiteral(" (") + detail + ')').toStdString()),
      m_message(message), m_detail(detail) {}

QString Error::fullText() const {
    return m_detail.isEmpty() ? m_message : m_message + QStringLiteral("\n\n") + m_detail;
}

QString systemErrorText(int errnum) {
    switch (errnum) {
    case ENOENT:
        return QStringLiteral("Datei oder Ordner nicht gefunden");
    case EACCES:
    case EPERM:
        return QStringLiteral("Zugriff verweigert");
    case ENOSPC:
        return QStringLiteral("Kein Platz mehr auf dem Datenträger");
    case EROFS:
        return QStringLiteral("Datenträger ist schreibgeschützt");
    case ENOTDIR:
        return QStringLiteral("Ein Teil des Pfades ist kein Ordner");
    case EISDIR:
        return QStringLiteral("Ist ein Ordner");
    case EEXIST:
        return QStringLiteral("Existiert bereits");
    case EFBIG:
        return QStringLiteral("Die Datei wird zu groß für den Datenträger oder die erlaubte Dateigröße");
    case EIO:
        return QStringLiteral("Ein- oder Ausgabefehler des Datenträgers");
    case ELOOP:
        return QStringLiteral("Zu viele Verknüpfungen im Pfad");
    case ENAMETOOLONG:
        return QStringLiteral("Der Dateiname ist zu lang");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("Die Datei wird gerade benutzt");
#ifdef EDQUOT
    case EDQUOT:
        return QStringLiteral("Speicherkontingent überschritten");
#endif
    default:
        return QString::fromLocal8Bit(std::strerror(errnum));
    }
}

} // namespace platform
