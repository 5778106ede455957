#include "platform/wordprocessor/PdfExport.h"

#include "platform/core/Error.h"
#include "platform/core/SafeFileWriter.h"
#include "platform/wordprocessor/FreeFileName.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace platform::word {

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

QString libreOfficeProgram(const QString& program) {
    if (!program.isEmpty())
        return QFileInfo(program).isExecutable() ? program : QStandardPaths::findExecutable(program);
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
#ifdef Q_OS_WIN
    // LibreOffice's setup puts no folder on the search path: its program folder below the
    // programs folders (64-bit first, then the 32-bit one).
    for (const char* folder : {"ProgramW6432", "ProgramFiles", "ProgramFiles(x86)"}) {
        const QString programs = qEnvironmentVariable(folder);
        if (programs.isEmpty())
            continue;
        const QString soffice = QDir(programs).filePath(QStringLiteral("LibreOffice/program/soffice.exe"));
        if (QFileInfo(soffice).isFile())
            return soffice;
    }
#endif
    return {};
}

bool libreOfficeAvailable(const QString& program) {
    return !libreOfficeProgram(program).isEmpty();
}

QString exportPdf(const QString& document, const PdfExportOptions& options) {
    const QFileInfo info(document);
    const QString kept = QStringLiteral(" Das Dokument „%1“ ist gespeichert.").arg(shown(document));
    if (!info.isFile())
        throw Error(QStringLiteral("Das Dokument „%1“ wurde nicht gefunden; es kann kein PDF erzeugt werden.")
                        .arg(shown(document)),
                    QStringLiteral("pdf export: missing %1").arg(document));
    const QString soffice = libreOfficeProgram(options.program);
    if (soffice.isEmpty())
        throw Error(
            QStringLiteral("LibreOffice ist nicht installiert, daher kann kein PDF erzeugt werden. Bitte "
                           "installieren Sie LibreOffice.") +
                kept,
            QStringLiteral("soffice not found"));
    // A profile of its own: a LibreOffice the user has open keeps its profile and windows.
    QTemporaryDir profile;
    QTemporaryDir outDir;
    if (!profile.isValid() || !outDir.isValid())
        throw Error(QStringLiteral("Für die PDF-Erzeugung kann kein temporärer Ordner angelegt werden.") +
                        kept,
                    QStringLiteral("QTemporaryDir failed"));
    QStringList filterOptions;
    if (options.keepBlankPages)
        filterOptions << QStringLiteral("\"IsSkipEmptyPages\":{\"type\":\"boolean\",\"value\":\"false\"}");
    if (options.bookmarksAsDestinations)
        filterOptions << QStringLiteral(
            "\"ExportBookmarksToPDFDestination\":{\"type\":\"boolean\",\"value\":\"true\"}");
    QString filter = QStringLiteral("pdf:writer_pdf_Export");
    if (!filterOptions.isEmpty())
        filter += QStringLiteral(":{") + filterOptions.join(QLatin1Char(',')) + QLatin1Char('}');
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(
        soffice, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                  QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                  filter, QStringLiteral("--outdir"), outDir.path(), info.absoluteFilePath()});
    if (!process.waitForStarted(30000))
        throw Error(
            QStringLiteral("LibreOffice konnte nicht gestartet werden, daher wurde kein PDF erzeugt.") + kept,
            QStringLiteral("%1: %2").arg(soffice, process.errorString()));
    QElapsedTimer elapsed;
    elapsed.start();
    while (!process.waitForFinished(100)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (elapsed.elapsed() > options.timeoutMs) {
            process.kill();
            process.waitForFinished(5000);
            throw Error(
                QStringLiteral("LibreOffice hat das PDF nicht in %1 Minuten erzeugt; die Umwandlung wurde "
                               "abgebrochen.")
                        .arg((options.timeoutMs + 59999) / 60000) +
                    kept,
                QStringLiteral("soffice timeout"));
        }
        if (options.waiting)
            options.waiting();
    }
    const QString made = QDir(outDir.path()).filePath(info.completeBaseName() + QStringLiteral(".pdf"));
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        !QFileInfo(made).isFile() || QFileInfo(made).size() == 0)
        throw Error(QStringLiteral("LibreOffice konnte aus dem Dokument kein PDF erzeugen.") + kept,
                    QStringLiteral("soffice exit %1: %2").arg(process.exitCode()).arg(output));
    QFile pdf(made);
    if (!pdf.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Das erzeugte PDF kann nicht gelesen werden.") + kept, pdf.errorString());
    const QByteArray bytes = pdf.readAll();
    // Never over an existing PDF: it may be the one already sent or archived.
    const QString target =
        createFreeFile(info.absolutePath(), info.completeBaseName(), QStringLiteral(".pdf"));
    try {
        writeFileSafely(target, bytes);
    } catch (...) {
        if (QFileInfo(target).size() == 0)
            QFile::remove(target);
        throw;
    }
    return target;
}

} // namespace platform::word
