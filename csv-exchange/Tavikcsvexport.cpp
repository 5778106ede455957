#include "csv-exchange/Tavikcsvexport.h"

#include "addon-base/tavikfiles.h"
#include "csv-exchange/core/CsvExporter.h"
#include "platform/core/Error.h"
#include "platform/data/Table.h"
#include "platform/widgets/Accessibility.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/FileNameEdit.h"
#include "platform/widgets/FormSize.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/SpinEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace tavikcsvimex {

namespace {

template <class W> W* named(W* widget, const char* name, const QString& hint = {}) {
    widget->setObjectName(QLatin1String(name));
    if (!hint.isEmpty())
        widget->setToolTip(hint);
    return widget;
}

enum class LossChoice { Utf8, Keep, Cancel };

// The 8-bit code page could not hold some characters: save as UTF-8, keep the "?" or cancel.
LossChoice askAboutLoss(QWidget* parent, int replaced, bool dos) {
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("Tavikorellan - Export"),
        (replaced == 1
             ? QStringLiteral("%1 Zeichen kann im %2-Zeichensatz nicht dargestellt werden und würde als "
                              "\"?\" gespeichert (zum Beispiel Ł oder Ş).")
             : QStringLiteral("%1 Zeichen können im %2-Zeichensatz nicht dargestellt werden und würden als "
                              "\"?\" gespeichert (zum Beispiel Ł oder Ş)."))
            .append(QStringLiteral("\n\nSoll die Datei stattdessen im UTF-8-Format gespeichert werden, das "
                                   "alle Zeichen enthält?"))
            .arg(replaced)
            .arg(dos ? QStringLiteral("DOS") : QStringLiteral("ANSI")),
        QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("Meldung"));
    QPushButton* utf8 = box.addButton(QStringLiteral("Als &UTF-8 speichern"), QMessageBox::AcceptRole);
    utf8->setObjectName(QStringLiteral("btnUtf8"));
    QPushButton* keep = box.addButton(QStringLiteral("&Trotzdem speichern"), QMessageBox::DestructiveRole);
    keep->setObjectName(QStringLiteral("btnTrotzdem"));
    QPushButton* cancel = box.addButton(QStringLiteral("A&bbruch"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnAbbruch"));
    box.setDefaultButton(utf8);
    box.exec();
    if (box.clickedButton() == utf8)
        return LossChoice::Utf8;
    if (box.clickedButton() == keep)
        return LossChoice::Keep;
    return LossChoice::Cancel;
}

} // namespace

Tfrmexport::Tfrmexport(platform::Application& app, QWidget* parent) : TMetroOkCancel(app, parent) {
    setObjectName(QStringLiteral("frmexport"));
    setHelpContext(4);
    setWindowTitle(QStringLiteral("Tavikorellan - Export im Ascii / Ansi Format"));
    setSizeGripEnabled(true);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("Inhalt"));
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(16, 12, 16, 8);
    createControls(content);
    layOutControls(grid);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, content);
    setTabOrders();
    connectControls();
}

