#pragma once

#include <QString>
#include <QStringList>

namespace updater {

// The lines of a configuration file of "name=value" lines. The name is everything before the
// first "=", the value everything after it; neither is trimmed. Names are compared without
// regard to case and the first matching line counts; a missing name gives empty text.
class KeyValueLines {
public:
    explicit KeyValueLines(QStringList lines) : m_lines(std::move(lines)) {}
    QString value(const QString& name) const;

private:
    QStringList m_lines;
};

// A flag is true exactly for the text "Wahr".
bool isFlagSet(const QString& value);

// Default time-outs of a download, in seconds.
inline constexpr int kDefaultConnectTimeout = 15;
inline constexpr int kDefaultReadTimeout = 30;

// The configuration file beside the updater.
struct UpdConfig {
    QString anwendung;             // "Anwendung"
    QString registry;              // "Registry"
    QString version;               // "Version": name of the registry value
    QString url;                   // "URL"
    QString serverpfad;            // "Serverpfad"
    QString updateinfo;            // "Updateinfo"
    QString updatecaption;         // "Updatecaption"
    bool beendenNachStart = false; // "Beendennachstart"
    bool wartenAufSetup = false;   // "Wartenaufsetup"
    bool deleteFiles = false;      // "Deletefiles"
    // "Signaturschluessel": the base64 line of the publisher's minisign public key.
    QString signaturschluessel;
    // "Verbindungstimeout" and "Lesetimeout", in seconds; a missing or invalid value (not a
    // whole number from 1 to 3600) gives the default.
    int verbindungstimeout = kDefaultConnectTimeout;
    int lesetimeout = kDefaultReadTimeout;

    static UpdConfig fromLines(QStringList lines);
};

UpdConfig parseUpdConfig(const QByteArray& fileContent);
// Throws platform::Error when the file cannot be read.
UpdConfig readUpdConfig(const QString& path);

// The configuration file of a program: the program's folder and file name with ".upd" in
// place of its extension ("/opt/x/dizevezod" -> "/opt/x/dizevezod.upd").
QString configPathFor(const QString& programPath);

} // namespace updater
