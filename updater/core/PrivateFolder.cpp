#include "updater/core/PrivateFolder.h"

#include "platform/core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

#ifdef Q_OS_WIN
#include <QCoreApplication>
#else
#include <unistd.h>
#endif

namespace updater {

namespace {

#ifndef Q_OS_WIN
bool isPrivateFolderOfTheUser(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}
#endif

} // namespace

QString privateFolderBase() {
#ifndef Q_OS_WIN
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!runtime.isEmpty() && runtime.startsWith('/') && ::lstat(runtime.constData(), &st) == 0 &&
        isPrivateFolderOfTheUser(st))
        return QFile::decodeName(runtime);
#endif
    return QDir::tempPath();
}

QString createPrivateFolder(const QString& base, const QString& prefix) {
#ifdef Q_OS_WIN
    // The user's temporary folder on Windows is the user's own.
    const QString path = base + '/' + prefix + QString::number(QCoreApplication::applicationPid());
    if (!QDir().mkpath(path))
        throw platform::Error(QStringLiteral("Es konnte kein privater Ordner angelegt werden."), path);
    return path;
#else
    QByteArray pattern = QFile::encodeName(base + '/' + prefix + QStringLiteral("XXXXXX"));
    // mkdtemp creates the folder new, with mode 0700, under a name nobody could have taken.
    if (!::mkdtemp(pattern.data()))
        throw platform::Error(QStringLiteral("Im Ordner \"%1\" konnte kein privater Ordner angelegt werden.")
                                  .arg(QDir::toNativeSeparators(base)),
                              platform::systemErrorText(errno));
    struct stat st {};
    if (::lstat(pattern.constData(), &st) != 0 || !isPrivateFolderOfTheUser(st))
        throw platform::Error(
            QStringLiteral("Der private Ordner \"%1\" ist nicht privat.").arg(QFile::decodeName(pattern)));
    return QFile::decodeName(pattern);
#endif
}

std::optional<QString> sharedFolderProblem(const QString& folder) {
    const QString shown = QDir::toNativeSeparators(folder.isEmpty() ? QDir::currentPath() : folder);
#ifdef Q_OS_WIN
    if (!QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).isDir())
        return QStringLiteral("Der Download-Ordner \"%1\" existiert nicht.").arg(shown);
    return std::nullopt;
#else
    struct stat st {};
    const QByteArray native = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QStringLiteral("Der Download-Ordner \"%1\" existiert nicht.").arg(shown);
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral(
                   "Der Download-Ordner \"%1\" kann auch von anderen Benutzern beschrieben werden; "
                   "das Update wird dort nicht gespeichert. Bitte einen eigenen Ordner wählen.")
            .arg(shown);
    return std::nullopt;
#endif
}

} // namespace updater