void Tfrmexport::createControls(QWidget* content) {
    Label1 = named(new QLabel(QStringLiteral("Dateiname der Exportdatei:"), content), "Label1");
    edname = named(new platform::FileNameEdit(content), "edname",
                   QStringLiteral("Legen Sie hier den Namen der Exportdatei fest"));
    edname->setFilter(QStringLiteral("Textdateien (*.csv)|*.csv"));
    edname->setDefaultExt(QStringLiteral("csv"));
    edname->setDialogKind(platform::FileNameEdit::DialogKind::Save);
    rb1 = named(
        new QRadioButton(QStringLiteral("Feldtrennzeichen"), content), "rb1",
        QStringLiteral("Wählen Sie hier aus, ob die Daten durch\r\nein Feldtrennzeichen getrennt sind."));
    rb1->setChecked(true);
    edTrenner = named(new QLineEdit(QStringLiteral(";"), content), "edTrenner",
                      QStringLiteral("Geben Sie hier das Feldtrennzeichen ein."));
    edTrenner->setMaxLength(1);
    edTrenner->setMaximumWidth(40);
    QFont bold = edTrenner->font();
    bold.setBold(true);
    edTrenner->setFont(bold);
    lblASCII = named(new QLabel(QStringLiteral("=  &ANSI"), content), "lblASCII");
    seANSI = named(new platform::SpinEdit(content), "seANSI",
                   QStringLiteral("Geben Sie hier den ANSI-Code des\r\nFeldtrennzeichens ein."));
    seANSI->setValue(59);
    lblASCII->setBuddy(seANSI);
    // The radio button before the separator field is its label.
    platform::setAccessibleLabel(edTrenner, rb1);
    Label1->setBuddy(edname);
    // The caption of the name field stays as designed, without an underlined letter; Alt+D
    // still reaches the field.
    auto* toName = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_D), this);
    connect(toName, &QShortcut::activated, this, [this] { edname->setFocus(Qt::ShortcutFocusReason); });
    cbHochkommas =
        named(new QCheckBox(QStringLiteral("Zeichenketten in Hochkommas"), content), "cbHochkommas",
              QStringLiteral("Klicken Sie hier, wenn die Daten\r\nvon Hochkommata eingeschlossen werden "
                             "sollen."));
    cbFieldnamesFirst =
        named(new QCheckBox(QStringLiteral("Feldnamen in der ersten Zeile"), content), "cbFieldnamesFirst",
              QStringLiteral("Klicken Sie hier, wenn die Feldnamen in der ersten\r\nZeile stehen sollen."));
    cbFieldnamesFirst->setChecked(true);
    rb2 = named(
        new QRadioButton(QStringLiteral("Felder trennen durch Absatzmarkierung"), content), "rb2",
        QStringLiteral("Klicken Sie hier, wenn die Daten durch\r\neine Absatzmarkierung getrennt werden "
                       "sollen."));
    cbASCII = named(
        new QCheckBox(QStringLiteral("Daten im ASCII-Format (für DOS) speichern"), content), "cbASCII",
        QStringLiteral("Klicken Sie hier, wenn die Daten im\r\nASCII-Format abgespeichert werden sollen."));
    cbUTF8 = named(
        new QCheckBox(QStringLiteral("Daten im UTF-8-Format speichern (alle Zeichen)"), content), "cbUTF8",
        QStringLiteral("Klicken Sie hier, wenn die Datei jedes Zeichen behalten soll\r\n(zum Beispiel Ł "
                       "oder Ş); heutige Tabellenprogramme lesen UTF-8."));
}

void Tfrmexport::layOutControls(QGridLayout* grid) {
    int row = 0;
    grid->addWidget(Label1, row++, 0, 1, 4);
    grid->addWidget(edname, row++, 0, 1, 4);
    grid->addWidget(rb1, row, 0);
    grid->addWidget(edTrenner, row, 1);
    grid->addWidget(lblASCII, row, 2);
    grid->addWidget(seANSI, row++, 3);
    grid->addWidget(cbHochkommas, row++, 0, 1, 4);
    grid->addWidget(cbFieldnamesFirst, row++, 0, 1, 4);
    grid->addWidget(rb2, row++, 0, 1, 4);
    grid->addWidget(cbASCII, row++, 0, 1, 4);
    grid->addWidget(cbUTF8, row++, 0, 1, 4);
    grid->setColumnStretch(0, 1);
}

void Tfrmexport::setTabOrders() {
    // The tab order of the designed dialog, then the buttons of the frame.
    QWidget* order[] = {edname, rb1,     edTrenner, seANSI,  cbHochkommas, cbFieldnamesFirst,
                        rb2,    cbASCII, cbUTF8,    OkBtn(), Cancelbtn()};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void Tfrmexport::connectControls() {
    connectGuarded(edTrenner, &QLineEdit::textChanged, [this] { edTrennerChange(); });
    connectGuarded(seANSI, &QSpinBox::valueChanged, [this] { seANSIChange(); });
    // DOS and UTF-8 exclude each other.
    connect(cbASCII, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            cbUTF8->setChecked(false);
    });
    connect(cbUTF8, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            cbASCII->setChecked(false);
    });
}

