#include "updater/core/UpdConfig.h"

#include "platform/codepage/Codepage.h"
#include "platform/codepage/TextFile.h"
#include "platform/core/Strings.h"

#include <QFileInfo>

namespace updater {

namespace {

int timeoutValue(const QString& text, int fallback) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= 1 && n <= 3600 ? n : fallback;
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
    c.signaturschluessel = lines.value(QStringLiteral("Signaturschluessel")).trimmed();
    c.verbindungstimeout =
        timeoutValue(lines.value(QStringLiteral("Verbindungstimeout")), kDefaultConnectTimeout);
    c.lesetimeout = timeoutValue(lines.value(QStringLiteral("Lesetimeout")), kDefaultReadTimeout);
    return c;
}

UpdConfig readUpdConfig(const QString& path) {
    // A configuration file is a few lines; anything far larger is not one.
    constexpr qint64 kMaxSize = 1 << 20;
    return UpdConfig::fromLines(
        platform::codepage::readTextLines(path, kMaxSize, QStringLiteral("Die Konfigurationsdatei")));
}

QString configPathFor(const QString& programPath) {
    const QFileInfo info(programPath);
    return info.absolutePath() + '/' + info.completeBaseName() + QStringLiteral(".upd");
}

} // namespace updater
