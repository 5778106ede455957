#include "host/app/ServerConnectDialog.h"

#include "platform/data/PostgresUri.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace host {

namespace {

QHash<QString, QString>& pendingPasswords() {
    static QHash<QString, QString> passwords;
    return passwords;
}

} // namespace

ServerConnectDialog::ServerConnectDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Mit Schulserver verbinden"));
    auto* form = new QFormLayout;
    m_host = new QLineEdit(this);
    m_host->setObjectName(QStringLiteral("Server"));
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("Port"));
    m_port->setRange(1, 65535);
    m_port->setValue(5432);
    m_database = new QLineEdit(QStringLiteral("schule"), this);
    m_database->setObjectName(QStringLiteral("Datenbank"));
    m_user = new QLineEdit(qEnvironmentVariable("USER"), this);
    m_user->setObjectName(QStringLiteral("Benutzer"));
    m_schema = new QLineEdit(this);
    m_schema->setObjectName(QStringLiteral("Klasse"));
    m_certificate = new QLineEdit(this);
    m_certificate->setObjectName(QStringLiteral("Zertifikat"));
    m_certificate->setPlaceholderText(QStringLiteral("Zertifikatsdatei der Schule (root.crt)"));
    auto* browse = new QPushButton(QStringLiteral("&Wählen…"), this);
    browse->setObjectName(QStringLiteral("ZertifikatWaehlen"));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("Zertifikat der Schule wählen"), m_certificate->text(),
            QStringLiteral("Zertifikate (*.crt *.pem *.cer);;Alle Dateien (*)"));
        if (!file.isEmpty())
            m_certificate->setText(QDir::toNativeSeparators(file));
    });
    auto* certificateRow = new QHBoxLayout;
    certificateRow->addWidget(m_certificate);
    certificateRow->addWidget(browse);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("Passwort"));
    m_password->setEchoMode(QLineEdit::Password);
    m_create = new QCheckBox(QStringLiteral("Neue Klasse auf dem Server &anlegen"), this);
    m_create->setObjectName(QStringLiteral("NeueKlasse"));
    form->addRow(QStringLiteral("&Server:"), m_host);
    form->addRow(QStringLiteral("P&ort:"), m_port);
    form->addRow(QStringLiteral("&Datenbank:"), m_database);
    form->addRow(QStringLiteral("&Benutzer:"), m_user);
    form->addRow(QStringLiteral("&Klasse:"), m_schema);
    // The field beside its button is in a row of its own: the label names it for the letter and
    // for a screen reader.
    auto* certificateLabel = new QLabel(QStringLiteral("&Zertifikat:"), this);
    certificateLabel->setBuddy(m_certificate);
    form->addRow(certificateLabel, certificateRow);
    form->addRow(QStringLiteral("&Passwort:"), m_password);
    form->addRow(QString(), m_create);
    auto* hint = new QLabel(
        QStringLiteral("Das Passwort wird nicht gespeichert und nie in die Adresse geschrieben. "
                       "Bleibt es leer, gilt das aus der Datei ~/.pgpass (oder der Datei, die "
                       "PGPASSFILE nennt). Ein Server außerhalb dieses Rechners wird verschlüsselt "
                       "erreicht; mit dem Zertifikat der Schule muss er außerdem nachweisen, dass er "
                       "der richtige Server ist."),
        this);
    hint->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Verbinden"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(buttons);
}

QString ServerConnectDialog::uri() const {
    platform::data::PostgresUri address;
    address.host = m_host->text().trimmed();
    // An IPv6 address may be typed as in an address, in brackets.
    if (address.host.startsWith('[') && address.host.endsWith(']'))
        address.host = address.host.mid(1, address.host.size() - 2);
    address.port = m_port->value();
    address.database = m_database->text().trimmed();
    address.user = m_user->text().trimmed();
    address.schema = m_schema->text().trimmed();
    const QString certificate = m_certificate->text().trimmed();
    if (!certificate.isEmpty())
        address.options.append({QStringLiteral("sslrootcert"),
                                QDir::fromNativeSeparators(QFileInfo(certificate).absoluteFilePath())});
    return address.text();
}

QString ServerConnectDialog::password() const {
    return m_password->text();
}

bool ServerConnectDialog::createNew() const {
    return m_create->isChecked();
}

void ServerConnectDialog::accept() {
    for (QLineEdit* field : {m_host, m_database, m_user, m_schema}) {
        if (field->text().trimmed().isEmpty()) {
            QMessageBox::warning(this, windowTitle(),
                                 QStringLiteral("Bitte Server, Datenbank, Benutzer und Klasse angeben."));
            field->setFocus();
            return;
        }
    }
    const QString certificate = m_certificate->text().trimmed();
    if (!certificate.isEmpty() && !QFileInfo(certificate).isFile()) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("Die Zertifikatsdatei „%1“ gibt es nicht.").arg(certificate));
        m_certificate->setFocus();
        return;
    }
    QDialog::accept();
}

void handOverServerPassword(const QString& uri, const QString& password) {
    if (!password.isEmpty())
        pendingPasswords().insert(uri, password);
}

QString takeServerPassword(const QString& uri) {
    return pendingPasswords().take(uri);
}

bool askServerPassword(QWidget* parent, const QString& uri, const QString& reason, QString& password) {
    bool ok = false;
    password = QInputDialog::getText(parent, QStringLiteral("Passwort für den Schulserver"),
                                     reason + QStringLiteral("\n\nPasswort für %1:").arg(uri),
                                     QLineEdit::Password, QString(), &ok);
    return ok;
}

bool needsServerPassword(const QString& message) {
    return message.contains(QStringLiteral("verlangt ein Passwort")) ||
           message.contains(QStringLiteral("Passwort stimmen nicht"));
}

} // namespace host
