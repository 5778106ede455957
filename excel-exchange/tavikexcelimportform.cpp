#include "excel-exchange/tavikexcelimportform.h"

#include "addon-base/FieldHeadings.h"
#include "addon-base/tavikfiles.h"
#include "excel-exchange/core/EventInterval.h"
#include "excel-exchange/core/Messages.h"
#include "excel-exchange/core/Transfer.h"
#include "platform/core/Error.h"
#include "platform/core/Pacer.h"
#include "platform/data/Table.h"
#include "platform/widgets/Accessibility.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/FileNameEdit.h"
#include "platform/widgets/FormSize.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/SpinEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tavikexcelimex {

TFexcelim* Fexcelim = nullptr;

namespace {

const QString kFormName = QStringLiteral("Fexcelim");

// The sheet list shows hidden sheets with this mark; the name itself is kept as the item's data.
const QString kHiddenMark = QStringLiteral(" (ausgeblendet)");

template <class W> W* named(W* widget, const QString& name, const QString& hint = {}) {
    widget->setObjectName(name);
    if (!hint.isEmpty())
        widget->setToolTip(hint);
    return widget;
}

QLabel* label(const QString& name, const QString& text, QWidget* parent, QWidget* buddy = nullptr) {
    auto* l = named(new QLabel(text, parent), name);
    l->setBuddy(buddy);
    return l;
}

} // namespace

TFexcelim::TFexcelim(platform::Application& app, QWidget* parent) : TMetroStartClosedialog(app, parent) {
    setObjectName(kFormName);
    setHelpContext(11);
    setWindowTitle(QStringLiteral("Tavikorellan - Excel Import"));
    resize(458, 560);

    m_content = new QWidget(this);
    auto* grid = new QGridLayout(m_content);
    grid->setContentsMargins(12, 12, 12, 6);
    createControls();
    layOutControls(grid);
    setTabOrders();
    connectControls();

    // FormCreate: no pairing yet.
    changestartbtn();
}

void TFexcelim::createControls() {
    createWorkbookControls();
    createAreaControls();
    createPairingControls();
}

void TFexcelim::createWorkbookControls() {
    mlabel = label(QStringLiteral("mlabel"), {}, m_content);
    QFont bold = mlabel->font();
    bold.setBold(true);
    bold.setItalic(true);
    mlabel->setFont(bold);
    QPalette red = mlabel->palette();
    red.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
    mlabel->setPalette(red);
    mlabel->setWordWrap(true);

    ExcelFile = named(new platform::FileNameEdit(m_content), QStringLiteral("ExcelFile"),
                      QStringLiteral("Legen Sie hier die Excel Datei zum Import fest"));
    ExcelFile->setDialogTitle(QStringLiteral("Bitte wählen Sie die Excel Datei aus"));
    ExcelFile->setDialogKind(platform::FileNameEdit::DialogKind::Open);
    ExcelFile->setFilter(
        QStringLiteral("Excel - Dateien (*.xlsx;*.xlsm;*.xls;*.ods)|*.xlsx;*.xlsm;*.xls;*.ods"));
    ExcelFile->setDefaultExt(QStringLiteral("xlsx"));
    TBBox = named(new QComboBox(m_content), QStringLiteral("TBBox"),
                  QStringLiteral("Wählen Sie hier das Excel Sheet mit den Daten"));
}

void TFexcelim::createAreaControls() {
    auto spin = [this](const QString& name, const QString& hint) {
        auto* s = named(new platform::SpinEdit(m_content), name, hint);
        s->setValue(0);
        return s;
    };
    AZeile =
        spin(QStringLiteral("AZeile"), QStringLiteral("Legen Sie hiermit die Anfangszeile der Daten fest"));
    ASpalte =
        spin(QStringLiteral("ASpalte"), QStringLiteral("Legen Sie hier die Anfangsspalte der Daten fest"));
    EZeile = spin(QStringLiteral("EZeile"), QStringLiteral("Legen Sie hier die Endzeile der Daten fest"));
    ESpalte =
        spin(QStringLiteral("ESpalte"), QStringLiteral("Legen Sie hier die letzte Spalte der Daten fest"));

    Ueb1z = named(new QCheckBox(QStringLiteral("Überschriften in erster Zeile"), m_content),
                  QStringLiteral("Ueb1z"),
                  QStringLiteral(
                      "Legen Sie hiermit fest, ob sich die Feldnamen in der ersten Spalte / Zeile befinden"));
    Datisp = named(new QCheckBox(QStringLiteral("Datensätze in Spalten"), m_content),
                   QStringLiteral("Datisp"), QStringLiteral("Befinden sich die Datensätze etwa in Spalten?"));
}

