#include "host/app/ServerConnectDialog.h"
#include "host/editor/RecentClasses.h"
#include "platform/data/PostgresUri.h"
#include "testsupport/TestSupport.h"
#include "testsupport/gui/ModalExpectations.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <gtest/gtest.h>

TEST(ServerConnectDialog, GivesTheClassAddressWithoutThePasswordAndHandsThePasswordOverOnce) {
    host::ServerConnectDialog dialog;
    dialog.findChild<QLineEdit*>("Server")->setText(" schulserver ");
    dialog.findChild<QSpinBox*>("Port")->setValue(5433);
    dialog.findChild<QLineEdit*>("Datenbank")->setText("schule");
    dialog.findChild<QLineEdit*>("Benutzer")->setText("lehrer");
    dialog.findChild<QLineEdit*>("Klasse")->setText("Klasse 3ä \"b\"");
    dialog.findChild<QLineEdit*>("Passwort")->setText("geh;eim'");
    dialog.findChild<QCheckBox*>("NeueKlasse")->setChecked(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.createNew());
    const QString uri = dialog.uri();
    EXPECT_EQ(uri, "postgresql://lehrer@schulserver:5433/schule?schema=Klasse%203%C3%A4%20%22b%22");
    EXPECT_EQ(dialog.password(), "geh;eim'");

    host::handOverServerPassword(uri, dialog.password());
    EXPECT_EQ(host::takeServerPassword(uri), "geh;eim'");
    EXPECT_EQ(host::takeServerPassword(uri), ""); // handed over once, then gone

    // The list of recent classes keeps a server class by its address, never with a password.
    testsupport::clearSettings();
    host::recentclasses::remember("postgresql://lehrer:geheim@schulserver/schule?schema=k");
    EXPECT_EQ(host::recentclasses::list(), QStringList{"postgresql://lehrer@schulserver/schule?schema=k"});
    EXPECT_EQ(host::recentclasses::lastOpened(), "postgresql://lehrer@schulserver/schule?schema=k");
    testsupport::clearSettings();
}

TEST(ServerConnectDialog, TheSchoolsCertificateMakesTheServerProveItsNameAndAnIPv6AddressKeepsItsBrackets) {
    testsupport::TempDir dir;
    const QString certificate = dir.file("root.crt");
    QFile file(certificate);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    host::ServerConnectDialog dialog;
    dialog.findChild<QLineEdit*>("Server")->setText("[2001:db8::5]");
    dialog.findChild<QLineEdit*>("Datenbank")->setText("schule");
    dialog.findChild<QLineEdit*>("Benutzer")->setText("lehrer");
    dialog.findChild<QLineEdit*>("Klasse")->setText("k");
    dialog.findChild<QLineEdit*>("Passwort")->setText("Geheim789");
    dialog.findChild<QLineEdit*>("Zertifikat")->setText(dir.file("fehlt.crt"));
    testsupport::ModalExpectations modal;
    QString warning;
    modal.expect("Mit Schulserver verbinden", [&](QWidget* box) {
        warning = static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->accept();
    });
    dialog.accept(); // the missing file is named in a message box
    modal.verify();
    EXPECT_TRUE(warning.contains("fehlt.crt")) << warning.toStdString();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    dialog.findChild<QLineEdit*>("Zertifikat")->setText(certificate);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const QString uri = dialog.uri();
    EXPECT_FALSE(uri.contains("Geheim789"));
    const platform::data::PostgresUri address = platform::data::PostgresUri::parse(uri);
    EXPECT_EQ(address.host, "2001:db8::5");
    EXPECT_TRUE(uri.startsWith("postgresql://lehrer@[2001:db8::5]:5432/schule?")) << uri.toStdString();
    EXPECT_EQ(address.option("sslrootcert"), certificate);
    EXPECT_TRUE(address.driverOptions().contains("sslmode='verify-full'"))
        << address.driverOptions().toStdString();
}
