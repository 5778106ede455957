#include "report-cards/tavikexcelform.h"

#include "addon-base/tavikfiles.h"
#include "platform/core/Pacer.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Connection.h"
#include "platform/data/Table.h"
#include "platform/widgets/Accessibility.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/DateEdit.h"
#include "platform/widgets/FileNameEdit.h"
#include "platform/widgets/FormSize.h"
#include "report-cards/RadioGroup.h"
#include "report-cards/ReportCheckPrompt.h"
#include "report-cards/core/ClassChoices.h"
#include "report-cards/core/ClassMarks.h"
#include "report-cards/core/ReportCheck.h"
#include "report-cards/core/ReportWorkbook.h"
#include "report-cards/core/SchoolCalendar.h"
#include "report-cards/core/SignerGender.h"
#include "report-cards/core/TemplateChoice.h"
#include "report-cards/tavikzeugnisgen.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <optional>

namespace tavikzeugnis {

namespace {

const QString kFormName = QStringLiteral("Wordmainform");

template <class W> W* named(W* widget, const char* name, const QString& hint) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setToolTip(hint);
    return widget;
}

} // namespace

Tfexcel::Tfexcel(platform::Application& app, QWidget* parent)
    : dialogframes::TMetroStartClosedialog(app, parent) {
    setObjectName(QStringLiteral("fexcel"));
    setHelpContext(20);
    resize(430, 502);

    auto* content = new QWidget(this);
    auto* grid = new QGridLayout(content);
    createStatusLine(content, grid);
    const int row = createReportFields(content, grid);
    createChoices(content, grid, row);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, content);
    setTabOrders();
    connectControls();
}

void Tfexcel::createStatusLine(QWidget* content, QGridLayout* grid) {
    m_exlbl = new QLabel(QStringLiteral("Bitte geben Sie die Daten ein"), content);
    m_exlbl->setObjectName(QStringLiteral("exlbl"));
    QFont font = m_exlbl->font();
    font.setBold(true);
    font.setItalic(true);
    m_exlbl->setFont(font);
    m_exlbl->setStyleSheet(QStringLiteral("color: maroon;"));
    grid->addWidget(m_exlbl, 0, 0, 1, 4);
}

