#include "platform/core/Error.h"
#include "platform/spreadsheet/BiffWorkbookReader.h"
#include "platform/spreadsheet/CompoundFile.h"
#include "platform/spreadsheet/FormatReaders.h"
#include "platform/spreadsheet/ReaderSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace platform::sheet {

namespace {

constexpr int kConversionSeconds = 120;

// Lets LibreOffice turn the workbook into .xlsx in a private folder, and reads that. The input
// filter is named: without it, LibreOffice falls back to its text import for a file its Excel
// filter refuses, and the "converted" workbook would be the file's bytes as text.
Workbook convertWithLibreOffice(const QString& soffice, const QString& path, const QString& filter,
                                const ReadLimits& limits) {
    QTemporaryDir temp;
    if (!temp.isValid())
        throw Error(QStringLiteral("Für die Umwandlung der Arbeitsmappe \"%1\" fehlt ein temporärer Ordner.")
                        .arg(path),
                    temp.errorString());
    const QString source = QFileInfo(path).absoluteFilePath();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A private profile keeps a LibreOffice the user has open out of it; the arguments go
    // to the program as they are, with no shell in between.
    process.start(soffice, {QStringLiteral("-env:UserInstallation=") +
                                QUrl::fromLocalFile(temp.filePath(QStringLiteral("profile"))).toString(),
                            QStringLiteral("--headless"), QStringLiteral("--infilter=") + filter,
                            QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                            QStringLiteral("--outdir"), temp.path(), source});
    const bool finished = process.waitForStarted(10000) && process.waitForFinished(kConversionSeconds * 1000);
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    const QString converted =
        QDir(temp.path()).filePath(QFileInfo(source).completeBaseName() + QStringLiteral(".xlsx"));
    if (!finished || process.exitStatus() != QProcess::NormalExit || !QFileInfo(converted).isFile())
        throw Error(
            QStringLiteral("Die Arbeitsmappe \"%1\" konnte nicht gelesen werden, auch nicht mit LibreOffice. "
                           "Bitte speichern Sie sie als Excel-Arbeitsmappe (.xlsx).")
                .arg(path),
            QStringLiteral("soffice: finished=%1 exit=%2 output=%3")
                .arg(finished)
                .arg(process.exitCode())
                .arg(QString::fromLocal8Bit(process.readAll().left(500))));
    Workbook book = readXlsx(converted, limits);
    // A line end inside a cell of these versions is CR LF, which the conversion keeps as it is:
    // in the workbook it is LF, as in every other reader's cells.
    for (int i = 0; i < book.sheetCount(); ++i) {
        Worksheet& sheet = book.sheetAt(i);
        std::vector<std::pair<std::pair<int, int>, QString>> changed;
        sheet.forEachCell([&](int row, int column, const QVariant& value) {
            if (value.typeId() == QMetaType::QString && value.toString().contains(u'\r')) {
                QString text = value.toString();
                text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
                changed.push_back({{row, column}, text});
            }
        });
        for (const auto& [cell, text] : changed)
            sheet.storeText(cell.first, cell.second, text);
    }
    return book;
}

} // namespace

Workbook readXls(const QString& path, const ReadLimits& limits) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Die Arbeitsmappe \"%1\" kann nicht geöffnet werden.").arg(path),
                    file.errorString());
    if (file.size() > limits.maxEntryBytes)
        throw Error(QStringLiteral("Die Arbeitsmappe \"%1\" ist zu groß: sie hat mehr als %2 MB.")
                        .arg(path)
                        .arg(limits.maxEntryBytes / (1024 * 1024)),
                    QStringLiteral("file of %1 bytes").arg(file.size()));
    QByteArray bytes = file.readAll();
    file.close();

    // Excel 2.1 to 4 wrote the records as the file itself; later versions inside a compound file,
    // as the stream "Workbook" (Excel 97 and later) or "Book" (Excel 5 and 95).
    QByteArray stream;
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        const CompoundFile container(path, std::move(bytes));
        bool found = false;
        for (const QString& name : {QStringLiteral("Workbook"), QStringLiteral("Book")}) {
            if (container.hasStream(name)) {
                stream = container.stream(name, limits.maxEntryBytes);
                found = true;
                break;
            }
        }
        if (!found)
            throw Error(QStringLiteral(
                            "Die Datei \"%1\" ist keine Excel-Arbeitsmappe: sie enthält keine Tabellendaten "
                            "(vielleicht ist sie ein anderes Office-Dokument).")
                            .arg(path),
                        QStringLiteral("compound file without Workbook or Book stream"));
    } else {
        stream = std::move(bytes);
    }

    const BiffVersion version = biffVersionOf(stream);
    Workbook book;
    try {
        if (version == BiffVersion::Unknown)
            failDamagedWorkbook(path, QStringLiteral("no BOF record of a known Excel version"));
        if (version == BiffVersion::Older)
            throw UnsupportedBiffError(
                QStringLiteral(
                    "Die Arbeitsmappe \"%1\" ist im Format einer alten Excel-Version (Excel 4.0 oder "
                    "älter) gespeichert, das nicht gelesen werden kann. Bitte öffnen Sie sie in Excel "
                    "oder LibreOffice und speichern Sie sie als Excel-Arbeitsmappe (.xlsx).")
                    .arg(path),
                QStringLiteral("BIFF2-4 workbook"));
        book = BiffWorkbookReader(path, stream, version, limits).read();
    } catch (const UnsupportedBiffError& e) {
        // Only a workbook known to be of an older Excel goes to LibreOffice, with that version's
        // filter; a damaged one is refused above.
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            throw;
        const QString filter =
            version == BiffVersion::Older ? QStringLiteral("MS Excel 4.0") : QStringLiteral("MS Excel 95");
        return convertWithLibreOffice(soffice, path, filter, limits);
    }
    if (book.worksheetCount() == 0)
        throw Error(QStringLiteral("Die Arbeitsmappe \"%1\" enthält kein Tabellenblatt.").arg(path),
                    QStringLiteral("BIFF: no worksheet"));
    return book;
}

} // namespace platform::sheet