void Tfrmexport::edTrennerChange() {
    const QString text = edTrenner->text();
    if (text.size() == 1)
        seANSI->setValue(text.front().unicode());
    edTrenner->selectAll();
}

void Tfrmexport::seANSIChange() {
    const int value = seANSI->value();
    // Below 32 the edit stays empty; the value still counts (9 gives tab-separated lines).
    const QString shown = value >= 32 ? QString(tavikcsv::separatorFromCode(value)) : QString();
    if (edTrenner->text() != shown)
        edTrenner->setText(shown);
}

tavikcsv::ExportOptions Tfrmexport::options() const {
    tavikcsv::ExportOptions o;
    o.separator = tavikcsv::separatorFromCode(seANSI->value());
    o.quoteStrings = cbHochkommas->isChecked();
    o.fieldNamesFirst = cbFieldnamesFirst->isChecked();
    o.linePerField = rb2->isChecked();
    o.charset = cbUTF8->isChecked()    ? tavikcsv::ExportCharset::Utf8
                : cbASCII->isChecked() ? tavikcsv::ExportCharset::Dos
                                       : tavikcsv::ExportCharset::Ansi;
    return o;
}

int Tfrmexport::execute() {
    edname->setFileName(QDir::toNativeSeparators(tavik::getdocpath() + QStringLiteral("/Tavikorelan.csv")));
    const platform::FormSize formSize(QStringLiteral("frmexport"));
    formSize.restore(this);
    const int result = exec();
    formSize.save(this);
    if (result == dialogframes::mrOk)
        Makeexport();
    return result;
}

void Tfrmexport::Makeexport() {
    runExport(options());
}

void Tfrmexport::runExport(const tavikcsv::ExportOptions& exportOptions) {
    QWidget* owner = application().dialogOwner();
    tavikcsv::ExportOptions chosen = exportOptions;
    bool toUtf8 = false;
    try {
        if (!fdaten.taviktable)
            throw platform::Error(QStringLiteral("Es ist keine Schülertabelle geöffnet."));
        // The dialog has closed by now: the progress shows in the host's window, and the cursor
        // says that the program works.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct RestoreCursor {
            ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
        } restoreCursor;
        QProgressDialog progress(QStringLiteral("Die Exportdatei wird geschrieben ..."), QString(), 0,
                                 std::max(1, fdaten.taviktable->recordCount()), owner);
        progress.setObjectName(QStringLiteral("Exportfortschritt"));
        progress.setWindowTitle(windowTitle());
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        tavikcsv::ExportHooks hooks;
        hooks.progress = [this, &progress](int records) {
            progress.setValue(std::min(records, progress.maximum()));
            application().processMessages();
        };
        hooks.acceptReplacements = [&](int replaced) {
            const LossChoice choice =
                askAboutLoss(owner, replaced, chosen.charset == tavikcsv::ExportCharset::Dos);
            toUtf8 = choice == LossChoice::Utf8;
            return choice == LossChoice::Keep;
        };
        const QString target = QDir::fromNativeSeparators(edname->fileName().trimmed());
        tavikcsv::exportDataSet(*fdaten.taviktable, target, chosen, hooks);
        if (toUtf8) {
            cbUTF8->setChecked(true);
            chosen.charset = tavikcsv::ExportCharset::Utf8;
            tavikcsv::exportDataSet(*fdaten.taviktable, target, chosen, hooks);
        }
    } catch (const platform::Error& e) {
        platform::showError(owner, QStringLiteral("Tavikorellan"),
                            QStringLiteral("Exportfehler\n\n") + e.message());
    }
}

} // namespace tavikcsvimex