int Tfexcel::createReportFields(QWidget* content, QGridLayout* grid) {
    int row = 1;
    auto addRow = [&](const QString& caption, QWidget* field, int column = 0, int span = 3) {
        auto* label = new QLabel(caption, content);
        label->setObjectName(field->objectName() + QStringLiteral("Label"));
        label->setBuddy(field);
        grid->addWidget(label, row, column);
        grid->addWidget(field, row, column + 1, 1, span);
        if (column + 1 + span >= 4)
            ++row;
    };

    m_Excelfile = named(new platform::FileNameEdit(content), "Excelfile",
                        QStringLiteral("Legen Sie hier die Excel Datei zur Abspeicherung fest"));
    m_Excelfile->setDefaultExt(QStringLiteral("XLSX"));
    m_Excelfile->setFilter(QStringLiteral("Excel Dateien (*.xls?)|*.xlsx;*.xlsm"));
    m_Excelfile->setDialogKind(platform::FileNameEdit::DialogKind::Save);
    addRow(QStringLiteral("&Excel Datei"), m_Excelfile);
    m_Schule = named(new QLineEdit(content), "Schule", QStringLiteral("Hierhin gehört der Name der Schule"));
    addRow(QStringLiteral("&Bezeichnung der Schule"), m_Schule);
    m_Kst = named(new QLineEdit(content), "Kst",
                  QStringLiteral("Die Klasse, wie sie im Zeugnis steht, etwa „3b“ (vorgeschlagen aus „Klasse "
                                 "(Klassenstufe)“ im Reiter „Klasse“)"));
    addRow(QStringLiteral("&Klasse"), m_Kst, 0, 1);
    m_DAB = named(new platform::DateEdit(content), "DAB",
                  QStringLiteral("Datum des Übertritts in ein neues Schuljahr"));
    addRow(QStringLiteral("Datum &ab"), m_DAB, 2, 1);
    m_DKonf =
        named(new platform::DateEdit(content), "DKonf", QStringLiteral("Datum des Konferenzbeschlusses"));
    addRow(QStringLiteral("K&onferenz-\nbeschluss\nvom"), m_DKonf, 0, 1);
    m_dd = named(new platform::DateEdit(content), "dd", QStringLiteral("Datum der Zeugnisausgabe"));
    addRow(QStringLiteral("&Datum"), m_dd, 2, 1);
    m_FSchulleiter = named(new QLineEdit(content), "FSchulleiter", QStringLiteral("Name des Schulleiters"));
    addRow(QStringLiteral("&Schulleiter"), m_FSchulleiter);
    m_SJ = named(new QLineEdit(content), "SJ", QStringLiteral("Schuljahr"));
    addRow(QStringLiteral("Schul&jahr"), m_SJ, 0, 1);
    m_NK = named(new QLineEdit(content), "NK", QStringLiteral("neue Klasse"));
    m_NK->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_NK));
    addRow(QStringLiteral("&neue Klasse"), m_NK, 2, 1);
    m_Dwieder = named(new platform::DateEdit(content), "Dwieder",
                      QStringLiteral("Datum des Wiederbeginns des Unterrichts"));
    addRow(QStringLiteral("&Wiederbeginn\nUnterricht"), m_Dwieder, 0, 1);
    m_FUhrzeit = named(new QLineEdit(content), "FUhrzeit",
                       QStringLiteral("Uhrzeit, an dem der Unterricht wieder beginnt"));
    addRow(QStringLiteral("&Uhrzeit"), m_FUhrzeit, 2, 1);
    m_Ort = named(new QLineEdit(content), "Ort", QStringLiteral("Ort der Schule"));
    addRow(QStringLiteral("O&rt"), m_Ort);
    m_FKlassenlehrer =
        named(new QLineEdit(content), "FKlassenlehrer", QStringLiteral("Name des Klassenlehrers"));
    addRow(QStringLiteral("Klassen&lehrer"), m_FKlassenlehrer);
    return row;
}

void Tfexcel::createChoices(QWidget* content, QGridLayout* grid, int row) {
    const QStringList genders = {QStringLiteral("männlich"), QStringLiteral("weiblich")};
    m_Geschlecht_Klassenlehrer =
        named(new RadioGroup(QStringLiteral("Geschlecht Klassenlehrkraft"), genders, content),
              "Geschlecht_Klassenlehrer", QStringLiteral("Geschlecht des Klassenlehrers"));
    m_Geschlecht_Schulleiter =
        named(new RadioGroup(QStringLiteral("Geschlecht Schulleitung"), genders, content),
              "Geschlecht_Schulleiter", QStringLiteral("Geschlecht des Schulleiters"));
    grid->addWidget(m_Geschlecht_Klassenlehrer, row, 0, 1, 2);
    grid->addWidget(m_Geschlecht_Schulleiter, row++, 2, 1, 2);
    m_Mitnoten = named(new QCheckBox(QStringLiteral("&Mit Noten"), content), "Mitnoten",
                       QStringLiteral("Klicken Sie hier, wenn die Noten ausgegeben werden sollen"));
    grid->addWidget(m_Mitnoten, row++, 0, 1, 4);
    // Runs while the workbook is written (the rows are not counted: it only shows the work goes on).
    m_Fortschritt = new QProgressBar(content);
    m_Fortschritt->setObjectName(QStringLiteral("Fortschritt"));
    m_Fortschritt->setRange(0, 0);
    m_Fortschritt->setVisible(false);
    grid->addWidget(m_Fortschritt, row, 0, 1, 4);
}

