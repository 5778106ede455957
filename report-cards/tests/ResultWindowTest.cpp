// The window that ends a report run, driven through the add-on: the PDF opened and printed on a
// printer of a private CUPS server chosen in the print dialog, and the reports of an earlier run
// named and moved to the desktop's wastebasket on request.
#include "addon-base/TemplateSlots.h"
#include "platform/registry/Registry.h"
#include "platform/widgets/FileNameEdit.h"
#include "platform/wordprocessor/WordApplication.h"
#include "report-cards/tests/ZeugnisTestSupport.h"
#include "testsupport/CupsTestServer.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/AddonWindowTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using testsupport::child;
using testsupport::click;

QPushButton* button(QWidget* dialog, const char* name) {
    return child<QPushButton>(dialog, name);
}

// Takes the calls of QDesktopServices::openUrl for file URLs, as a desktop would.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

int pdfPages(const QString& pdf) {
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (!info.waitForFinished(30000))
        return -1;
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ResultWindow : public testsupport::AddonWindowTest {
protected:
    ResultWindow() : AddonWindowTest(QStringLiteral("Tavikwordzeugnis")) {}

    void SetUp() override {
        AddonWindowTest::SetUp();
        platform::word::setOpenMergedDocuments(false);
        platform::RegIniFile(tavik::kSettingsKey)
            .writeString(QStringLiteral("Einstellungen"), QStringLiteral("Heute"),
                         QStringLiteral("30.01.2027"));
        for (int slot = 1; slot <= 6; ++slot)
            tavik::templateslots::store(slot, zeugnistest::templatePath(tavik::templateslots::caption(slot)));
    }

    // One run of both dialogs with "Auch als PDF speichern"; `onResult` acts on the result window.
    void runWithPdf(const std::function<void(QWidget*)>& onResult) {
        whenModal(QStringLiteral("fexcel"), [&](QWidget* dialog) {
            chooseFile(child<platform::FileNameEdit>(dialog, "Excelfile"),
                       dir.file(QStringLiteral("Zeugnisse 3a.xlsx")),
                       QFileInfo::exists(dir.file(QStringLiteral("Zeugnisse 3a.xlsx"))) ? Replace::Confirm
                                                                                        : Replace::No);
            whenModal(QStringLiteral("Meldung"), [&](QWidget* box) { click(button(box, "Weiter")); });
            whenModal(QStringLiteral("Fzeugnisgen"), [&](QWidget* gen) {
                testsupport::clickCheckBox(child<QCheckBox>(gen, "FPdf"));
                whenModal(QStringLiteral("Zeugnisdokument"), onResult);
                click(button(gen, "Startbtn"));
            });
            click(button(dialog, "Startbtn"));
            click(button(dialog, "Closebtn"));
        });
        showwindow(1, QStringLiteral("3a"));
    }

    QString folder() const { return dir.path(); }
    static inline const QString kStem = QStringLiteral("Zeugnisse 3a - Zeugnis 3. Klasse 1. HJ");
};

TEST_F(ResultWindow, OpensThePdfAndPrintsItAsItIsOnTheChosenPrinterWithCopies) {
    TAVIK_SKIP_ON_WINDOWS("the PDF comes from LibreOffice and goes to cupsd, both on the Linux machine only; "
                          "the Linux suite runs this");
    testsupport::CupsTestServer cups;
    ASSERT_TRUE(cups.ready());
    UrlRecorder desktop;
    QString pdf;
    QStringList offeredPrinters;
    QString hint;
    runWithPdf([&](QWidget* where) {
        pdf = QDir::fromNativeSeparators(
            child<QLabel>(where, "Pdfpfad")->text().section(QStringLiteral(": "), 1));
        click(button(where, "Pdfoeffnen"));
        whenModal(QStringLiteral("Druckdialog"), [&](QWidget* print) {
            auto* printers = child<QComboBox>(print, "printers");
            for (int i = 0; i < printers->count(); ++i)
                offeredPrinters << printers->itemText(i);
            testsupport::chooseItem(printers, cups.printer());
            testsupport::typeInto(child<QSpinBox>(print, "copies"), QStringLiteral("2"));
            auto* box = print->findChild<QDialogButtonBox*>();
            ASSERT_NE(box, nullptr);
            click(box->button(QDialogButtonBox::Ok));
        });
        click(button(where, "Drucken"));
        hint = child<QLabel>(where, "Hinweis")->text();
        click(button(where, "Schliessen"));
    });
    ASSERT_TRUE(QFileInfo(pdf).isFile()) << pdf.toStdString();
    EXPECT_EQ(QFileInfo(pdf).fileName(), kStem + QStringLiteral(".pdf"));
    EXPECT_EQ(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(pdf)});
    EXPECT_TRUE(offeredPrinters.contains(cups.printer())) << offeredPrinters.join(u',').toStdString();
    EXPECT_EQ(hint, QStringLiteral("2 Exemplare von „%1“ an den Drucker „%2“ gesendet.")
                        .arg(QFileInfo(pdf).fileName(), cups.printer()));

    // One job with two copies; the printer got the PDF as it is, every page of it.
    const QStringList jobs = cups.waitForJobs(1);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_TRUE(jobs.first().endsWith(QStringLiteral("-kopien-2"))) << jobs.first().toStdString();
    EXPECT_EQ(contents(jobs.first()), contents(pdf));
    EXPECT_GE(pdfPages(jobs.first()), 25) << "a report per pupil";
    EXPECT_EQ(pdfPages(jobs.first()), pdfPages(pdf));
}

