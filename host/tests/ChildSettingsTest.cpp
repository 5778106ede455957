// The settings of the programs a test starts: each run has a place of its own.
#include "addon-base/TemplateSlots.h"
#include "platform/registry/Registry.h"
#include "testsupport/TestSupport.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Where a program started with `env` keeps its report templates: the registry below its root on
// Windows, the INI file in its config folder elsewhere.
std::unique_ptr<QSettings> templateSettingsOf(const QProcessEnvironment& env) {
#ifdef Q_OS_WIN
    auto settings = std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\") +
                                                    env.value(platform::kRegistryRootVariable) +
                                                    QStringLiteral("\\ZADozu\\Tavikorellan"),
                                                QSettings::NativeFormat);
#else
    auto settings = std::make_unique<QSettings>(env.value("XDG_CONFIG_HOME") + "/ZADozu/Tavikorellan.conf",
                                                QSettings::IniFormat);
#endif
    settings->beginGroup(tavik::templateslots::kSection);
    return settings;
}

#ifdef Q_OS_WIN
// Every value below the user's own key, to see that a test leaves it as it was.
QMap<QString, QVariant> usersOwnSettings() {
    QSettings own(QStringLiteral("HKEY_CURRENT_USER\\Software\\ZADozu\\Tavikorellan"),
                  QSettings::NativeFormat);
    QMap<QString, QVariant> values;
    for (const QString& key : own.allKeys())
        values.insert(key, own.value(key));
    return values;
}
#endif

} // namespace

// Two test processes that start tavik at the same time give each run a settings location of its
// own (a config folder; on Windows a registry root): a template one teacher chose is never seen
// by the other run, the test process's own settings stay apart, and the user's key stays as it was.
TEST(ChildSettings, ProgramsStartedByTestsKeepTheirSettingsApart) {
    testsupport::TempDir dir;
    // (a copy of a shipped template, so the demo's report run may use it whatever it chooses)
    const QString ownTemplate = dir.file("Vorlage von Jürgen.docx");
    ASSERT_TRUE(QFile::copy(tavik::templateslots::shippedTemplate(1), ownTemplate));
    QProcessEnvironment runs[2];
    for (int i = 0; i < 2; ++i) {
        const QString name = QStringLiteral("Lauf%1").arg(i + 1);
        runs[i] = QProcessEnvironment::systemEnvironment();
        runs[i].insert("HOME", dir.file(name));
        runs[i].insert("XDG_DATA_HOME", dir.file(name + "/data"));
        runs[i].insert("XDG_CONFIG_HOME", dir.file(name + "/config"));
        runs[i].insert("XDG_DOCUMENTS_DIR", dir.file(name + "/Dokumente"));
#ifdef Q_OS_WIN
        // Below the root the test process hands to the programs it starts.
        ASSERT_TRUE(runs[i].contains(platform::kRegistryRootVariable));
        runs[i].insert(platform::kRegistryRootVariable,
                       runs[i].value(platform::kRegistryRootVariable) + u'\\' + name);
#endif
    }
#ifdef Q_OS_WIN
    const QMap<QString, QVariant> usersBefore = usersOwnSettings();
#endif
    // The first run's teacher chose a template of her own for slot 1; the demo keeps a chosen one.
    templateSettingsOf(runs[0])->setValue(tavik::templateslots::valueName(1), ownTemplate);

    for (int i = 0; i < 2; ++i) {
        QProcess p;
        p.setProcessEnvironment(runs[i]);
        p.start(QString::fromUtf8(TAVIK_BIN_DIR) + "/tavik",
                {"demo", "--db", dir.file(QStringLiteral("k%1.sqlite").arg(i)), "--out",
                 dir.file(QStringLiteral("out%1").arg(i))});
        ASSERT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << testsupport::programText(p.readAllStandardError()).toStdString();
    }
    EXPECT_EQ(templateSettingsOf(runs[0])->value(tavik::templateslots::valueName(1)).toString(), ownTemplate);
    const QString shipped = templateSettingsOf(runs[1])->value(tavik::templateslots::valueName(1)).toString();
    EXPECT_FALSE(shipped.isEmpty());
    EXPECT_NE(shipped, ownTemplate);
    // Both runs filled the other slots in their own place only.
    EXPECT_FALSE(templateSettingsOf(runs[0])->value(tavik::templateslots::valueName(2)).toString().isEmpty());
    EXPECT_EQ(platform::RegIniFile(tavik::kSettingsKey)
                  .readString(tavik::templateslots::kSection, tavik::templateslots::valueName(1)),
              QString());
#ifdef Q_OS_WIN
    EXPECT_EQ(usersOwnSettings(), usersBefore);
#endif
}
