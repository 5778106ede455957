#pragma once

#include <QString>
#include <QStringList>

namespace tavikzeugnis {

// The files one run of the template dialog leaves: the merged document and its PDF (either may
// be missing).
struct ReportSet {
    QString document;
    QString pdf;

    QStringList files() const;
};

// The report sets earlier runs left beside `document` under the same name: a run never writes
// over an older set but takes the next free name, so "<Steuerdatei> - <Vorlage> (3).docx" has
// "… .docx" and "… (2).docx" before it, each with the PDF of the same name. Only files that
// exist are named; the oldest set comes first.
QList<ReportSet> earlierReportSets(const QString& document);

// Moves `files` into the desktop's wastebasket (the freedesktop.org trash on Linux, the
// recycle bin on Windows), from where they can be put back; nothing is ever deleted. Returns
// the files that could not be moved (no trash on that drive, no right to move), in order.
QStringList moveToTrash(const QStringList& files);

} // namespace tavikzeugnis