TEST_F(ResultWindow, ASecondRunNamesBothSetsAndMovesTheOlderOnesToTheTrashOnlyWhenAsked) {
    TAVIK_SKIP_ON_WINDOWS(
        "the PDFs come from LibreOffice, on the Linux machine only, and the trash checked is "
        "the freedesktop.org one; the Linux suite runs this");
    // A fresh account: no data folder yet, so no trash either; the trash is made where the
    // desktop looks for it, not in the current folder.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir(data).removeRecursively();
    ASSERT_FALSE(QFileInfo::exists(data));
    QString firstEarlier = QStringLiteral("(none)");
    runWithPdf([&](QWidget* where) {
        EXPECT_EQ(where->findChild<QLabel*>(QStringLiteral("AeltereZeugnisse")), nullptr);
        EXPECT_EQ(where->findChild<QPushButton*>(QStringLiteral("Papierkorb")), nullptr);
        click(button(where, "Schliessen"));
    });
    const QString oldDoc = QDir(folder()).filePath(kStem + QStringLiteral(".docx"));
    const QString oldPdf = QDir(folder()).filePath(kStem + QStringLiteral(".pdf"));
    ASSERT_TRUE(QFileInfo(oldDoc).isFile());
    ASSERT_TRUE(QFileInfo(oldPdf).isFile());

    QString earlier;
    QString question;
    QString newDoc;
    QString afterKeeping;
    QString afterTrash;
    runWithPdf([&](QWidget* where) {
        newDoc = QDir::fromNativeSeparators(child<QLabel>(where, "Dokumentpfad")->text());
        earlier = child<QLabel>(where, "AeltereZeugnisse")->text();
        // "Behalten" keeps everything where it is.
        whenModal(QStringLiteral("PapierkorbFrage"), [&](QWidget* box) {
            question = static_cast<QMessageBox*>(box)->text();
            for (QAbstractButton* b : static_cast<QMessageBox*>(box)->buttons())
                if (b->text() == QStringLiteral("Behalten"))
                    click(static_cast<QPushButton*>(b));
        });
        click(button(where, "Papierkorb"));
        afterKeeping =
            QStringLiteral("%1 %2").arg(QFileInfo(oldDoc).isFile()).arg(QFileInfo(oldPdf).isFile());
        whenModal(QStringLiteral("PapierkorbFrage"), [&](QWidget* box) {
            for (QAbstractButton* b : static_cast<QMessageBox*>(box)->buttons())
                if (b->text() == QStringLiteral("In den Papierkorb"))
                    click(static_cast<QPushButton*>(b));
        });
        click(button(where, "Papierkorb"));
        afterTrash = child<QLabel>(where, "AeltereZeugnisse")->text();
        EXPECT_FALSE(button(where, "Papierkorb")->isEnabled());
        click(button(where, "Schliessen"));
    });
    EXPECT_EQ(QFileInfo(newDoc).fileName(), kStem + QStringLiteral(" (2).docx"));
    EXPECT_EQ(earlier,
              QStringLiteral("Von einem früheren Lauf liegen im selben Ordner noch: „%1.docx“, „%1.pdf“. Die "
                             "neuen Zeugnisse sind die oben genannten.")
                  .arg(kStem));
    EXPECT_TRUE(question.contains(kStem + QStringLiteral(".pdf"))) << question.toStdString();
    EXPECT_EQ(afterKeeping, QStringLiteral("1 1"));
    EXPECT_EQ(afterTrash, QStringLiteral("Die älteren Zeugnisse sind im Papierkorb."));

    // Moved, not deleted: both lie in the freedesktop.org trash with the record of where they were.
    EXPECT_FALSE(QFileInfo::exists(oldDoc));
    EXPECT_FALSE(QFileInfo::exists(oldPdf));
    EXPECT_TRUE(QFileInfo(newDoc).isFile());
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("info"))));
    const QDir trash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                     QStringLiteral("/Trash"));
    for (const QString& old : {oldDoc, oldPdf}) {
        const QString name = QFileInfo(old).fileName();
        EXPECT_EQ(contents(trash.filePath(QStringLiteral("files/") + name)).isEmpty(), false)
            << name.toStdString();
        const QString info = QString::fromUtf8(
            contents(trash.filePath(QStringLiteral("info/") + name + QStringLiteral(".trashinfo"))));
        EXPECT_TRUE(info.startsWith(QStringLiteral("[Trash Info]"))) << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("Path=") + old) ||
                    info.contains(QStringLiteral("Path=") + QUrl::toPercentEncoding(old, "/")))
            << info.toStdString();
    }
}

