#include "excel-exchange/tavikexcelform.h"

#include "addon-base/tavikfiles.h"
#include "excel-exchange/core/EventInterval.h"
#include "excel-exchange/core/ExcelExport.h"
#include "platform/core/Error.h"
#include "platform/core/Pacer.h"
#include "platform/data/Table.h"
#include "platform/widgets/Accessibility.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/FileNameEdit.h"
#include "platform/widgets/FormSize.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace tavikexcelimex {

Tfexcel* fexcel = nullptr;

namespace {

const QString kFormName = QStringLiteral("fexcel");

QLabel* statusLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QFont f = label->font();
    f.setBold(true);
    f.setItalic(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
    label->setPalette(p);
    return label;
}

} // namespace

Tfexcel::Tfexcel(platform::Application& app, QWidget* parent) : TMetroStartClosedialog(app, parent) {
    setObjectName(QStringLiteral("fexcel"));
    setHelpContext(10);
    setWindowTitle(QStringLiteral("Tavikorellan - Excel Export"));
    resize(458, 321);

    auto* content = new QWidget(this);
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(16, 16, 16, 8);
    exlbl = statusLabel(QStringLiteral("exlbl"), content);
    Label1 = new QLabel(QStringLiteral("&Excel Datei"), content);
    Label1->setObjectName(QStringLiteral("Label1"));
    Excelfile = new platform::FileNameEdit(content);
    Excelfile->setObjectName(QStringLiteral("Excelfile"));
    Excelfile->setToolTip(QStringLiteral("Wählen Sie hier die Excel Datei zum Export aus"));
    Excelfile->setDialogTitle(QStringLiteral("Bitte wählen Sie einen Excel Dateinamen aus"));
    Excelfile->setDialogKind(platform::FileNameEdit::DialogKind::Save);
    Excelfile->setFilter(QStringLiteral("Excel (*.xlsx)|*.xlsx"));
    Excelfile->setDefaultExt(QStringLiteral("xlsx"));
    Label1->setBuddy(Excelfile);
    Fortschritt = new QProgressBar(content);
    Fortschritt->setObjectName(QStringLiteral("Fortschritt"));
    Fortschritt->setVisible(false);
    grid->addWidget(exlbl, 0, 0, 1, 2);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(Excelfile, 1, 1);
    grid->addWidget(Fortschritt, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, content, 1);

    // The name in the field is the target, typed, pasted or chosen in the file dialog; when the
    // user leaves the field it shows the full name that will be written.
    connectGuarded(Excelfile->lineEdit(), &QLineEdit::textChanged, [this] { takeFileName(); });
    connectGuarded(Excelfile->lineEdit(), &QLineEdit::editingFinished, [this] { showTargetName(); });
    connectGuarded(Excelfile, &platform::FileNameEdit::afterDialog, [this] { ExcelfileDialogExit(); });
    connectGuarded(Startbtn(), &QPushButton::clicked, [this] { StartbtnClick(); });
}

int Tfexcel::execute() {
    setzewerte();
    return exec();
}

void Tfexcel::showEvent(QShowEvent* event) {
    if (!m_placed) {
        m_placed = true;
        if (!platform::FormSize(kFormName).restore(this)) {
            // No empty space below the few lines; centred on the host's main window.
            resize(width(), sizeHint().height());
            if (QWidget* owner = parentWidget())
                move(owner->frameGeometry().center() - rect().center());
        }
    }
    TMetroStartClosedialog::showEvent(event);
}

QString Tfexcel::translation(const QString& origin) const {
    return translist ? translist->translation(origin) : origin;
}

void Tfexcel::setzewerte() {
    exlbl->setText(QStringLiteral("Bitte wählen Sie einen Dateiname aus"));
    isworking = false;
    Excelfile->setFileName(QString());
    Excelfile->setInitialDir(tavik::getdocpath());
    exceldatei = QVariant();
    Startbtn()->setEnabled(false);
    translist = TranslationList::load(TranslationList::defaultPath());
}

void Tfexcel::ExcelfileDialogExit() {
    showTargetName();
    takeFileName();
}

QString Tfexcel::targetName() const {
    return tavik::xlsxtarget(Excelfile->fileName(), Excelfile->initialDir());
}

void Tfexcel::takeFileName() {
    const QString name = targetName();
    exceldatei = name.isEmpty() ? QVariant() : QVariant(name);
    Startbtn()->setEnabled(!name.isEmpty() && !isworking);
}

void Tfexcel::showTargetName() {
    const QString name = targetName();
    if (!name.isEmpty() && name != Excelfile->fileName())
        Excelfile->setFileName(name);
}

void Tfexcel::StartbtnClick() {
    // What is written is what the field shows.
    showTargetName();
    const QString target = exceldatei.toString();
    if (target.isEmpty())
        return;
    exlbl->setText(QStringLiteral("Excel - Export gestartet"));
    isworking = true;
    Startbtn()->setEnabled(false);
    Closebtn()->setEnabled(false);
    Excelfile->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Fortschritt->setValue(0);
    Fortschritt->setVisible(true);

    // Opening the table is part of the preparation: its failure shows on the status line only.
    std::unique_ptr<platform::data::Table> NTable;
    try {
        if (!fdaten.database)
            throw platform::Error(QStringLiteral("Es ist keine Datenbank verbunden."));
        NTable = std::make_unique<platform::data::Table>(*fdaten.database, exportTableName());
        NTable->open();
    } catch (const std::exception&) {
        disconnect(true);
        return;
    }

    platform::Pacer pacer(kEventInterval);
    try {
        exportTable(*NTable, *translist, target, [&](int done, int total) {
            Fortschritt->setMaximum(std::max(total, 1));
            Fortschritt->setValue(done);
            if (pacer.due())
                application().processMessages();
        });
    } catch (const std::exception& e) {
        NTable.reset();
        disconnect(true);
        application().handleException(e);
        return;
    }
    NTable.reset();
    disconnect(false);
}

void Tfexcel::disconnect(bool witherror) {
    Startbtn()->setEnabled(true);
    Closebtn()->setEnabled(true);
    Excelfile->setEnabled(true);
    isworking = false;
    QApplication::restoreOverrideCursor();
    Fortschritt->setVisible(false);
    exlbl->setText(witherror ? QStringLiteral("Excel - Export fehlerhaft")
                             : QStringLiteral("Excel - Export beendet"));
    platform::announce(exlbl, exlbl->text());
}

void Tfexcel::done(int result) {
    if (!mayClose())
        return;
    if (isVisible())
        platform::FormSize(kFormName).save(this);
    translist.reset();
    TMetroStartClosedialog::done(result);
}

} // namespace tavikexcelimex
