#pragma once

#include <QString>

namespace platform::word {

// A print job for a finished PDF.
struct PdfPrintJob {
    // The CUPS destination as the print dialog names it ("Buero" or "Buero/Duplex"; the part
    // before "/" is the queue).
    QString printer;
    int copies = 1;
    // The job's title in the printer's queue.
    QString title;
};

// Sends `pdf` to a CUPS printer as it is (document format application/pdf, nothing converted
// here), with the number of copies, through the CUPS server the user's settings name
// (CUPS_SERVER, client.conf). Returns the job number. On Windows the program registered for PDF
// files prints it (its "printto" verb, once per copy) and the result is 0. Throws platform::Error with a
// German message naming the printer when the file cannot be read or CUPS refuses the job.
int printPdf(const QString& pdf, const PdfPrintJob& job);

} // namespace platform::word
