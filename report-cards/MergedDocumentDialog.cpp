#include "report-cards/MergedDocumentDialog.h"

#include "dialog-frames/Metrobasicdlg.h"
#include "platform/core/Error.h"
#include "platform/core/Strings.h"
#include "platform/widgets/FormSize.h"
#include "platform/wordprocessor/PdfPrint.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tavikzeugnis {

namespace {

QPushButton* addButton(QHBoxLayout* row, QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}

QLabel* pathLine(const QString& text, QWidget* parent, const char* name) {
    auto* line = new QLabel(text, parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    line->setWordWrap(true);
    return line;
}

QString fileNames(const QStringList& files) {
    QStringList names;
    for (const QString& f : files)
        names << QStringLiteral("„%1“").arg(QFileInfo(f).fileName());
    return names.join(QStringLiteral(", "));
}

QStringList allFiles(const QList<ReportSet>& sets) {
    QStringList files;
    for (const ReportSet& set : sets)
        files << set.files();
    return files;
}

} // namespace

MergedDocumentDialog::MergedDocumentDialog(const QString& document, QWidget* parent, const QString& pdf,
                                           const QString& pdfError, const QStringList& notes)
    : QDialog(parent), m_document(document), m_pdf(pdf), m_earlier(earlierReportSets(document)) {
    setObjectName(QStringLiteral("Zeugnisdokument"));
    setWindowTitle(QStringLiteral("Zeugnisse erzeugt"));
    setMinimumWidth(480);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Die Zeugnisse stehen im Dokument:"), this);
    auto* path = pathLine(QDir::toNativeSeparators(document), this, "Dokumentpfad");
    QFont bold = path->font();
    bold.setBold(true);
    path->setFont(bold);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("Hinweis"));
    m_hint->setWordWrap(true);
    m_hint->hide();
    layout->addWidget(intro);
    layout->addWidget(path);
    if (!notes.isEmpty()) {
        QLabel* notesLine = pathLine(notes.join(u'\n'), this, "Seriendruckhinweise");
        notesLine->setStyleSheet(QStringLiteral("color: maroon;"));
        layout->addWidget(notesLine);
    }
    if (!pdf.isEmpty() || !pdfError.isEmpty()) {
        QLabel* pdfLine = pathLine(
            pdf.isEmpty() ? pdfError
                          : QStringLiteral("Als PDF gespeichert: %1").arg(QDir::toNativeSeparators(pdf)),
            this, "Pdfpfad");
        if (pdf.isEmpty())
            pdfLine->setStyleSheet(QStringLiteral("color: maroon;"));
        layout->addWidget(pdfLine);
    }
    if (!m_earlier.isEmpty()) {
        // A run never writes over older reports: they are still there to be printed by mistake.
        m_earlierLine = pathLine(
            QStringLiteral("Von %1 liegen im selben Ordner noch: %2. Die neuen Zeugnisse sind die oben "
                           "genannten.")
                .arg(m_earlier.size() == 1 ? QStringLiteral("einem früheren Lauf")
                                           : QStringLiteral("früheren Läufen"),
                     fileNames(allFiles(m_earlier))),
            this, "AeltereZeugnisse");
        m_earlierLine->setStyleSheet(QStringLiteral("color: maroon;"));
        layout->addWidget(m_earlierLine);
    }
    layout->addWidget(m_hint);

