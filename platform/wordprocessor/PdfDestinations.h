#pragma once

#include <QByteArray>
#include <QHash>

namespace platform::word {

// The pages of a PDF and the page (from 1) each named destination points at.
struct PdfDestinations {
    int pageCount = 0;
    QHash<QByteArray, int> pages;
};

// Reads the page tree and the named destinations (the catalog's /Dests dictionary or its
// /Names /Dests name tree) of a PDF with a classic cross-reference table, as LibreOffice writes
// it when bookmarks are exported as destinations. Throws platform::Error (German message, the
// detail naming what could not be read) for anything else: cross-reference streams, damage.
PdfDestinations readPdfDestinations(const QByteArray& pdf);

} // namespace platform::word
