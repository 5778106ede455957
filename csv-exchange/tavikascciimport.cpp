#include "csv-exchange/tavikascciimport.h"

#include "addon-base/FieldHeadings.h"
#include "addon-base/tavikfiles.h"
#include "csv-exchange/core/CsvExportRules.h"
#include "csv-exchange/core/ImportSummary.h"
#include "csv-exchange/core/ImportText.h"
#include "platform/core/Error.h"
#include "platform/core/Strings.h"
#include "platform/data/Table.h"
#include "platform/widgets/Accessibility.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/FileNameEdit.h"
#include "platform/widgets/FormSize.h"
#include "platform/widgets/SpinEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavikcsvimex {

namespace {

constexpr int kTabCode = 9;

template <class W> W* named(W* widget, const char* name, const QString& hint = {}) {
    widget->setObjectName(QLatin1String(name));
    if (!hint.isEmpty())
        widget->setToolTip(hint);
    return widget;
}

QToolButton* pictureButton(QWidget* parent, const char* name, const QString& spoken, const QString& hint,
                           QStyle::StandardPixmap icon) {
    auto* button = named(new QToolButton(parent), name, hint);
    button->setText(QLatin1String(name)); // the caption is not shown, only the picture
    // What a screen reader says for the picture.
    button->setAccessibleName(spoken);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setIconSize(QSize(24, 24));
    return button;
}

} // namespace

TAsciiimport::TAsciiimport(platform::Application& app, QWidget* parent) : TMetroOkCancelHelp(app, parent) {
    setObjectName(QStringLiteral("Asciiimport"));
    setWindowTitle(QStringLiteral("Tavikorellan - Import ASCII Datei"));
    setSizeGripEnabled(true);
    setHelpContext(5);
    resize(560, 480);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("Inhalt"));
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(16, 12, 16, 8);
    createControls(content);
    layOutControls(grid);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, content);
    setTabOrders();
    connectControls();

    AdvMetroFormCreate();
}

void TAsciiimport::createControls(QWidget* content) {
    Label1 = named(new QLabel(QStringLiteral("&Name der Importdatei"), content), "Label1");
    Importdatei = named(new platform::FileNameEdit(content), "Importdatei",
                        QStringLiteral("Wählen Sie hier die Importdatei"));
    // Spreadsheet programs save tab-separated text as .txt ("Unicode-Text") or .tab.
    Importdatei->setFilter(QStringLiteral("Textdateien (*.csv;*.txt;*.tab)|*.csv;*.txt;*.tab"));
    Importdatei->setDefaultExt(QStringLiteral("csv"));
    Importdatei->setDialogKind(platform::FileNameEdit::DialogKind::Open);
    Feldtrenner =
        named(new QRadioButton(QStringLiteral("Feldtrennzeichen"), content), "Feldtrenner",
              QStringLiteral("Hier klicken, wenn Sie ein\r\nFeldtrennzeichen verwenden\r\nmöchten."));
    Feldtrenner->setChecked(true);
    Feldchar = named(new QLineEdit(QStringLiteral(";"), content), "Feldchar",
                     QStringLiteral("Geben Sie hier das Feldtrennzeichen\r\nals einzelnen Character ein."));
    Feldchar->setMaxLength(1);
    Feldchar->setMaximumWidth(40);
    Label2 = named(new QLabel(QStringLiteral("= &ANSI"), content), "Label2");
    SEAnsi = named(new platform::SpinEdit(content), "SEAnsi",
                   QStringLiteral("Geben Sie hier den ANSI-Code\r\ndes Feldtrennzeichens ein."));
    SEAnsi->setValue(59);
    // A tab cannot be typed into the one-character edit (the key moves the focus) nor be seen
    // in it: it is chosen here or with the code 9.
    Tabulator =
        named(new QCheckBox(QStringLiteral("Tabulator"), content), "Tabulator",
              QStringLiteral("Klicken Sie hier, wenn die Felder durch\r\nTabulatoren getrennt sind."));
    Zeichensatz =
        named(new QCheckBox(QStringLiteral("Zeichensätze in Hochkomma"), content), "Zeichensatz",
              QStringLiteral("Klicken Sie hier, wenn die einzelnen Daten\r\nin Hochkommata eingeschlossen "
                             "werden sollen."));
    Feldnamen =
        named(new QCheckBox(QStringLiteral("Feldnamen in erster Zeile"), content), "Feldnamen",
              QStringLiteral("Klicken Sie hier, wenn die Feldnamen in\r\nder ersten Zeile stehen sollen."));
    Feldnamen->setChecked(true);
    Absatztrenner =
        named(new QRadioButton(QStringLiteral("Trennen durch Absatzzeichen"), content), "Absatztrenner",
              QStringLiteral("Klicken Sie hier, wenn das Feldtrennzeichen\r\nein Absatztrennzeichen sein "
                             "soll."));
    Dosdaten =
        named(new QCheckBox(QStringLiteral("Daten im DOS - Format (= ASCII)"), content), "Dosdaten",
              QStringLiteral("Klicken Sie hier, wenn der ASCII-Zeichensatz\r\nverwendet werden soll."));
    Label4 = named(new QLabel(QStringLiteral("&Felder der Importdatei"), content), "Label4");
    Felderimport = named(new QListWidget(content), "Felderimport",
                         QStringLiteral("In dieser Liste befinden sich die\r\nFeldnamen der Importdatei."));
    Label3 = named(new QLabel(QStringLiteral("Felder der &Schülerdaten"), content), "Label3");
    FelderTabelle =
        named(new QListWidget(content), "FelderTabelle",
              QStringLiteral("In dieser Liste befinden sich die Feldnamen\r\nder Schülerdatei. "));
    HIN = pictureButton(content, "HIN", QStringLiteral("Felder zuordnen"),
                        QStringLiteral("Klicken Sie hier, um die selektierten Felder zusammenzuführen"),
                        QStyle::SP_ArrowLeft);
    Zurueck = pictureButton(content, "Zurueck", QStringLiteral("Zuordnung aufheben"),
                            QStringLiteral("Klicken Sie hier, um die Felder auseinanderzunehmen"),
                            QStyle::SP_ArrowRight);
    Uebereinstimmung = pictureButton(
        content, "Uebereinstimmung", QStringLiteral("Automatisch zuordnen"),
        QStringLiteral("Klicken Sie hier, wenn Sie die Felder automatisch zusammenführen wollen"),
        QStyle::SP_BrowserReload);
    // Why the file cannot be read (no separator, not a text file, ...); empty otherwise.
    lblMeldung = named(new QLabel(content), "lblMeldung");
    lblMeldung->setWordWrap(true);
    lblMeldung->setStyleSheet(QStringLiteral("color: #B00000;"));
    // Shown while the records go in.
    Fortschritt = named(new QProgressBar(content), "Fortschritt");
    Fortschritt->setVisible(false);

    Label1->setBuddy(Importdatei);
    Label2->setBuddy(SEAnsi);
    Label4->setBuddy(Felderimport);
    Label3->setBuddy(FelderTabelle);
    // The radio button before the separator field is its label.
    platform::setAccessibleLabel(Feldchar, Feldtrenner);
}

