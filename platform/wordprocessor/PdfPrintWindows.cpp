#include "platform/wordprocessor/PdfPrint.h"

#include "platform/core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <windows.h>

#include <shellapi.h>

namespace platform::word {

namespace {

// The printer spooler of Windows takes no PDF as it is: the program the user chose for PDF files
// prints it through its "printto" verb (the printer name as its argument), once per copy.
void printOnce(const QString& pdf, const QString& printer) {
    const std::wstring file = QDir::toNativeSeparators(QFileInfo(pdf).absoluteFilePath()).toStdWString();
    const std::wstring arguments = (u'"' + printer + u'"').toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"printto";
    info.lpFile = file.c_str();
    info.lpParameters = arguments.c_str();
    info.nShow = SW_HIDE;
    if (!ShellExecuteExW(&info)) {
        const DWORD code = GetLastError();
        throw Error(QStringLiteral("Der Drucker „%1“ hat den Auftrag nicht angenommen: Es ist kein Programm "
                                   "eingerichtet, das PDF-Dateien drucken kann.")
                        .arg(printer),
                    QStringLiteral("ShellExecuteExW printto %1: error %2")
                        .arg(QDir::toNativeSeparators(pdf))
                        .arg(code));
    }
    if (info.hProcess)
        CloseHandle(info.hProcess);
}

} // namespace

int printPdf(const QString& pdf, const PdfPrintJob& job) {
    const QString shownPdf = QDir::toNativeSeparators(pdf);
    if (job.printer.isEmpty())
        throw Error(QStringLiteral("Es ist kein Drucker gewählt."));
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Das PDF „%1“ kann nicht gelesen werden.").arg(shownPdf),
                    file.errorString());
    file.close();
    for (int copy = 0; copy < std::max(1, job.copies); ++copy)
        printOnce(pdf, job.printer);
    // Windows gives no job number for a document printed by another program.
    return 0;
}

} // namespace platform::word
