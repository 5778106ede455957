#include "platform/core/LibraryPath.h"

#include "platform/core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace platform {

#ifdef Q_OS_WIN

namespace {

// The path in the ANSI code page, or nothing when a character has no place in it.
bool toAnsi(const QString& path, QByteArray* out) {
    if (path.isEmpty()) {
        out->clear();
        return true;
    }
    // Windows set to UTF-8 for every language: every name fits (and the conversion would refuse
    // the flags below for that code page).
    if (GetACP() == CP_UTF8) {
        *out = path.toUtf8();
        return true;
    }
    const auto* wide = reinterpret_cast<const wchar_t*>(path.utf16());
    BOOL usedDefault = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, int(path.size()), nullptr, 0,
                                         nullptr, &usedDefault);
    if (size <= 0 || usedDefault)
        return false;
    out->resize(size);
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, int(path.size()), out->data(), size, nullptr,
                        &usedDefault);
    return !usedDefault;
}

QString shortName(const QString& existing) {
    const std::wstring wide = QDir::toNativeSeparators(existing).toStdWString();
    const DWORD size = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (size == 0)
        return {};
    std::wstring out(size, L'\0');
    const DWORD written = GetShortPathNameW(wide.c_str(), out.data(), size);
    if (written == 0 || written >= size)
        return {};
    out.resize(written);
    return QString::fromStdWString(out);
}

} // namespace

QByteArray utf8LibraryPath(const QString& path) {
    return QDir::toNativeSeparators(path).toUtf8();
}

bool fitsAnsiCodePage(const QString& path) {
    QByteArray ignored;
    return toAnsi(path, &ignored);
}

QByteArray ansiLibraryPath(const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    QByteArray out;
    if (toAnsi(native, &out))
        return out;
    // The file may not exist yet: the short name of the file if it exists, else of its folder.
    const QFileInfo info(path);
    QString shortPath = shortName(path);
    if (shortPath.isEmpty()) {
        const QString folder = shortName(info.absolutePath());
        if (!folder.isEmpty())
            shortPath = folder + u'\\' + info.fileName();
    }
    if (!shortPath.isEmpty() && toAnsi(shortPath, &out))
        return out;
    throw Error(QStringLiteral("Der Pfad „%1“ enthält Zeichen, die dieses Windows in Dateinamen für ältere "
                               "Programmteile nicht darstellen kann. Bitte wählen Sie einen Ordner, dessen "
                               "Name nur Buchstaben der westeuropäischen Sprachen enthält.")
                    .arg(native),
                QStringLiteral("no ANSI or short name for %1").arg(native));
}

#else

QByteArray utf8LibraryPath(const QString& path) {
    return QFile::encodeName(path);
}

QByteArray ansiLibraryPath(const QString& path) {
    return QFile::encodeName(path);
}

bool fitsAnsiCodePage(const QString&) {
    return true;
}

#endif

} // namespace platform
