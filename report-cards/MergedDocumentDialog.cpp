#include "report-cards/MergedDocumentDialog.h"

#include "platform/widgets/FormSize.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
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

} // namespace

MergedDocumentDialog::MergedDocumentDialog(const QString& document, QWidget* parent, const QString& pdf,
                                           const QString& pdfError)
    : QDialog(parent), m_document(document) {
    setObjectName(QStringLiteral("Zeugnisdokument"));
    setWindowTitle(QStringLiteral("Zeugnisse erzeugt"));
    setMinimumWidth(480);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Die Zeugnisse stehen im Dokument:"), this);
    auto* path = new QLabel(QDir::toNativeSeparators(document), this);
    path->setObjectName(QStringLiteral("Dokumentpfad"));
    path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    path->setWordWrap(true);
    QFont bold = path->font();
    bold.setBold(true);
    path->setFont(bold);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("Hinweis"));
    m_hint->setWordWrap(true);
    m_hint->setStyleSheet(QStringLiteral("color: maroon;"));
    m_hint->hide();
    layout->addWidget(intro);
    layout->addWidget(path);
    layout->addWidget(m_hint);
    if (!pdf.isEmpty() || !pdfError.isEmpty()) {
        auto* pdfLine = new QLabel(
            pdf.isEmpty() ? pdfError
                          : QStringLiteral("Als PDF gespeichert: %1").arg(QDir::toNativeSeparators(pdf)),
            this);
        pdfLine->setObjectName(QStringLiteral("Pdfpfad"));
        pdfLine->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        pdfLine->setWordWrap(true);
        if (pdf.isEmpty())
            pdfLine->setStyleSheet(QStringLiteral("color: maroon;"));
        layout->addWidget(pdfLine);
    }

    auto* buttons = new QHBoxLayout;
    QPushButton* open = addButton(buttons, this, "Dokumentoeffnen", QStringLiteral("Dokument öffnen"));
    QPushButton* folder = addButton(buttons, this, "Ordneroeffnen", QStringLiteral("Ordner öffnen"));
    buttons->addStretch();
    QPushButton* close = addButton(buttons, this, "Schliessen", QStringLiteral("Schliessen"));
    close->setDefault(true);
    layout->addLayout(buttons);
    connect(open, &QPushButton::clicked, this, &MergedDocumentDialog::openDocument);
    connect(folder, &QPushButton::clicked, this, &MergedDocumentDialog::openFolder);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    platform::FormSize(objectName()).restore(this);
}

void MergedDocumentDialog::done(int result) {
    platform::FormSize(objectName()).save(this);
    QDialog::done(result);
}

void MergedDocumentDialog::showHint(const QString& text) {
    m_hint->setText(text);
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

} // namespace tavikzeugnis
