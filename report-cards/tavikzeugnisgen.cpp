#include "report-cards/tavikzeugnisgen.h"

#include "addon-base/TemplateSlots.h"
#include "platform/core/Error.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/FormSize.h"
#include "platform/wordprocessor/WordApplication.h"
#include "report-cards/MergedDocumentDialog.h"
#include "report-cards/RadioGroup.h"
#include "report-cards/core/ClassChoices.h"
#include "report-cards/core/ReportMerge.h"
#include "report-cards/core/ReportPdf.h"
#include "report-cards/core/TemplateChoice.h"
#include "report-cards/core/wordtools.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QVBoxLayout>
#include <optional>

namespace tavikzeugnis {

namespace {
const QString kFormName = QStringLiteral("Fzeugnisgen");
}

TFzeugnisgen::TFzeugnisgen(platform::Application& app, QWidget* parent)
    : dialogframes::TMetroStartClosedialog(app, parent) {
    setObjectName(kFormName);
    setHelpContext(21);
    setWindowTitle(QStringLiteral("Zeugnisvorlage wählen"));
    resize(452, 262);

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    auto* label = new QLabel(QString::fromUtf8("&Wählen Sie eine Vorlage"), content);
    label->setObjectName(QStringLiteral("Vorlagenlabel"));
    m_vorlagen = new QComboBox(content);
    m_vorlagen->setObjectName(QStringLiteral("Fzeugnisvorlagen"));
    m_vorlagen->setToolTip(QStringLiteral("Wählen Sie hier die Zeugnisvorlage aus"));
    label->setBuddy(m_vorlagen);
    m_sortierung = new RadioGroup(
        QStringLiteral("Sortierung"),
        {QStringLiteral("kein"), QStringLiteral("Geschlecht, Name"), QStringLiteral("Name, Geschlecht")},
        content);
    m_sortierung->setObjectName(QStringLiteral("FSortierung"));
    m_sortierung->setToolTip(QStringLiteral(
        "Hier können Sie bestimmen, in welcher Sortierreihenfolge die Zeugnisse generiert werden sollen"));
    m_pdfBox = new QCheckBox(QStringLiteral("Auch als PDF speichern"), content);
    m_pdfBox->setObjectName(QStringLiteral("FPdf"));
    m_pdfBox->setToolTip(QStringLiteral("Speichert die Zeugnisse zusätzlich als PDF neben dem Dokument "
                                        "(dafür muss LibreOffice installiert sein)"));
    m_status = new QLabel(content);
    m_status->setObjectName(QStringLiteral("Status"));
    layout->addWidget(label);
    layout->addWidget(m_vorlagen);
    layout->addWidget(m_sortierung);
    layout->addWidget(m_pdfBox);
    layout->addWidget(m_status);
    static_cast<QVBoxLayout*>(this->layout())->insertWidget(0, content);

    // Closing goes back to the report data dialog, which shows again.
    Closebtn()->setText(QStringLiteral("&Zurück"));
    Closebtn()->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    Closebtn()->setToolTip(QStringLiteral("Zurück zu den Zeugnisdaten"));
    connectGuarded(Startbtn(), &QPushButton::clicked, [this] { StartbtnClick(); });
    AdvMetroFormCreate();
}

TFzeugnisgen::~TFzeugnisgen() {
    // The list's objects go from the last entry to the first.
    while (!m_objects.empty())
        m_objects.pop_back();
}

void TFzeugnisgen::AdvMetroFormCreate() {
    m_sortierung->setItemIndex(0);
    m_vorlagen->setCurrentIndex(-1);
}

void TFzeugnisgen::setfilename(const QString& name) {
    m_ffilename = name;
    m_vorlagen->clear();
    m_objects.clear();
    for (const TemplateSlot& slot : readTemplateSlots(name)) {
        m_objects.push_back(std::make_unique<TVorlage>(slot.pfad, slot.ind));
        m_vorlagen->addItem(slot.caption, QVariant::fromValue(int(m_objects.size()) - 1));
    }
    m_vorlagen->setCurrentIndex(berechneitemindex());
}

void TFzeugnisgen::setklasse(const QString& classId) {
    m_classId = classId;
    const ClassChoices kept(platform::FormSize::defaultKey() + u'\\' + kFormName, m_classId);
    bool ok = false;
    const int order = kept.load(QStringLiteral("FSortierung")).value_or(QString()).toInt(&ok);
    if (ok && order >= 0 && order <= 2)
        m_sortierung->setItemIndex(order);
    if (const auto pdf = kept.load(QStringLiteral("FPdf")))
        m_pdfBox->setChecked(*pdf == QLatin1String("1"));
}

void TFzeugnisgen::saveChoices() {
    if (m_classId.isEmpty())
        return;
    ClassChoices kept(platform::FormSize::defaultKey() + u'\\' + kFormName, m_classId);
    kept.save(QStringLiteral("FSortierung"), QString::number(m_sortierung->itemIndex()));
    kept.save(QStringLiteral("FPdf"), m_pdfBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

int TFzeugnisgen::getanzahltemplates() const {
    return m_vorlagen->count();
}

int TFzeugnisgen::berechneitemindex() const {
    QList<TemplateSlot> entries;
    for (const auto& object : m_objects)
        entries.push_back({object->ind(), tavik::templateslots::caption(object->ind()), object->pfad()});
    return tavikzeugnis::berechneitemindex(entries, m_fklassenstufe, reportToday(m_ffilename));
}

void TFzeugnisgen::StartbtnClick() {
    if (m_merging)
        return;
    const int index = m_vorlagen->currentIndex();
    std::optional<TemplateSlot> chosen;
    if (index >= 0) {
        const TVorlage& vorlage = *m_objects[size_t(m_vorlagen->itemData(index).toInt())];
        chosen = TemplateSlot{vorlage.ind(), m_vorlagen->itemText(index), vorlage.pfad()};
    }
    saveChoices();
    setMerging(true);
    const auto endMerging = qScopeGuard([this, openMerged = platform::word::openMergedDocuments()] {
        platform::word::setOpenMergedDocuments(openMerged);
        setMerging(false);
    });
    // This dialog says where the document is and opens it on request, so the word processor
    // does not open it by itself as well.
    platform::word::setOpenMergedDocuments(false);
    // The disabled buttons show before the merge holds the window.
    application().processMessages();

    QString merged;
    {
        Tword word;
        const auto release = qScopeGuard([&word] { word.disconnect(); });
        merged = startMerge(word, chosen ? &*chosen : nullptr, m_fdataset,
                            sortOrderForChoice(m_sortierung->itemIndex()), m_mitNoten);
    }
    if (!chosen)
        return;
    // What the document could not show as the template asks ("Seite … von …" without LibreOffice).
    const QStringList notes =
        platform::word::mergeNotes(m_fdataset, templateForMerge(chosen->pfad, m_mitNoten));
    QString pdf;
    QString pdfError;
    if (m_pdfBox->isChecked()) {
        // The merged document is kept whatever becomes of the PDF; the message says why none was made.
        m_status->setText(QStringLiteral("PDF wird mit LibreOffice erzeugt …"));
        try {
            pdf = saveReportsAsPdf(merged, m_fdataset, templateForMerge(chosen->pfad, m_mitNoten),
                                   [this] { application().processMessages(); });
        } catch (const platform::Error& e) {
            pdfError = e.message();
        }
        m_status->clear();
    }
    setMerging(false);
    MergedDocumentDialog where(merged, this, pdf, pdfError, notes);
    where.exec();
    done(dialogframes::mrOk);
}

void TFzeugnisgen::setMerging(bool merging) {
    if (m_merging == merging)
        return;
    m_merging = merging;
    Startbtn()->setEnabled(!merging);
    Closebtn()->setEnabled(!merging);
    if (merging)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TFzeugnisgen::showEvent(QShowEvent* event) {
    platform::FormSize(kFormName).restore(this);
    dialogframes::TMetroStartClosedialog::showEvent(event);
    // The window in front has the keyboard: the template list first.
    activateWindow();
    m_vorlagen->setFocus();
}

void TFzeugnisgen::done(int result) {
    if (isVisible() && mayClose()) {
        platform::FormSize(kFormName).save(this);
        saveChoices();
    }
    dialogframes::TMetroStartClosedialog::done(result);
}

} // namespace tavikzeugnis
