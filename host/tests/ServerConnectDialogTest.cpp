#include "host/app/ServerConnectDialog.h"
#include "host/editor/RecentClasses.h"
#include "testsupport/TestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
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
