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
    // The values of every line with this name, in file order.
    QStringList values(const QString& name) const;

private:
    QStringList m_lines;
};

// A flag is true exactly for the text "Wahr".
bool isFlagSet(const QString& value);

// Default time-outs of a download, in seconds.
inline constexpr int kDefaultConnectTimeout = 15;
inline constexpr int kDefaultReadTimeout = 30;
// Bounds of a package download: the largest package without a size in its signature (MiB), the
// minimum speed (bytes a second) over a window (seconds), and the whole download (seconds).
inline constexpr qint64 kDefaultMaxPackageMiB = 2048;
inline constexpr int kDefaultMinimumSpeed = 1024;
inline constexpr int kDefaultSpeedWindow = 30;
inline constexpr int kDefaultTotalTimeout = 4 * 3600;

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
    // "Signaturschluessel": the base64 lines of the publisher's minisign public keys, one line
    // each; several while the publisher changes from an old key to a new one.
    QStringList signaturschluessel;
    // "Unverschluesselt": plain http is allowed (the window says so); otherwise only https.
    bool unverschluesselt = false;
    // "Zertifikate": a PEM file of the certificate authorities the server is checked against,
    // in place of the system's; relative to the configuration's folder. Empty: the system's.
    QString zertifikate;
    // "Hoechstgroesse" (MiB), "Mindestrate" (bytes a second), "Mindestratezeit" and
    // "Hoechstdauer" (seconds): see the defaults above; an invalid value gives the default.
    qint64 hoechstgroesse = kDefaultMaxPackageMiB << 20; // bytes
    int mindestrate = kDefaultMinimumSpeed;
    int mindestratezeit = kDefaultSpeedWindow;
    int hoechstdauer = kDefaultTotalTimeout;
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
