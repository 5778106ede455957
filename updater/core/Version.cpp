#include "updater/core/Version.h"

#include "updater/core/IniFile.h"

#include <QStringList>
#include <optional>

namespace updater {

namespace {

// One part of a version: decimal digits only, 0 to 65535. A sign, a blank or a larger number
// would otherwise wrap into another version ("-1" into 65535, "65537" into 1).
std::optional<std::uint16_t> versionPart(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    unsigned value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + unsigned(c.unicode() - u'0');
        if (value > 0xFFFF)
            return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace

VersionNumbers splitversion(const QString& text) {
    const QStringList parts = text.split('.');
    if (parts.size() < 4)
        return {};
    VersionNumbers numbers{};
    for (int i = 0; i < 4; ++i) {
        const auto part = versionPart(parts.at(i));
        if (!part)
            return {};
        numbers[static_cast<std::size_t>(i)] = *part;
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
    if (!choice.isEmpty() && !isnewerversion(installedVersion, choice)) {
        result.abstatus = 10;
        return result;
    }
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
