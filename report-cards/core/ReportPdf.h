#pragma once

#include <QString>
#include <functional>

namespace tavikzeugnis {

// The title of a class's merged reports: "Zeugnisse Klasse 3a – Zeugnis 3. Klasse 1. HJ", the
// class from the workbook's column "Klassenstufe" (left out when the workbook has none), the
// template by its file name.
QString reportTitle(const QString& workbookPath, const QString& templatePath);

// "Auch als PDF speichern": gives the merged document the report title and converts it to a
// PDF beside it with LibreOffice (never over an existing PDF). `waiting` is called while
// LibreOffice works. Returns the PDF's path; the merged document is kept whatever happens.
// Throws platform::Error with a German message when LibreOffice is missing or fails.
QString saveReportsAsPdf(const QString& mergedPath, const QString& workbookPath, const QString& templatePath,
                         const std::function<void()>& waiting = {});

} // namespace tavikzeugnis