void TAsciiimport::layOutControls(QGridLayout* grid) {
    int row = 0;
    grid->addWidget(Label1, row++, 0, 1, 3);
    grid->addWidget(Importdatei, row++, 0, 1, 3);
    auto* options = new QGridLayout;
    options->addWidget(Feldtrenner, 0, 0);
    options->addWidget(Feldchar, 0, 1);
    options->addWidget(Label2, 0, 2);
    options->addWidget(SEAnsi, 0, 3);
    options->addWidget(Tabulator, 0, 4);
    options->addWidget(Zeichensatz, 1, 0, 1, 2);
    options->addWidget(Feldnamen, 1, 2, 1, 2);
    options->addWidget(Absatztrenner, 2, 0, 1, 2);
    options->addWidget(Dosdaten, 2, 2, 1, 2);
    grid->addLayout(options, row++, 0, 1, 3);
    grid->addWidget(Label4, row, 0);
    grid->addWidget(Label3, row++, 2);
    grid->addWidget(Felderimport, row, 0);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(HIN);
    buttons->addWidget(Zurueck);
    buttons->addWidget(Uebereinstimmung);
    buttons->addStretch(1);
    grid->addLayout(buttons, row, 1);
    grid->addWidget(FelderTabelle, row++, 2);
    grid->addWidget(lblMeldung, row++, 0, 1, 3);
    grid->addWidget(Fortschritt, row++, 0, 1, 3);
    grid->setRowStretch(row - 3, 1);
}

