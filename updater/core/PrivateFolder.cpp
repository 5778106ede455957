#include "updater/core/PrivateFolder.h"

#include "platform/core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

#ifdef Q_OS_WIN
#include <QRandomGenerator>
#include <aclapi.h>
#include <memory>
#include <sddl.h>
#include <string>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace updater {

namespace {

#ifndef Q_OS_WIN
bool isPrivateFolderOfTheUser(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}
#else
std::wstring sidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!sid || !ConvertSidToStringSidW(sid, &text))
        return {};
    std::wstring result = text;
    LocalFree(text);
    return result;
}

// The security identifier of the user the updater runs as ("S-1-5-21-..."), empty when the
// process token cannot be read.
std::wstring currentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<char[]> buffer(new char[size ? size : 1]);
    std::wstring result;
    if (size && GetTokenInformation(token, TokenUser, buffer.get(), size, &size))
        result = sidText(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid);
    CloseHandle(token);
    return result;
}

bool isWriteAccess(ACCESS_MASK mask) {
    return (mask & (FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | GENERIC_WRITE | GENERIC_ALL |
                    WRITE_DAC | WRITE_OWNER | DELETE)) != 0;
}

// Whether the folder belongs to someone but the user, the system and the administrators, or its
// access list lets someone else write in it or change its rights (the counterpart of a folder
// that belongs to someone else or that group or others may write). Unreadable rights count as
// shared.
bool othersMayWrite(const QString& folder) {
    const std::wstring path = QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath()).toStdWString();
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return true;
    const std::wstring user = currentUserSid();
    const auto trusted = [&](const std::wstring& sid) {
        return sid == user || sid == L"S-1-5-18" /* system */ || sid == L"S-1-5-32-544" /* administrators */;
    };
    // No list at all: everyone may do everything. The owner may always change the list.
    bool shared = dacl == nullptr || user.empty() || !trusted(sidText(owner));
    for (DWORD i = 0; !shared && i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            continue;
        const auto* header = static_cast<ACE_HEADER*>(entry);
        // Entries only for what is created inside do not apply to the folder itself; files
        // made in it get the updater's own.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if (!isWriteAccess(allowed->Mask))
            continue;
        const std::wstring sid = sidText(&allowed->SidStart);
        // ("OWNER RIGHTS" are those of the owner, checked above)
        shared = !trusted(sid) && sid != L"S-1-3-4";
    }
    LocalFree(descriptor);
    return shared;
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
    // A new folder under a random name whose access list, not inherited from the folder above,
    // lets the user alone in (the counterpart of mode 0700); files made in it inherit that.
    const std::wstring user = currentUserSid();
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + user + L")";
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    if (user.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                            sddl.c_str(), SDDL_REVISION_1, &attributes.lpSecurityDescriptor, nullptr))
        throw platform::Error(
            QStringLiteral("Es konnte kein privater Ordner angelegt werden."),
            QStringLiteral("no security descriptor for the user (error %1)").arg(GetLastError()));
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString path;
    DWORD code = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < 100 && code == ERROR_ALREADY_EXISTS; ++attempt) {
        path = base + '/' + prefix;
        for (int i = 0; i < 12; ++i)
            path += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(36)]);
        const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
        code = CreateDirectoryW(native.c_str(), &attributes) ? ERROR_SUCCESS : GetLastError();
    }
    LocalFree(attributes.lpSecurityDescriptor);
    if (code != ERROR_SUCCESS)
        throw platform::Error(QStringLiteral("Im Ordner \"%1\" konnte kein privater Ordner angelegt werden.")
                                  .arg(QDir::toNativeSeparators(base)),
                              QStringLiteral("CreateDirectoryW %1: error %2").arg(path).arg(code));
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
    const QString path = folder.isEmpty() ? QStringLiteral(".") : folder;
    if (!QFileInfo(path).isDir())
        return QStringLiteral("Der Download-Ordner \"%1\" existiert nicht.").arg(shown);
    if (othersMayWrite(path))
        return QStringLiteral(
                   "Der Download-Ordner \"%1\" kann auch von anderen Benutzern beschrieben werden; "
                   "das Update wird dort nicht gespeichert. Bitte einen eigenen Ordner wählen.")
            .arg(shown);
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
