#include "updater/core/UpdConfig.h"

#include "platform/codepage/Codepage.h"
#include "platform/codepage/TextFile.h"
#include "platform/core/Strings.h"

#include <QDir>
#include <QFileInfo>

namespace updater {

namespace {

qint64 numberValue(const QString& text, qint64 low, qint64 high, qint64 fallback) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok && n >= low && n <= high ? n : fallback;
}

int timeoutValue(const QString& text, int fallback) {
    return static_cast<int>(numberValue(text, 1, 3600, fallback));
}

} // namespace

QString KeyValueLines::value(const QString& name) const {
    for (const QString& line : m_lines) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        if (QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

QStringList KeyValueLines::values(const QString& name) const {
    QStringList found;
    for (const QString& line : m_lines) {
        const qsizetype eq = line.indexOf('=');
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            found.append(line.mid(eq + 1));
    }
    return found;
}

bool isFlagSet(const QString& value) {
    return value == QLatin1String("Wahr");
}

UpdConfig parseUpdConfig(const QByteArray& fileContent) {
    return UpdConfig::fromLines(platform::splitTextLines(platform::codepage::decodeText(fileContent)));
}

UpdConfig UpdConfig::fromLines(QStringList fileLines) {
    const KeyValueLines lines(std::move(fileLines));
    UpdConfig c;
    c.anwendung = lines.value(QStringLiteral("Anwendung"));
    c.registry = lines.value(QStringLiteral("Registry"));
    c.version = lines.value(QStringLiteral("Version"));
    c.url = lines.value(QStringLiteral("URL"));
    c.serverpfad = lines.value(QStringLiteral("Serverpfad"));
    c.updateinfo = lines.value(QStringLiteral("Updateinfo"));
    c.updatecaption = lines.value(QStringLiteral("Updatecaption"));
    c.beendenNachStart = isFlagSet(lines.value(QStringLiteral("Beendennachstart")));
    c.wartenAufSetup = isFlagSet(lines.value(QStringLiteral("Wartenaufsetup")));
    c.deleteFiles = isFlagSet(lines.value(QStringLiteral("Deletefiles")));
    for (const QString& key : lines.values(QStringLiteral("Signaturschluessel")))
        if (!key.trimmed().isEmpty())
            c.signaturschluessel.append(key.trimmed());
    c.unverschluesselt = isFlagSet(lines.value(QStringLiteral("Unverschluesselt")));
    c.zertifikate = lines.value(QStringLiteral("Zertifikate")).trimmed();
    c.hoechstgroesse =
        numberValue(lines.value(QStringLiteral("Hoechstgroesse")), 1, qint64(1) << 30, kDefaultMaxPackageMiB)
        << 20;
    c.mindestrate = static_cast<int>(
        numberValue(lines.value(QStringLiteral("Mindestrate")), 0, 1 << 30, kDefaultMinimumSpeed));
    c.mindestratezeit = static_cast<int>(
        numberValue(lines.value(QStringLiteral("Mindestratezeit")), 1, 3600, kDefaultSpeedWindow));
    c.hoechstdauer = static_cast<int>(
        numberValue(lines.value(QStringLiteral("Hoechstdauer")), 1, 7 * 24 * 3600, kDefaultTotalTimeout));
    c.verbindungstimeout =
        timeoutValue(lines.value(QStringLiteral("Verbindungstimeout")), kDefaultConnectTimeout);
    c.lesetimeout = timeoutValue(lines.value(QStringLiteral("Lesetimeout")), kDefaultReadTimeout);
    return c;
}

UpdConfig readUpdConfig(const QString& path) {
    // A configuration file is a few lines; anything far larger is not one.
    constexpr qint64 kMaxSize = 1 << 20;
    UpdConfig config = UpdConfig::fromLines(
        platform::codepage::readTextLines(path, kMaxSize, QStringLiteral("Die Konfigurationsdatei")));
    if (!config.zertifikate.isEmpty())
        config.zertifikate = QFileInfo(path).absoluteDir().absoluteFilePath(config.zertifikate);
    return config;
}

QString configPathFor(const QString& programPath) {
    const QFileInfo info(programPath);
    return info.absolutePath() + '/' + info.completeBaseName() + QStringLiteral(".upd");
}

} // namespace updater