void Tfexcel::setTabOrders() {
    // The tab order of the fields.
    QWidget* order[] = {m_Excelfile,
                        m_Schule,
                        m_Kst,
                        m_DAB,
                        m_DKonf,
                        m_dd,
                        m_FSchulleiter,
                        m_SJ,
                        m_NK,
                        m_Dwieder,
                        m_FUhrzeit,
                        m_Ort,
                        m_FKlassenlehrer,
                        m_Geschlecht_Klassenlehrer,
                        m_Geschlecht_Schulleiter,
                        m_Mitnoten};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void Tfexcel::connectControls() {
    // The workbook is the name the field shows, typed, pasted or chosen in the file dialog; when
    // the user leaves the field it shows the full name that will be written.
    connectGuarded(m_Excelfile->lineEdit(), &QLineEdit::textChanged, [this] { takeWorkbookName(); });
    connectGuarded(m_Excelfile->lineEdit(), &QLineEdit::editingFinished, [this] { showWorkbookName(); });
    connectGuarded(m_Excelfile, &platform::FileNameEdit::afterDialog,
                   [this] { ExcelfileAfterDialog(m_Excelfile->fileName()); });
    connectGuarded(Startbtn(), &QPushButton::clicked, [this] { StartbtnClick(); });
}

int Tfexcel::execute() {
    setzewerte();
    for (;;) {
        m_handOver = false;
        const int result = exec();
        if (!m_handOver)
            return result;
        // One step in one place: this dialog is closed while the template dialog is open, and
        // shows again when the teacher goes back (or the template dialog could not be made).
        bool made = false;
        guarded([&] { made = dozeugnisgen(); });
        if (made)
            return result;
    }
}

QString Tfexcel::bestimmeschuljahr() const {
    return tavikzeugnis::bestimmeschuljahr(reportToday(m_fdaten.Filename));
}

void Tfexcel::setzewerte() {
    m_exlbl->setText(QStringLiteral("Bitte geben Sie die Daten ein"));
    m_isworking = false;
    m_Excelfile->setFileName(QString());
    m_Excelfile->setInitialDir(tavik::getdocpath());
    m_exceldatei = QVariant();
    m_Kst->setText(m_fdaten.klassenstufe);
    m_NK->setText(tavikzeugnis::bestimmeneueklasse(m_fdaten.klassenstufe));
    m_Ort->setText(m_fdaten.Ort);
    m_Schule->setText(m_fdaten.Schule);
    m_FSchulleiter->setText(m_fdaten.Schulleitung);
    m_FKlassenlehrer->setText(m_fdaten.Klassenlehrer);
    Startbtn()->setEnabled(false);
    m_SJ->setText(bestimmeschuljahr());
    m_FUhrzeit->setText(QStringLiteral("9:00 - 12:45"));
    const QDate today = reportToday(m_fdaten.Filename);
    for (platform::DateEdit* date : {m_DAB, m_DKonf, m_dd, m_Dwieder})
        date->setDate(today);
    // The last choice for this class, else what the name's "Frau" or "Herr" says.
    const SignerGenderStore store(genderKey());
    const QString klasse = classId();
    m_Geschlecht_Schulleiter->setItemIndex(
        int(initialGender(store.load(klasse, Signer::Schulleitung), m_fdaten.Schulleitung)));
    m_Geschlecht_Klassenlehrer->setItemIndex(
        int(initialGender(store.load(klasse, Signer::Klassenlehrkraft), m_fdaten.Klassenlehrer)));
    // A closed report table rules out marks for this dialog.
    const bool open = m_fdaten.ZTable && m_fdaten.ZTable->active();
    m_Mitnoten->setChecked(open);
    m_Mitnoten->setEnabled(m_Mitnoten->isChecked());
    restoreChoices();
}

QList<Tfexcel::DateField> Tfexcel::dateFields() const {
    return {{m_DAB, QStringLiteral("Datum ab")},
            {m_DKonf, QStringLiteral("Konferenzbeschluss vom")},
            {m_dd, QStringLiteral("Datum")},
            {m_Dwieder, QStringLiteral("Wiederbeginn Unterricht")}};
}

void Tfexcel::restoreChoices() {
    const ClassChoices kept(genderKey(), classId());
    if (const auto workbook = kept.load(QStringLiteral("Excelfile")))
        m_Excelfile->setFileName(*workbook);
    // The class as printed, while the host still names the class as it did then.
    if (kept.load(QStringLiteral("Kst von")) == m_fdaten.klassenstufe)
        if (const auto klasse = kept.load(QStringLiteral("Kst")))
            m_Kst->setText(*klasse);
    const QString halfYear = halfYearTag(reportToday(m_fdaten.Filename));
    m_offeredDates.clear();
    for (const DateField& field : dateFields()) {
        if (const auto date = kept.load(field.edit->objectName() + u' ' + halfYear))
            field.edit->setText(*date);
        m_offeredDates << field.edit->text();
    }
    takeWorkbookName();
}

void Tfexcel::saveChoices() {
    ClassChoices kept(genderKey(), classId());
    kept.save(QStringLiteral("Excelfile"), m_Excelfile->fileName().trimmed());
    kept.save(QStringLiteral("Kst"), m_Kst->text());
    kept.save(QStringLiteral("Kst von"), m_fdaten.klassenstufe);
    const QString halfYear = halfYearTag(reportToday(m_fdaten.Filename));
    const QList<DateField> fields = dateFields();
    for (int i = 0; i < fields.size(); ++i) {
        // A date left as offered keeps meaning "today" until the teacher sets one.
        if (i < m_offeredDates.size() && fields[i].edit->text() == m_offeredDates[i])
            continue;
        kept.save(fields[i].edit->objectName() + u' ' + halfYear, fields[i].edit->text());
        if (i < m_offeredDates.size())
            m_offeredDates[i] = fields[i].edit->text();
    }
}

void Tfexcel::checkDateFields() {
    for (const DateField& field : dateFields()) {
        if (field.edit->hasAcceptableInput())
            continue;
        field.edit->setFocus();
        field.edit->checkDate(field.caption);
    }
}

ReportValues Tfexcel::currentValues() const {
    ReportValues values;
    values.schule = m_Schule->text();
    values.klassenstufe = m_Kst->text();
    values.schuljahr = m_SJ->text();
    values.datumAb = m_DAB->text();
    values.neueKlasse = m_NK->text();
    values.konferenzbeschluss = m_DKonf->text();
    values.wiederbeginn = m_Dwieder->text();
    values.uhrzeit = m_FUhrzeit->text();
    values.datum = m_dd->text();
    values.schulort = m_Ort->text();
    values.schulleiter = m_FSchulleiter->text();
    values.schulleiterWeiblich = m_Geschlecht_Schulleiter->itemIndex() == 1;
    values.klassenlehrer = m_FKlassenlehrer->text();
    values.klassenlehrerWeiblich = m_Geschlecht_Klassenlehrer->itemIndex() == 1;
    values.mitNoten = m_Mitnoten->isChecked();
    return values;
}

void Tfexcel::ExcelfileAfterDialog(const QString& name) {
    // The workbook is saved as .xlsx: the name it is saved under, and the field, say so.
    Q_UNUSED(name);
    showWorkbookName();
    takeWorkbookName();
}

void Tfexcel::takeWorkbookName() {
    const QString typed = m_Excelfile->fileName().trimmed();
    const QString workbook = tavik::xlsxtarget(typed, m_Excelfile->initialDir());
    m_exceldatei = workbook.isEmpty() ? QVariant() : QVariant(workbook);
    Startbtn()->setEnabled(typed.length() > 4 && !workbook.isEmpty() && !m_isworking);
}

void Tfexcel::showWorkbookName() {
    const QString workbook = tavik::xlsxtarget(m_Excelfile->fileName().trimmed(), m_Excelfile->initialDir());
    if (!workbook.isEmpty() && workbook != m_Excelfile->fileName())
        m_Excelfile->setFileName(workbook);
}

void Tfexcel::StartbtnClick() {
    const QString path = m_exceldatei.toString();
    if (path.isEmpty())
        return;

    // A date that does not exist is refused before anything is read or written.
    checkDateFields();
    const ReportValues values = currentValues();

    // The marks are handed to the pupils first, so that what would come out wrong is named
    // before anything is written.
    const QStringList subjects = m_fdaten.zfaecherliste ? *m_fdaten.zfaecherliste : QStringList();
    std::optional<ClassMarks> marks;
    if (m_Mitnoten->isChecked() && m_fdaten.ZTable && m_fdaten.ZTable->active())
        marks = ClassMarks::read(*m_fdaten.taviktable, *m_fdaten.ZTable, subjects);
    const ReportCheck check =
        checkReports(readCheckedPupils(*m_fdaten.taviktable), marks ? &*marks : nullptr, subjects, values);
    if (!askToContinueAfterCheck(this, check))
        return;

    m_exlbl->setText(QStringLiteral("Excel - Erzeugung Steuerdatei"));
    m_isworking = true;
    Startbtn()->setEnabled(false);
    Closebtn()->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_Fortschritt->setVisible(true);

    // Keeps the window alive without processing events after every cell.
    platform::Pacer pace{std::chrono::milliseconds(50)};
    auto pump = [&] {
        if (pace.due())
            application().processMessages();
    };
    try {
        writeReportWorkbook(path, *m_fdaten.taviktable, marks ? &*marks : nullptr, subjects,
                            tavik::getdefpath(), values, pump);
        application().processMessages();
    } catch (...) {
        disconnect(true);
        throw;
    }
    disconnect(false);
    // Without a configured template there is no second step: this dialog stays.
    if (readTemplateSlots(m_fdaten.Filename).isEmpty())
        return;
    // A class name without a digit is named here, and the dialog stays.
    m_handOverLevel = klassenstufeAusName(m_Kst->text());
    // The template dialog follows in this dialog's place (execute).
    m_handOver = true;
    done(dialogframes::mrOk);
}

void Tfexcel::disconnect(bool witherror) {
    Startbtn()->setEnabled(true);
    Closebtn()->setEnabled(true);
    m_isworking = false;
    QApplication::restoreOverrideCursor();
    m_Fortschritt->setVisible(false);
    m_exlbl->setText(witherror ? QStringLiteral("Excel - Erzeugung fehlerhaft")
                               : QStringLiteral("Excel - Erzeugung beendet"));
    platform::announce(m_exlbl, m_exlbl->text());
}

bool Tfexcel::dozeugnisgen() {
    // In this dialog's place, before the host's window: this dialog is closed meanwhile.
    QWidget* owner = application().dialogOwner() ? application().dialogOwner() : parentWidget();
    TFzeugnisgen dialog(application(), owner);
    dialog.setklassenstufe(m_handOverLevel);
    dialog.setfilename(m_fdaten.Filename);
    // The workbook that was saved, not whatever the file field shows by now.
    dialog.setdataset(m_exceldatei.toString());
    dialog.setmitnoten(m_Mitnoten->isChecked());
    dialog.setklasse(classId());
    return dialog.anzahltemplates() > 0 && dialog.execute() == dialogframes::mrOk;
}

void Tfexcel::showEvent(QShowEvent* event) {
    platform::FormSize(kFormName).restore(this);
    dialogframes::TMetroStartClosedialog::showEvent(event);
    // The window in front has the keyboard, also when it shows again after the template dialog.
    activateWindow();
    if (!focusWidget())
        m_Excelfile->setFocus();
}

QString Tfexcel::genderKey() {
    return platform::FormSize::defaultKey() + u'\\' + kFormName;
}

QString Tfexcel::classId() const {
    return classIdentity(m_fdaten.kennung, m_fdaten.database ? m_fdaten.database->databaseName() : QString(),
                         m_fdaten.klassenstufe);
}

void Tfexcel::done(int result) {
    if (isVisible() && mayClose()) {
        platform::FormSize(kFormName).save(this);
        SignerGenderStore store(genderKey());
        store.save(classId(), Signer::Schulleitung, Gender(m_Geschlecht_Schulleiter->itemIndex()));
        store.save(classId(), Signer::Klassenlehrkraft, Gender(m_Geschlecht_Klassenlehrer->itemIndex()));
        saveChoices();
    }
    dialogframes::TMetroStartClosedialog::done(result);
}

} // namespace tavikzeugnis