void TFexcelim::createPairingControls() {
    excelliste = named(new QListWidget(m_content), QStringLiteral("excelliste"),
                       QStringLiteral("Liste mit den Feldnamen der Importtabelle"));
    tavikliste = named(new QListWidget(m_content), QStringLiteral("tavikliste"),
                       QStringLiteral("Liste mit den Feldname der Schülertabelle"));
    // The lists have no label of their own: a screen reader names them as the text import does.
    excelliste->setAccessibleName(QStringLiteral("Felder der Importdatei"));
    tavikliste->setAccessibleName(QStringLiteral("Felder der Schülerdaten"));
    auto tool = [this](const QString& name, const QString& spoken, const QString& hint,
                       QStyle::StandardPixmap icon) {
        auto* b = named(new QToolButton(m_content), name, hint);
        // What a screen reader says for the picture.
        b->setAccessibleName(spoken);
        b->setIcon(style()->standardIcon(icon));
        b->setIconSize(QSize(24, 24));
        return b;
    };
    Hin = tool(QStringLiteral("Hin"), QStringLiteral("Felder zuordnen"),
               QStringLiteral("Fügt die Feldname zusammen"), QStyle::SP_ArrowLeft);
    Zurueck = tool(QStringLiteral("Zurueck"), QStringLiteral("Zuordnung aufheben"),
                   QStringLiteral("Nimmt die Feldname wieder auseinander"), QStyle::SP_ArrowRight);
    Uebereinstimmung =
        tool(QStringLiteral("Uebereinstimmung"), QStringLiteral("Automatisch zuordnen"),
             QStringLiteral("Fügt die Feldname automatisch zusammen"), QStyle::SP_BrowserReload);
    Fortschritt = named(new QProgressBar(m_content), QStringLiteral("Fortschritt"));
    Fortschritt->setVisible(false);
}

void TFexcelim::layOutControls(QGridLayout* grid) {
    grid->addWidget(mlabel, 0, 0, 1, 8);
    grid->addWidget(label(QStringLiteral("Label1"), QStringLiteral("&Excel - Datei"), m_content, ExcelFile),
                    1, 0, 1, 2);
    grid->addWidget(ExcelFile, 1, 2, 1, 6);
    grid->addWidget(label(QStringLiteral("Label2"), QStringLiteral("&Tabelle"), m_content, TBBox), 2, 0, 1,
                    2);
    grid->addWidget(TBBox, 2, 2, 1, 6);
    grid->addWidget(label(QStringLiteral("Label5"), QStringLiteral("&Anfangs-\nzeile"), m_content, AZeile), 3,
                    0);
    grid->addWidget(AZeile, 3, 1);
    grid->addWidget(label(QStringLiteral("Label7"), QStringLiteral("Anfangs-\n&spalte"), m_content, ASpalte),
                    3, 2);
    grid->addWidget(ASpalte, 3, 3);
    grid->addWidget(label(QStringLiteral("Label6"), QStringLiteral("End-\n&zeile"), m_content, EZeile), 3, 4);
    grid->addWidget(EZeile, 3, 5);
    grid->addWidget(label(QStringLiteral("Label8"), QStringLiteral("End-\ns&palte"), m_content, ESpalte), 3,
                    6);
    grid->addWidget(ESpalte, 3, 7);
    grid->addWidget(Ueb1z, 4, 0, 1, 4);
    grid->addWidget(Datisp, 4, 4, 1, 4);

    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(
        label(QStringLiteral("Label4"), QStringLiteral("Felder der &Importtabelle"), m_content, excelliste));
    left->addWidget(excelliste);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(Hin);
    middle->addWidget(Zurueck);
    middle->addWidget(Uebereinstimmung);
    middle->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(
        label(QStringLiteral("Label3"), QStringLiteral("Felder der Schüler&datei"), m_content, tavikliste));
    right->addWidget(tavikliste);
    lists->addLayout(left, 1);
    lists->addLayout(middle);
    lists->addLayout(right, 1);
    grid->addLayout(lists, 5, 0, 1, 8);
    grid->setRowStretch(5, 1);
    grid->addWidget(Fortschritt, 6, 0, 1, 8);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_content, 1);
}

