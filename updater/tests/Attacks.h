#pragma once

#include "updater/tests/UpdateServerFixture.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// The attacks of a hostile update server or network on one run, each as a setup of the
// fixture's server folder and installation and the stop it must end in. The command line
// tests and the window tests run every one of them.
struct AttackSetup {
    UpdateServerFixture& f;
    QStringList config;                                   // extra configuration lines
    QString installed = QStringLiteral("1.0.0.0");        // the installed version
    std::unique_ptr<testsupport::HttpTestServer> another; // a second server, where one is needed
};

struct Attack {
    const char* name;
    testsupport::HttpTestServer::Tls tls;
    std::function<void(AttackSetup&)> setup;
    int stop;            // the stop reason
    const char* message; // part of the German reason below it
};

// The run that succeeds before any attack: installed 1.0.0.0, update information
// "[1.0.0.0] 1.1.0.0=setup.sh" signed now, a recording setup.sh of 1.1.0.0 signed (setup.exe on
// Windows).
void publishGoodServer(UpdateServerFixture& f);

const std::vector<Attack>& attacks();
