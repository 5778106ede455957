#pragma once

#include <QString>
#include <functional>

namespace platform::word {

// Options of the conversion of a merged document to PDF.
struct PdfExportOptions {
    // The longest the conversion may take before it is stopped.
    int timeoutMs = 10 * 60 * 1000;
    // Keep the pages LibreOffice inserts to put odd page numbers on right-hand pages (as a
    // printer gets them); by default they are left out.
    bool keepBlankPages = false;
    // Export the document's bookmarks as named destinations of the PDF (PdfDestinations.h
    // reads them back): how the merge finds the page each report begins on.
    bool bookmarksAsDestinations = false;
    // Called about every 100 ms while LibreOffice works (progress, a responsive window).
    std::function<void()> waiting;
    // The LibreOffice program; empty: "soffice" or "libreoffice" from the search path, on
    // Windows also LibreOffice's own program folder below the programs folders.
    QString program;
};

// The LibreOffice program `exportPdf` starts: `program` when given (a path, or a name looked up
// on the search path), else "soffice" or "libreoffice" from the search path, on Windows also
// "LibreOffice\program\soffice.exe" below the programs folders. Empty when there is none.
QString libreOfficeProgram(const QString& program = {});

// Converts `document` (.odt or .docx) to PDF with LibreOffice (`soffice --headless
// --convert-to pdf`, an argument vector, in a private profile folder so that a LibreOffice the
// user has open is not disturbed) and saves it beside the document as "<name>.pdf", never over
// an existing PDF: the next free name "<name> (2).pdf" and so on. Returns the PDF's path. The
// document itself is never changed. Throws platform::Error with a German message when
// LibreOffice is not installed, fails or takes longer than the time limit.
QString exportPdf(const QString& document, const PdfExportOptions& options = {});

// True when the LibreOffice program `program` can be found, as exportPdf looks for it
// (libreOfficeProgram).
bool libreOfficeAvailable(const QString& program = {});

} // namespace platform::word
