/*
 * Gives a merged report document a title and exports it as a PDF. saveReportsAsPdf has reportTitle
 * read the class back from the workbook, stores the result in the document and only then starts
 * the export, because the export takes the title from there.
 */
#include "report-cards/core/ReportPdf.h"

#include "platform/wordprocessor/DocumentTitle.h"
#include "platform/wordprocessor/MergeDataSource.h"
#include "platform/wordprocessor/PdfExport.h"

#include <QFileInfo>

namespace tavikzeugnis {

QString reportTitle(const QString& workbookPath, const QString& templatePath) {
    const platform::word::MergeTable data =
        platform::word::readMergeData(workbookPath, QStringLiteral("SELECT * FROM `Tabelle1$`"));
    // A negative index means the column is missing. The first row is enough, since
    // writeReportSheet gives every pupil row the same class text.
    const int column = data.columnIndex(QStringLiteral("Klassenstufe"));
    const QString klasse =
        column >= 0 && !data.rows.isEmpty() ? data.value(0, column).toString().trimmed() : QString();
    // Drops only the last suffix: "Zeugnis 3. Klasse 1. HJ.docx" keeps "Zeugnis 3. Klasse 1. HJ",
    // where baseName() would stop at "Zeugnis 3".
    const QString vorlage = QFileInfo(templatePath).completeBaseName();
    return klasse.isEmpty() ? QStringLiteral("Zeugnisse – %1").arg(vorlage)
                            : QStringLiteral("Zeugnisse Klasse %1 – %2").arg(klasse, vorlage);
}

QString saveReportsAsPdf(const QString& mergedPath, const QString& workbookPath, const QString& templatePath,
                         const std::function<void()>& waiting) {
    // LibreOffice takes the PDF's title from the document's properties.
    platform::word::setDocumentTitle(mergedPath, reportTitle(workbookPath, templatePath));
    platform::word::PdfExportOptions options;
    options.waiting = waiting;
    return platform::word::exportPdf(mergedPath, options);
}

} // namespace tavikzeugnis
