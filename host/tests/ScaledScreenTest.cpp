// Every window on the teacher's path at twice the scale on a 1600 × 1000 screen (the test runs on
// an offscreen screen of that size with a device pixel ratio of 2, as QT_SCALE_FACTOR=2 gives):
// each fits the screen, and the buttons of its bottom bar lie inside it, where they can be seen
// and clicked.
#include "addon-base/TemplateSlots.h"
#include "platform/registry/Registry.h"
#include "platform/widgets/FileNameEdit.h"
#include "platform/wordprocessor/WordApplication.h"
#include "testsupport/gui/AddonWindowTest.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

using testsupport::child;
using testsupport::click;

// What is wrong with the dialog's place on the screen, or empty.
QString misfit(QWidget* dialog) {
    QStringList problems;
    const QRect screen = dialog->screen()->availableGeometry();
    if (!screen.contains(dialog->frameGeometry()))
        problems << QStringLiteral("Fenster %1,%2 %3×%4 außerhalb von %5×%6")
                        .arg(dialog->frameGeometry().x())
                        .arg(dialog->frameGeometry().y())
                        .arg(dialog->frameGeometry().width())
                        .arg(dialog->frameGeometry().height())
                        .arg(screen.width())
                        .arg(screen.height());
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(dialog) || b->window() != dialog)
            continue;
        const QRect at(b->mapTo(dialog, QPoint(0, 0)), b->size());
        if (!dialog->rect().contains(at))
            problems << QStringLiteral("Knopf %1 außerhalb").arg(b->objectName());
    }
    return problems.join(QStringLiteral("; "));
}

class Scaled : public testsupport::AddonWindowTest {
protected:
    explicit Scaled(const QString& addon) : AddonWindowTest(addon) {}
    void SetUp() override {
        AddonWindowTest::SetUp();
        ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(800, 500))
            << "run on the 1600 x 1000 offscreen screen at twice the scale (testsupport/screens)";
    }
    // Opens window `n` and checks the dialog `name` there, then closes it with `closeButton`.
    void check(int n, const QString& name, const char* closeButton) {
        QString problem = QStringLiteral("(nicht geöffnet)");
        whenModal(name, [&](QWidget* d) {
            problem = misfit(d);
            click(child<QPushButton>(d, closeButton));
        });
        showwindow(n);
        EXPECT_EQ(problem.toStdString(), "") << name.toStdString();
    }
};

class ScaledCsv : public Scaled {
protected:
    ScaledCsv() : Scaled(QStringLiteral("tavikcsvimex")) {}
};
class ScaledExcel : public Scaled {
protected:
    ScaledExcel() : Scaled(QStringLiteral("tavikexcelimex")) {}
};
class ScaledReports : public Scaled {
protected:
    ScaledReports() : Scaled(QStringLiteral("Tavikwordzeugnis")) {}
};

TEST_F(ScaledCsv, ExportAndImportFit) {
    check(1, QStringLiteral("frmexport"), "Cancelbtn");
    check(2, QStringLiteral("Asciiimport"), "Cancelbtn");
}

TEST_F(ScaledExcel, ExportAndImportFit) {
    check(1, QStringLiteral("fexcel"), "Closebtn");
    check(2, QStringLiteral("Fexcelim"), "Closebtn");
}

TEST_F(ScaledReports, BothReportDialogsAndTheResultWindowFit) {
    platform::word::setOpenMergedDocuments(false);
    tavik::templateslots::presetShippedTemplates();
    QString data = QStringLiteral("(nicht geöffnet)");
    QString templ = data;
    QString result = data;
    whenModal(QStringLiteral("fexcel"), [&](QWidget* d) {
        data = misfit(d);
        chooseFile(child<platform::FileNameEdit>(d, "Excelfile"), dir.file(QStringLiteral("Zeugnisse.xlsx")));
        whenModal(QStringLiteral("Meldung"), [&](QWidget* box) { click(child<QPushButton>(box, "Weiter")); });
        whenModal(QStringLiteral("Fzeugnisgen"), [&](QWidget* gen) {
            templ = misfit(gen);
            whenModal(QStringLiteral("Zeugnisdokument"), [&](QWidget* where) {
                result = misfit(where);
                click(child<QPushButton>(where, "Schliessen"));
            });
            click(child<QPushButton>(gen, "Startbtn"));
        });
        click(child<QPushButton>(d, "Startbtn"));
        click(child<QPushButton>(d, "Closebtn"));
    });
    showwindow(1);
    EXPECT_EQ(data.toStdString(), "") << "fexcel";
    EXPECT_EQ(templ.toStdString(), "") << "Fzeugnisgen";
    EXPECT_EQ(result.toStdString(), "") << "Zeugnisdokument";
}

} // namespace