void TFexcelim::setTabOrders() {
    // Tab follows the lists from left to right: the headings, the three buttons between the
    // lists, then the fields.
    QWidget* order[] = {excelliste, Hin, Zurueck, Uebereinstimmung, tavikliste};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TFexcelim::connectControls() {
    // A file chosen in the dialog opens its workbook, and so does a name typed or pasted into the
    // field once it is finished (Enter, or leaving the field) unless that workbook is open
    // already; cancelling the dialog changes nothing.
    connectGuarded(ExcelFile, &platform::FileNameEdit::afterDialog, [this] { ExcelFileDialogExit(); });
    connectGuarded(ExcelFile->lineEdit(), &QLineEdit::editingFinished, [this] { typedFileFinished(); });
    connectGuarded(TBBox, &QComboBox::activated, [this] { TBBoxChange(); });
    connectGuarded(Ueb1z, &QCheckBox::clicked, [this] { Ueb1zClick(); });
    connectGuarded(Datisp, &QCheckBox::clicked, [this] { DatispClick(); });
    // The headings lie in the start row (or column): a new start reads them again.
    connectGuarded(AZeile, &QSpinBox::valueChanged, [this] { areaStartChanged(); });
    connectGuarded(ASpalte, &QSpinBox::valueChanged, [this] { areaStartChanged(); });
    connectGuarded(excelliste, &QListWidget::itemSelectionChanged, [this] { Tabellenclick(); });
    connectGuarded(tavikliste, &QListWidget::itemSelectionChanged, [this] { Tabellenclick(); });
    connectGuarded(Hin, &QToolButton::clicked, [this] { HinClick(); });
    connectGuarded(Zurueck, &QToolButton::clicked, [this] { ZurueckClick(); });
    connectGuarded(Uebereinstimmung, &QToolButton::clicked, [this] { UebereinstimmungClick(); });
    connectGuarded(Startbtn(), &QPushButton::clicked, [this] { StartbtnClick(); });
}

TFexcelim::~TFexcelim() = default;

int TFexcelim::execute() {
    leseeinstellungen();
    const int result = exec();
    disconnect();
    return result;
}

void TFexcelim::showEvent(QShowEvent* event) {
    if (!m_placed) {
        m_placed = true;
        if (!platform::FormSize(kFormName).restore(this)) {
            // Centred on the host's main window.
            if (QWidget* owner = parentWidget())
                move(owner->frameGeometry().center() - rect().center());
        }
    }
    TMetroStartClosedialog::showEvent(event);
}

void TFexcelim::done(int result) {
    if (!mayClose())
        return;
    platform::FormSize(kFormName).save(this);
    translist.reset();
    TMetroStartClosedialog::done(result);
}

void TFexcelim::leseeinstellungen() {
    mlabel->setText(importNextStep(false, false, 0));
    ExcelFile->setInitialDir(tavik::getdocpath());
    m_pairing.setFields(fdaten.taviktable ? PairingState::importFields(*fdaten.taviktable) : QStringList());
    showLists();
    Hin->setEnabled(false);
    Zurueck->setEnabled(false);
    Uebereinstimmung->setEnabled(false);
    translist = TranslationList::load(TranslationList::defaultPath());
}

void TFexcelim::disconnect() {
    ews = nullptr;
    ewb.reset();
}

TableArea TFexcelim::area() const {
    return {AZeile->value(), ASpalte->value(), EZeile->value(), ESpalte->value()};
}

TableLayout TFexcelim::layoutChoice() const {
    return {Ueb1z->isChecked(), Datisp->isChecked()};
}

void TFexcelim::typedFileFinished() {
    const QString name = ExcelFile->fileName();
    if (name.isEmpty() || name == m_openedFile)
        return;
    if (!QFileInfo(name).isFile()) {
        mlabel->setText(
            QStringLiteral("Die Datei \"%1\" wurde nicht gefunden.").arg(QDir::toNativeSeparators(name)) +
            u'\n' + importNextStep(false, false, 0));
        return;
    }
    ExcelFileDialogExit();
}

void TFexcelim::ExcelFileDialogExit() {
    const QString name = ExcelFile->fileName();
    if (name.isEmpty() || !QFileInfo(name).isFile())
        return;
    m_openedFile = name;
    flcid = QLocale();
    TBBox->clear();
    // A sheet of the workbook opened before must not receive the next transfer: the headings
    // and pairings belong to it and are reset with it.
    disconnect();
    m_pairing.setHeadings({});
    showLists();
    changestartbtn();
    try {
        // A large workbook takes a while: the window stays alive and shows how far reading got,
        // while its controls are off so that nothing starts a second open.
        mlabel->setText(QStringLiteral("Die Arbeitsmappe wird gelesen ..."));
        setWorking(true);
        const auto endWork = qScopeGuard([this] { setWorking(false); });
        platform::Pacer pacer(kEventInterval);
        platform::sheet::ReadLimits limits;
        limits.progress = [&](qint64 done, qint64 total) {
            Fortschritt->setMaximum(100);
            Fortschritt->setValue(total > 0 ? int(std::min<qint64>(done * 100 / total, 100)) : 0);
            if (pacer.due())
                application().processMessages();
        };
        ewb = platform::sheet::RowWorkbook::open(name, limits);
        // A later pass over a sheet keeps the window alive only while its controls are off (the
        // transfer): a click during the area and heading passes could start a second pass.
        ewb->setProgress(
            [this, passPacer = std::make_shared<platform::Pacer>(kEventInterval)](qint64, qint64) {
                if (isworking && passPacer->due())
                    application().processMessages();
            });
        for (int i = 1; i <= ewb->worksheetCount(); ++i) {
            const platform::sheet::SheetRows& sheet = ewb->worksheet(i);
            TBBox->addItem(sheet.isHidden() ? sheet.name() + kHiddenMark : sheet.name(), sheet.name());
        }
    } catch (const std::exception& e) {
        disconnect();
        TBBox->clear();
        const auto* error = dynamic_cast<const platform::Error*>(&e);
        mlabel->setText(
            (error ? error->message()
                   : QStringLiteral("Die Arbeitsmappe \"%1\" kann nicht gelesen werden.").arg(name)) +
            u'\n' + importNextStep(false, false, 0));
        return;
    }
    // The sheet a user would see first when opening the workbook: never a hidden one.
    TBBox->setCurrentIndex(ewb->defaultWorksheetPosition() - 1);
    if (TBBox->currentIndex() >= 0)
        TBBoxChange();
    else
        showNextStep();
}

void TFexcelim::TBBoxChange() {
    if (TBBox->currentIndex() < 0 || !ewb)
        return;
    ews = &ewb->worksheet(TBBox->currentData().toString());
    {
        const QScopedValueRollback<bool> settingArea(m_settingArea, true);
        AZeile->setValue(1);
        EZeile->setValue(50);
        ASpalte->setValue(1);
        ESpalte->setValue(50);
        erkennetabelle();
    }
    leseueberschriften();
}

void TFexcelim::areaStartChanged() {
    if (!m_settingArea)
        leseueberschriften();
}

void TFexcelim::erkennetabelle() {
    if (!ews)
        return;
    const TableArea found = recognizeArea(*ews);
    EZeile->setValue(found.EZeile);
    ESpalte->setValue(found.ESpalte);
    ASpalte->setValue(found.ASpalte);
    AZeile->setValue(found.AZeile);
}

void TFexcelim::leseueberschriften() {
    const bool sheetChosen = ews && TBBox->currentIndex() >= 0;
    m_pairing.setHeadings(readHeadings(sheetChosen ? ews : nullptr, area(), layoutChoice(), flcid));
    showLists();
    changestartbtn();
    showNextStep();
}

void TFexcelim::showNextStep() {
    mlabel->setText(importNextStep(ewb != nullptr, ews != nullptr, m_pairing.pairingCount()));
}

void TFexcelim::showLists() {
    excelliste->clear();
    excelliste->addItems(m_pairing.displayTexts());
    tavikliste->clear();
    // A field as a teacher reads it ("Straße"); the pairing keeps the stored name by position.
    for (const QString& field : m_pairing.fields())
        tavikliste->addItem(tavik::headings::shownName(field));
    Hin->setEnabled(false);
}

void TFexcelim::changestartbtn() {
    const bool any = m_pairing.pairingCount() >= 1;
    Startbtn()->setEnabled(any);
    Zurueck->setEnabled(any);
}

void TFexcelim::Ueb1zClick() {
    leseueberschriften();
    Uebereinstimmung->setEnabled(Ueb1z->isChecked());
}

void TFexcelim::DatispClick() {
    Ueb1z->setText(Datisp->isChecked() ? QStringLiteral("Überschrift in 1. Spalte")
                                       : QStringLiteral("Überschrift in 1. Zeile"));
    leseueberschriften();
}

void TFexcelim::Tabellenclick() {
    const int heading = excelliste->currentRow();
    const bool headingSelected =
        heading >= 0 && excelliste->currentItem() && excelliste->currentItem()->isSelected();
    const bool fieldSelected =
        tavikliste->currentRow() >= 0 && tavikliste->currentItem() && tavikliste->currentItem()->isSelected();
    Hin->setEnabled(headingSelected && fieldSelected);
    Zurueck->setEnabled(headingSelected && m_pairing.isPaired(heading));
}

void TFexcelim::HinClick() {
    const int heading = excelliste->currentRow();
    const int field = tavikliste->currentRow();
    if (heading >= 0 && field >= 0 && m_pairing.pair(heading, field)) {
        showLists();
        excelliste->setCurrentRow(heading, QItemSelectionModel::NoUpdate);
        changestartbtn();
        showNextStep();
    }
    Hin->setEnabled(false);
}

void TFexcelim::ZurueckClick() {
    const int heading = excelliste->currentRow();
    if (heading >= 0 && m_pairing.undo(heading)) {
        showLists();
        changestartbtn();
        showNextStep();
    }
}

void TFexcelim::UebereinstimmungClick() {
    if (!translist)
        return;
    if (m_pairing.autoMatch(*translist) > 0) {
        showLists();
        changestartbtn();
        showNextStep();
    }
}

void TFexcelim::setWorking(bool on) {
    isworking = on;
    // Afterwards the start button follows the pairings again: without one there is nothing to
    // transfer, also after a workbook that could not be read.
    if (on)
        Startbtn()->setEnabled(false);
    else
        changestartbtn();
    Closebtn()->setEnabled(!on);
    m_content->setEnabled(!on);
    Fortschritt->setVisible(on);
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TFexcelim::StartbtnClick() {
    if (!ews) {
        mlabel->setText(QStringLiteral("Bitte wählen Sie zuerst die Tabelle mit den Daten aus."));
        return;
    }
    if (!fdaten.taviktable)
        return;
    mlabel->setText(QStringLiteral("Excel - Import gestartet"));
    setWorking(true);
    Fortschritt->setValue(0);
    TransferResult result;
    platform::Pacer pacer(kEventInterval);
    try {
        result = transferRows(
            *fdaten.taviktable, fdaten.database, *ews, area(), layoutChoice(), m_pairing,
            [&](int done, int total) {
                Fortschritt->setMaximum(std::max(total, 1));
                Fortschritt->setValue(done);
                if (pacer.due())
                    application().processMessages();
            },
            flcid);
    } catch (...) {
        setWorking(false);
        mlabel->setText(QStringLiteral("Excel - Import fehlerhaft"));
        platform::announce(mlabel, mlabel->text());
        throw;
    }
    setWorking(false);
    mlabel->setText(QStringLiteral("Excel - Import beendet: ") +
                    transferSummary(result, layoutChoice().recordsInColumns, flcid));
    m_lastSummary = mlabel->text();
    platform::announce(mlabel, m_lastSummary);
    if (result.stopped)
        platform::showError(this, QStringLiteral("Excel - Import"), result.message);
}

} // namespace tavikexcelimex