    auto* buttons = new QHBoxLayout;
    QPushButton* open = addButton(buttons, this, "Dokumentoeffnen", QStringLiteral("&Dokument öffnen"));
    connect(open, &QPushButton::clicked, this, &MergedDocumentDialog::openDocument);
    if (!pdf.isEmpty()) {
        QPushButton* openPdf = addButton(buttons, this, "Pdfoeffnen", QStringLiteral("&PDF öffnen"));
        QPushButton* printPdf = addButton(buttons, this, "Drucken", QStringLiteral("D&rucken …"));
        connect(openPdf, &QPushButton::clicked, this, &MergedDocumentDialog::openPdf);
        connect(printPdf, &QPushButton::clicked, this, &MergedDocumentDialog::print);
    }
    QPushButton* folder = addButton(buttons, this, "Ordneroeffnen", QStringLiteral("&Ordner öffnen"));
    connect(folder, &QPushButton::clicked, this, &MergedDocumentDialog::openFolder);
    buttons->addStretch();
    QPushButton* close = addButton(buttons, this, "Schliessen", QStringLiteral("Schliessen"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    if (!m_earlier.isEmpty()) {
        auto* trashRow = new QHBoxLayout;
        m_trash = addButton(trashRow, this, "Papierkorb", QStringLiteral("Ältere in den &Papierkorb …"));
        m_trash->setToolTip(
            QStringLiteral("Verschiebt die Zeugnisse früherer Läufe in den Papierkorb, aus dem "
                           "sie sich wiederherstellen lassen"));
        if (!pdf.isEmpty())
            m_trash->setText(QStringLiteral("Ältere in den P&apierkorb …"));
        trashRow->addStretch();
        layout->addLayout(trashRow);
        connect(m_trash, &QPushButton::clicked, this, &MergedDocumentDialog::moveEarlierToTrash);
    }
    layout->addLayout(buttons);
    platform::FormSize(objectName()).restore(this);
}

void MergedDocumentDialog::done(int result) {
    platform::FormSize(objectName()).save(this);
    QDialog::done(result);
}

void MergedDocumentDialog::keyPressEvent(QKeyEvent* event) {
    // F1: the help page of the template dialog, which this window belongs to.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        if (auto* owner = qobject_cast<dialogframes::TMetroBasicdialog*>(parentWidget()))
            owner->showHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MergedDocumentDialog::showHint(const QString& text, bool problem) {
    m_hint->setText(text);
    m_hint->setStyleSheet(problem ? QStringLiteral("color: maroon;") : QString());
    m_hint->show();
    // The window grows to the hint's lines.
    adjustSize();
}

void MergedDocumentDialog::openDocument() {
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(m_document))) {
        m_hint->hide();
        return;
    }
    showHint(QStringLiteral("Es ist kein Programm eingerichtet, das „%1“ öffnen kann. Das Dokument liegt "
                            "unter dem oben genannten Pfad; öffnen Sie es dort mit Ihrer Textverarbeitung.")
                 .arg(QFileInfo(m_document).fileName()));
}

void MergedDocumentDialog::openPdf() {
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(m_pdf))) {
        m_hint->hide();
        return;
    }
    showHint(
        QStringLiteral("Es ist kein Programm eingerichtet, das „%1“ öffnen kann. Das PDF liegt unter dem "
                       "oben genannten Pfad; „Drucken …“ druckt es auch ohne ein solches Programm.")
            .arg(QFileInfo(m_pdf).fileName()));
}

void MergedDocumentDialog::openFolder() {
    const QString folder = QFileInfo(m_document).absolutePath();
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        m_hint->hide();
        return;
    }
    showHint(QStringLiteral("Der Ordner „%1“ kann nicht geöffnet werden: Es ist kein Programm dafür "
                            "eingerichtet.")
                 .arg(QDir::toNativeSeparators(folder)));
}

void MergedDocumentDialog::print() {
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        showHint(
            QStringLiteral("Es ist kein Drucker eingerichtet. Richten Sie einen in den Druckereinstellungen "
                           "des Systems ein, oder öffnen Sie das PDF und drucken Sie es von dort."));
        return;
    }
    QPrinter printer;
    printer.setDocName(QFileInfo(m_pdf).completeBaseName());
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("Druckdialog"));
    dialog.setWindowTitle(QStringLiteral("Zeugnisse drucken"));
    // The PDF goes to the printer as it is: only the printer and the number of copies apply.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(printer.printerName(), printer.copyCount());
}

void MergedDocumentDialog::printTo(const QString& printer, int copies) {
    try {
        platform::word::printPdf(m_pdf, {printer, copies, QFileInfo(m_pdf).completeBaseName()});
    } catch (const platform::Error& e) {
        showHint(e.message());
        return;
    }
    showHint(QStringLiteral("%1 von „%2“ an den Drucker „%3“ gesendet.")
                 .arg(platform::countText(copies, QStringLiteral("Exemplar"), QStringLiteral("Exemplare")),
                      QFileInfo(m_pdf).fileName(), printer),
             false);
}

void MergedDocumentDialog::moveEarlierToTrash() {
    const QStringList files = allFiles(m_earlier);
    QMessageBox ask(
        QMessageBox::Question, QStringLiteral("Ältere Zeugnisse"),
        QStringLiteral("%1 in den Papierkorb verschieben? Von dort lassen sie sich wiederherstellen.")
            .arg(fileNames(files)),
        QMessageBox::NoButton, this);
    ask.setObjectName(QStringLiteral("PapierkorbFrage"));
    QPushButton* yes = ask.addButton(QStringLiteral("In den Papierkorb"), QMessageBox::YesRole);
    ask.addButton(QStringLiteral("Behalten"), QMessageBox::NoRole);
    ask.setDefaultButton(yes);
    ask.exec();
    if (ask.clickedButton() != yes)
        return;
    const QStringList left = moveToTrash(files);
    m_earlier = {};
    for (const ReportSet& set : earlierReportSets(m_document))
        m_earlier << set;
    if (left.isEmpty()) {
        m_earlierLine->setText(QStringLiteral("Die älteren Zeugnisse sind im Papierkorb."));
        m_earlierLine->setStyleSheet(QString());
        m_trash->setEnabled(false);
        return;
    }
    // Nothing is deleted instead: what the trash did not take stays where it is.
    showHint(QStringLiteral("%1 %2 nicht in den Papierkorb verschoben werden und %3 unverändert im Ordner.")
                 .arg(fileNames(left),
                      left.size() == 1 ? QStringLiteral("konnte") : QStringLiteral("konnten"),
                      left.size() == 1 ? QStringLiteral("liegt") : QStringLiteral("liegen")));
}

} // namespace tavikzeugnis