void TAsciiimport::setTabOrders() {
    QWidget* order[] = {Importdatei,      Feldtrenner,   Feldchar, SEAnsi,       Tabulator, Zeichensatz,
                        Feldnamen,        Absatztrenner, Dosdaten, Felderimport, HIN,       Zurueck,
                        Uebereinstimmung, FelderTabelle, OkBtn(),  Cancelbtn(),  Helpbtn()};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TAsciiimport::connectControls() {
    connectGuarded(Importdatei, &platform::FileNameEdit::fileNameChanged, [this] { ImportdateiChange(); });
    connectGuarded(Feldchar, &QLineEdit::textChanged, [this] { FeldcharChange(); });
    connectGuarded(SEAnsi, &QSpinBox::valueChanged, [this] { SEAnsiChange(); });
    connectGuarded(Tabulator, &QCheckBox::toggled, [this] { TabulatorClick(); });
    connectGuarded(Feldtrenner, &QRadioButton::toggled, [this] {
        if (Feldtrenner->isChecked())
            fuelleimportliste();
    });
    connectGuarded(Absatztrenner, &QRadioButton::toggled, [this] {
        if (Absatztrenner->isChecked())
            fuelleimportliste();
    });
    connectGuarded(Zeichensatz, &QCheckBox::clicked, [this] { fuelleimportliste(); });
    connectGuarded(Feldnamen, &QCheckBox::clicked, [this] { fuelleimportliste(); });
    connectGuarded(Dosdaten, &QCheckBox::clicked, [this] { fuelleimportliste(); });
    connectGuarded(HIN, &QToolButton::clicked, [this] { HINClick(); });
    connectGuarded(Zurueck, &QToolButton::clicked, [this] { ZurueckClick(); });
    connectGuarded(Uebereinstimmung, &QToolButton::clicked, [this] { UebereinstimmungClick(); });
}

void TAsciiimport::AdvMetroFormCreate() {
    changeokbtn();
    Importdatei->setInitialDir(tavik::getdocpath());
}

tavikcsv::ImportOptions TAsciiimport::options() const {
    tavikcsv::ImportOptions o;
    o.separatorText = Tabulator->isChecked() ? QStringLiteral("\t") : Feldchar->text();
    o.paragraphMode = Absatztrenner->isChecked();
    o.trimQuotes = Zeichensatz->isChecked();
    o.fieldNamesFirst = Feldnamen->isChecked();
    o.dos = Dosdaten->isChecked();
    return o;
}

void TAsciiimport::ImportdateiChange() {
    const QString text = Importdatei->fileName();
    const QString trimmed = platform::strTrimQuotes(text);
    if (trimmed != text) {
        Importdatei->setFileName(trimmed); // changes the text again, which reads the header
        return;
    }
    fuelleimportliste();
}

void TAsciiimport::FeldcharChange() {
    const QString text = Feldchar->text();
    if (text.size() == 1) {
        if (SEAnsi->value() != text.front().unicode())
            SEAnsi->setValue(text.front().unicode()); // reads the header
        else
            fuelleimportliste();
    } else {
        fuelleimportliste(); // an empty separator is refused there
    }
    Feldchar->selectAll();
}

void TAsciiimport::SEAnsiChange() {
    const int value = SEAnsi->value();
    if (value == kTabCode) {
        if (Tabulator->isChecked())
            fuelleimportliste();
        else
            Tabulator->setChecked(true); // reads the header
        return;
    }
    if (Tabulator->isChecked()) {
        const QSignalBlocker quiet(Tabulator);
        Tabulator->setChecked(false);
        Feldchar->setEnabled(true);
    }
    // Any other control character cannot become the separator: it turns into a blank (code 32).
    const QString shown = value >= 32 ? QString(tavikcsv::separatorFromCode(value)) : QStringLiteral(" ");
    if (Feldchar->text() != shown)
        Feldchar->setText(shown);
    else if (value < 32)
        SEAnsi->setValue(32);
    fuelleimportliste();
}

void TAsciiimport::TabulatorClick() {
    Feldchar->setEnabled(!Tabulator->isChecked());
    if (Tabulator->isChecked()) {
        if (SEAnsi->value() != kTabCode)
            SEAnsi->setValue(kTabCode); // reads the header
        else
            fuelleimportliste();
        return;
    }
    // Back to the character in the edit.
    const QString text = Feldchar->text();
    if (text.size() == 1 && SEAnsi->value() != text.front().unicode())
        SEAnsi->setValue(text.front().unicode()); // reads the header
    else
        fuelleimportliste();
}

void TAsciiimport::fillTableFields() {
    if (!fpairing.tableFields().isEmpty() || !fdaten.taviktable)
        return;
    fpairing.setTableFields(fdaten.taviktable->fieldNames());
    showLists();
}

void TAsciiimport::showLists() {
    const int left = Felderimport->currentRow();
    Felderimport->clear();
    for (const tavikcsv::ImportColumn& column : fpairing.columns())
        Felderimport->addItem(column.displayText());
    if (left >= 0 && left < Felderimport->count())
        Felderimport->setCurrentRow(left);
    const QString right = FelderTabelle->currentItem()
                              ? FelderTabelle->currentItem()->data(Qt::UserRole).toString()
                              : QString();
    FelderTabelle->clear();
    // The list shows a field as a teacher reads it ("Straße"); the item keeps the stored name.
    for (const QString& field : fpairing.tableFields()) {
        auto* item = new QListWidgetItem(tavik::headings::shownName(field), FelderTabelle);
        item->setData(Qt::UserRole, field);
        if (field == right)
            FelderTabelle->setCurrentItem(item);
    }
}

void TAsciiimport::showProblem(const QString& text) {
    lblMeldung->setText(text);
    if (!text.isEmpty())
        platform::announce(lblMeldung, text);
}

void TAsciiimport::fuelleimportliste() {
    const QString path = QDir::fromNativeSeparators(Importdatei->fileName().trimmed());
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        // No file (yet): OK stays disabled, the lists stay as they are.
        fileready = false;
        showProblem(QString());
        changeokbtn();
        return;
    }
    HIN->setEnabled(true);
    fileready = false;
    try {
        const tavikcsv::ImportOptions o = options();
        const tavikcsv::ImportText text = tavikcsv::readHeaderText(path, o);
        fpairing.setColumns(tavikcsv::readHeader(text.text, o));
        // Headings that name fields (also as school office programs write them) are paired at
        // once; the teacher only checks them.
        if (o.fieldNamesFirst)
            fpairing.autoMatch();
        fileready = true;
        showProblem(QString());
    } catch (const platform::Error& e) {
        // Nothing can be read: no columns to pair, and the reason beside the lists.
        fpairing.setColumns({});
        showProblem(e.message());
    }
    showLists();
    changeokbtn();
}

