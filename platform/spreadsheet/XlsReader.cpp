#include "platform/core/Error.h"
#include "platform/spreadsheet/FormatReaders.h"
#include "platform/spreadsheet/ReaderSupport.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTime>
#include <QUrl>
#include <freexl.h>

namespace platform::sheet {

namespace {

// FreeXL keeps its handle even when opening fails: it is closed on every path.
class FreeXlHandle {
public:
    ~FreeXlHandle() {
        if (m_handle)
            freexl_close(m_handle);
    }
    const void** out() { return &m_handle; }
    const void* get() const { return m_handle; }

private:
    const void* m_handle = nullptr;
};

constexpr int kConversionSeconds = 120;

// Reads an .xls with FreeXL; false when FreeXL cannot read it (charts, newer records, ...).
bool readWithFreeXl(const QString& path, const ReadLimits& limits, Workbook& book, QString& why) {
    FreeXlHandle handle;
    const int opened = freexl_open(QFile::encodeName(path).constData(), handle.out());
    // FreeXL reports success with no handle for a workbook that holds a chart.
    if (opened != FREEXL_OK || !handle.get()) {
        why = QStringLiteral("freexl_open: %1").arg(opened);
        return false;
    }
    unsigned int info = 0;
    if (freexl_get_info(handle.get(), FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info != FREEXL_BIFF_PLAIN)
        throw Error(
            QStringLiteral("Die Arbeitsmappe \"%1\" ist mit einem Kennwort geschützt (verschlüsselt). "
                           "Bitte heben Sie den Kennwortschutz auf und speichern Sie sie erneut.")
                .arg(path),
            QStringLiteral("FreeXL: obfuscated workbook"));
    unsigned int sheets = 0;
    if (freexl_get_info(handle.get(), FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK) {
        why = QStringLiteral("no sheet count");
        return false;
    }
    CellBudget budget(path, limits.maxCells);
    for (unsigned int i = 0; i < sheets && i < 65535; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle.get(), (unsigned short)i, &name) != FREEXL_OK ||
            freexl_select_active_worksheet(handle.get(), (unsigned short)i) != FREEXL_OK) {
            why = QStringLiteral("sheet %1 not readable").arg(i);
            return false;
        }
        Worksheet& sheet = book.addWorksheet(QString::fromUtf8(name ? name : ""));
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(handle.get(), &rows, &columns) != FREEXL_OK)
            continue;
        for (unsigned int r = 0; r < rows && r < unsigned(kMaxRows); ++r) {
            if (limits.progress && (r & 1023) == 0)
                limits.progress(r, rows);
            for (unsigned short c = 0; c < columns && c < kMaxColumns; ++c) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(handle.get(), r, c, &cell) != FREEXL_OK)
                    continue;
                const int row = int(r) + 1;
                const int column = int(c) + 1;
                switch (cell.type) {
                case FREEXL_CELL_INT:
                    budget.take();
                    sheet.storeNumber(row, column, cell.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    budget.take();
                    sheet.storeNumber(row, column, cell.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT: {
                    const QString text = QString::fromUtf8(cell.value.text_value);
                    if (text.isEmpty())
                        break;
                    budget.take();
                    sheet.storeText(row, column, text);
                    break;
                }
                // FreeXL hands dates over as ISO text.
                case FREEXL_CELL_DATE:
                    budget.take();
                    sheet.storeValue(
                        row, column,
                        QDate::fromString(QString::fromLatin1(cell.value.text_value), Qt::ISODate));
                    break;
                case FREEXL_CELL_DATETIME: {
                    budget.take();
                    const QDateTime dt = QDateTime::fromString(QString::fromLatin1(cell.value.text_value),
                                                               QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                    sheet.storeValue(row, column,
                                     dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt));
                    break;
                }
                case FREEXL_CELL_TIME:
                    budget.take();
                    sheet.storeValue(row, column,
                                     QTime::fromString(QString::fromLatin1(cell.value.text_value),
                                                       QStringLiteral("HH:mm:ss")));
                    break;
                default:
                    break;
                }
            }
        }
    }
    return true;
}

// Lets LibreOffice turn the workbook into .xlsx in a private folder, and reads that.
Workbook convertWithLibreOffice(const QString& soffice, const QString& path, const ReadLimits& limits) {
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
                            QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                            QStringLiteral("xlsx"), QStringLiteral("--outdir"), temp.path(), source});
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
    return readXlsx(converted, limits);
}

} // namespace

Workbook readXls(const QString& path, const ReadLimits& limits) {
    Workbook book;
    QString why;
    if (readWithFreeXl(path, limits, book, why)) {
        if (book.worksheetCount() == 0)
            throw Error(QStringLiteral("Die Arbeitsmappe \"%1\" enthält kein Tabellenblatt.").arg(path),
                        QStringLiteral("FreeXL: no sheet"));
        return book;
    }
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (!soffice.isEmpty())
        return convertWithLibreOffice(soffice, path, limits);
    throw Error(QStringLiteral(
                    "Die Arbeitsmappe \"%1\" im alten Excel-Format (.xls) kann nicht gelesen werden, "
                    "etwa weil sie ein Diagramm enthält. Bitte öffnen Sie sie in Excel oder LibreOffice und "
                    "speichern Sie sie als Excel-Arbeitsmappe (.xlsx).")
                    .arg(path),
                why);
}

} // namespace platform::sheet