// An .odt template with "Seite x von N" on a machine without LibreOffice: the reports are still
// written, and the result window says why each count reads "?" beside why no PDF was made.
TEST_F(ResultWindow, SaysWhyThePageCountReadsAQuestionMarkWithoutLibreOffice) {
    const QString templ = dir.file(QStringLiteral("Zeugnis Seitenzahl.odt"));
    ASSERT_TRUE(QFile::copy(
        testsupport::sourcePath(QStringLiteral("report-cards/tests/data/zeugnis-seitenzahl.odt")), templ));
    for (int slot = 1; slot <= 6; ++slot)
        tavik::templateslots::store(slot, templ);
    const testsupport::TempDir noPrograms;
    const zeugnistest::WithoutLibreOffice noLibreOffice(noPrograms.path());
    QString notes;
    QString pdfLine;
    QString document;
    runWithPdf([&](QWidget* where) {
        notes = child<QLabel>(where, "Seriendruckhinweise")->text();
        pdfLine = child<QLabel>(where, "Pdfpfad")->text();
        document = QDir::fromNativeSeparators(child<QLabel>(where, "Dokumentpfad")->text());
        click(button(where, "Schliessen"));
    });
    EXPECT_TRUE(notes.contains(QStringLiteral("„Seite … von …“ kann ohne LibreOffice nicht")))
        << notes.toStdString();
    EXPECT_TRUE(pdfLine.contains(QStringLiteral("LibreOffice ist nicht installiert")))
        << pdfLine.toStdString();
    EXPECT_TRUE(QFileInfo(document).isFile()) << document.toStdString();
    EXPECT_TRUE(document.endsWith(QStringLiteral(".odt"))) << document.toStdString();
}

} // namespace

#include "ResultWindowTest.moc"