void TAsciiimport::changeokbtn() {
    const bool any = fpairing.pairedCount() > 0;
    OkBtn()->setEnabled(any && fileready);
    Zurueck->setEnabled(any);
}

void TAsciiimport::HINClick() {
    const int left = Felderimport->currentRow();
    QListWidgetItem* right = FelderTabelle->currentItem();
    if (left < 0 || !right)
        return;
    if (fpairing.pair(left, right->data(Qt::UserRole).toString())) {
        showLists();
        changeokbtn();
    }
}

void TAsciiimport::UebereinstimmungClick() {
    fpairing.autoMatch();
    showLists();
    changeokbtn();
}

void TAsciiimport::ZurueckClick() {
    const int left = Felderimport->currentRow();
    if (left < 0)
        return;
    if (fpairing.unpair(left)) {
        showLists();
        changeokbtn();
    }
}

int TAsciiimport::execute() {
    fillTableFields();
    const platform::FormSize formSize(QStringLiteral("Asciiimport"));
    formSize.restore(this);
    const int result = exec(); // OK imports before the dialog closes
    formSize.save(this);
    return result;
}

void TAsciiimport::OkBtnClick() {
    if (isworking)
        return; // a click that arrived while the records go in
    showProblem(QString());
    try {
        makeimport();
    } catch (const platform::Error& e) {
        // Nothing of the file was appended; the reason stays beside the lists while the user
        // corrects the file, and the error box shows it now.
        showProblem(e.message());
        throw;
    }
    lblMeldung->setStyleSheet(QString());
    lblMeldung->setText(m_lastSummary);
    done(dialogframes::mrOk);
}

int TAsciiimport::makeimport() {
    if (!fdaten.taviktable)
        throw platform::Error(QStringLiteral("Es ist keine Schülertabelle geöffnet."));
    const tavikcsv::ImportOptions o = options();
    const QString path = QDir::fromNativeSeparators(Importdatei->fileName().trimmed());
    // The file is read in pieces as its records are stored: memory stays small for any size.
    tavikcsv::ImportTextStream text(path, o.dos, tavikcsv::importSeparator(o));
    isworking = true;
    // Long files: a busy cursor and the part of the file read so far, in kilobytes.
    Fortschritt->setRange(0, int(std::max<qint64>(1, text.size() / 1024)));
    Fortschritt->setValue(0);
    Fortschritt->setVisible(true);
    OkBtn()->setEnabled(false);
    Cancelbtn()->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto done = qScopeGuard([this] {
        isworking = false;
        QApplication::restoreOverrideCursor();
        Fortschritt->setVisible(false);
        Cancelbtn()->setEnabled(true);
        changeokbtn();
    });
    tavikcsv::ImportHooks hooks;
    hooks.progress = [this, &text](int) {
        Fortschritt->setValue(int(std::min<qint64>(text.done() / 1024, Fortschritt->maximum())));
        application().processMessages();
    };
    int blank = 0;
    hooks.blankRecord = [&blank] { ++blank; };
    const int appended =
        tavikcsv::importRecords(text, o, fpairing.columns(), *fdaten.taviktable, fdaten.database, hooks);
    m_lastSummary = tavikcsv::importSummary(appended, blank);
    return appended;
}

} // namespace tavikcsvimex
