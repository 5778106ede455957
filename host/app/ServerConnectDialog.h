#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace host {

// "Mit Schulserver verbinden…": the address of a class on the school's PostgreSQL server (server,
// port, database, user, class), the school's certificate file and the password. The password is
// handed to the one connection that follows, never stored and never written into the address;
// left empty, the password comes from ~/.pgpass (PGPASSFILE). With the certificate the server
// must prove its name (sslrootcert in the address, sslmode=verify-full).
class ServerConnectDialog : public QDialog {
    Q_OBJECT
public:
    explicit ServerConnectDialog(QWidget* parent = nullptr);

    // The class's URI (without the password), after the dialog was accepted.
    QString uri() const;
    QString password() const;
    bool createNew() const; // "Neue Klasse auf dem Server anlegen"

    void accept() override;

private:
    QLineEdit* m_host;
    QSpinBox* m_port;
    QLineEdit* m_database;
    QLineEdit* m_user;
    QLineEdit* m_schema;
    QLineEdit* m_certificate;
    QLineEdit* m_password;
    QCheckBox* m_create;
};

// The password for the next connection to `uri`, kept in memory until that connection takes it.
void handOverServerPassword(const QString& uri, const QString& password);
QString takeServerPassword(const QString& uri);

// Asks for the password of a class on the server after the server refused without one;
// false when the user cancelled.
bool askServerPassword(QWidget* parent, const QString& uri, const QString& reason, QString& password);

// True when the error says that the server wants a (different) password.
bool needsServerPassword(const QString& message);

} // namespace host
