// Qt's own texts in German once the translator is installed, chosen by the locale.
#include "platform/widgets/QtTranslations.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>
#include <memory>

using namespace platform;

namespace {

// The translator removes itself from the application when it is deleted.
std::unique_ptr<QTranslator> install(const QLocale& locale) {
    const QString german = qtTranslationsFolder() + QStringLiteral("/qtbase_de.qm");
    if (!QFileInfo::exists(german))
        ADD_FAILURE()
            << german.toStdString()
            << " is missing: install the Debian package qt6-translations-l10n (scripts/install-deps.sh)";
    return std::unique_ptr<QTranslator>(installQtTranslations(locale));
}

QStringList contextMenuTexts(QLineEdit& edit) {
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
    return texts;
}

} // namespace

TEST(QtTranslations, DialogsButtonsAndMenusSpeakGerman) {
    const auto translator = install(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_NE(translator, nullptr);

    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("Öffnen"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?"),
              QStringLiteral("Die Datei %1 existiert bereits.\nSoll sie überschrieben werden?"));

    QDialogButtonBox box(QDialogButtonBox::Save | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                         QDialogButtonBox::No);
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("Speichern"));
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("&Ja"));
    EXPECT_EQ(box.button(QDialogButtonBox::No)->text(), QStringLiteral("&Nein"));

    QLineEdit edit(QStringLiteral("Müller"));
    EXPECT_EQ(contextMenuTexts(edit), (QStringList{"&Rückgängig", "Wieder&herstellen", "&Ausschneiden",
                                                   "&Kopieren", "Einf&ügen", "Löschen", "Alles auswählen"}));
}

TEST(QtTranslations, LanguageFollowsTheLocaleWithGermanAsFallback) {
    struct Case {
        QLocale locale;
        const char* file;
    };
    const Case cases[] = {
        {QLocale(QLocale::German, QLocale::Austria), "qtbase_de.qm"},
        {QLocale(QLocale::French, QLocale::France), "qtbase_fr.qm"},
        {QLocale::c(), "qtbase_de.qm"},                                  // a bare machine
        {QLocale(QLocale::Icelandic, QLocale::Iceland), "qtbase_de.qm"}, // Qt has no Icelandic
    };
    for (const Case& c : cases) {
        const auto translator = install(c.locale);
        ASSERT_NE(translator, nullptr) << c.locale.name().toStdString();
        EXPECT_EQ(QFileInfo(translator->filePath()).fileName(), c.file) << c.locale.name().toStdString();
    }
    const auto french = install(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("Ouvrir"));
}

TEST(QtTranslations, AFolderWithoutTranslationsLeavesQtEnglish) {
    const std::unique_ptr<QTranslator> translator(
        installQtTranslations(QLocale(QLocale::German), QStringLiteral("/nonexistent/translations")));
    EXPECT_EQ(translator, nullptr);
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("Open"));
}
