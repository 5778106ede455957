#include "platform/wordprocessor/PdfPrint.h"

#include "platform/core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cups/cups.h>

namespace platform::word {

namespace {

QString cupsReason() {
    const char* text = cupsLastErrorString();
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

int printPdf(const QString& pdf, const PdfPrintJob& job) {
    const QString queue = job.printer.section(u'/', 0, 0);
    const QString shownPdf = QDir::toNativeSeparators(pdf);
    if (queue.isEmpty())
        throw Error(QStringLiteral("Es ist kein Drucker gewählt."));
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Das PDF „%1“ kann nicht gelesen werden.").arg(shownPdf),
                    file.errorString());

    const QByteArray name = queue.toUtf8();
    const QByteArray title = (job.title.isEmpty() ? QFileInfo(pdf).fileName() : job.title).toUtf8();
    const QByteArray copies = QByteArray::number(std::max(1, job.copies));
    cups_option_t* options = nullptr;
    int optionCount = cupsAddOption("copies", copies.constData(), 0, &options);
    const int id =
        cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), title.constData(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    const auto refused = [&](const QString& step) {
        return Error(
            QStringLiteral("Der Drucker „%1“ hat den Auftrag nicht angenommen: %2").arg(queue, cupsReason()),
            QStringLiteral("%1 for %2: %3").arg(step, shownPdf, cupsReason()));
    };
    if (id <= 0)
        throw refused(QStringLiteral("cupsCreateJob"));

    const QByteArray document = QFileInfo(pdf).fileName().toUtf8();
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), id, document.constData(), CUPS_FORMAT_PDF,
                          1) != HTTP_STATUS_CONTINUE) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), id, 0);
        throw refused(QStringLiteral("cupsStartDocument"));
    }
    QByteArray block;
    while (!(block = file.read(64 * 1024)).isEmpty()) {
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, block.constData(), size_t(block.size())) !=
            HTTP_STATUS_CONTINUE) {
            cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
            cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), id, 0);
            throw refused(QStringLiteral("cupsWriteRequestData"));
        }
    }
    if (file.error() != QFileDevice::NoError) {
        cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), id, 0);
        throw Error(QStringLiteral("Das PDF „%1“ kann nicht gelesen werden.").arg(shownPdf),
                    file.errorString());
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) != IPP_STATUS_OK)
        throw refused(QStringLiteral("cupsFinishDocument"));
    return id;
}

} // namespace platform::word
