#include "updater/core/Version.h"

#include "updater/core/IniFile.h"

#include <QStringList>

namespace updater {

VersionNumbers splitversion(const QString& text) {
    const QStringList parts = text.split('.');
    if (parts.size() < 4)
        return {};
    VersionNumbers numbers{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const qlonglong n = parts.at(i).toLongLong(&ok, 10);
        if (!ok)
            return {};
        numbers[static_cast<std::size_t>(i)] =
            static_cast<std::uint16_t>(static_cast<qulonglong>(n) & 0xFFFF);
    }
    return numbers;
}

bool isnewerversion(const QString& current, const QString& candidate) {
    const VersionNumbers c = splitversion(candidate);
    if (c == VersionNumbers{})
        return false;
    return c > splitversion(current);
}

QString lastPathComponent(const QString& path) {
    qsizetype cut = -1;
    for (QChar sep : {QChar('\\'), QChar('/'), QChar(':')})
        cut = std::max(cut, path.lastIndexOf(sep));
    return path.mid(cut + 1);
}

VersionChoice checkversions(const IniFile& info, const QString& installedVersion,
                            const QString& downloadPath) {
    VersionChoice result;
    if (info.sectionNames().isEmpty()) {
        result.abstatus = 3;
        return result;
    }
    if (!info.hasSection(installedVersion)) {
        result.abstatus = 4;
        return result;
    }
    const auto entries = info.entries(installedVersion);
    if (entries.empty()) {
        result.abstatus = 5;
        return result;
    }
    QString choice;
    for (const auto& [key, value] : entries)
        if (isnewerversion(choice, key))
            choice = key;
    result.sversion = choice;
    if (!choice.isEmpty()) {
        for (const auto& [key, value] : entries) {
            if (key.compare(choice, Qt::CaseInsensitive) == 0) {
                result.serverpatchfile = value;
                break;
            }
        }
    }
    result.localpatchfile = downloadPath + lastPathComponent(result.serverpatchfile);
    return result;
}

} // namespace updater
