/*
 * Builds a fixed-size modal dialog in code and keeps the proxy choice nowhere but in its controls.
 * The setters fill the controls before execute() shows them, and the getters read them back
 * afterwards. Neither host nor port is checked here; both are passed on as plain text.
 */
#include "updater/autoproxy.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

// The edits start enabled with their own names as text while the box starts unchecked, so the
// three setters belong before the first execute(). Qt deletes the controls together with their
// parent.
TFproxy::TFproxy(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Fproxy"));
    setWindowTitle(QStringLiteral("Proxyserver"));
    setFixedSize(313, 214);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 297, 153);

    Cproxy = new QCheckBox(QStringLiteral("externen Proxyserver verwenden"), this);
    Cproxy->setObjectName(QStringLiteral("Cproxy"));
    Cproxy->setGeometry(20, 18, 270, 22);

    Label1 = new QLabel(QStringLiteral("Name des Proxyservers"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(20, 48, 270, 18);
    Eserver = new QLineEdit(QStringLiteral("Eserver"), this);
    Eserver->setObjectName(QStringLiteral("Eserver"));
    Eserver->setGeometry(20, 68, 270, 24);

    Label2 = new QLabel(QStringLiteral("Proxyport"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(20, 100, 270, 18);
    Eport = new QLineEdit(QStringLiteral("Eport"), this);
    Eport->setObjectName(QStringLiteral("Eport"));
    Eport->setGeometry(20, 120, 100, 24);

    Okbtn = new QPushButton(QStringLiteral("OK"), this);
    Okbtn->setObjectName(QStringLiteral("Okbtn"));
    Okbtn->setGeometry(130, 174, 80, 28);
    Okbtn->setDefault(true);
    Cancelbtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    Cancelbtn->setObjectName(QStringLiteral("Cancelbtn"));
    Cancelbtn->setGeometry(220, 174, 85, 28);

    connect(Cproxy, &QCheckBox::clicked, this, &TFproxy::CproxyClick);
    connect(Okbtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancelbtn, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFproxy::hasproxy() const {
    return Cproxy->isChecked();
}

// setChecked() does not emit clicked, so the edits are switched by an explicit call.
void TFproxy::sethasproxy(bool value) {
    Cproxy->setChecked(value);
    CproxyClick();
}

QString TFproxy::peserver() const {
    return Eserver->text();
}
void TFproxy::setpeserver(const QString& value) {
    Eserver->setText(value);
}
QString TFproxy::peport() const {
    return Eport->text();
}
void TFproxy::setpeport(const QString& value) {
    Eport->setText(value);
}

void TFproxy::CproxyClick() {
    Eserver->setEnabled(Cproxy->isChecked());
    Eport->setEnabled(Cproxy->isChecked());
}

// Centre minus centre gives the top left corner: with 1920 x 1040 available from (0, 0), (959,
// 519) - (156, 106) = (803, 413). Cancel leaves typed text in the edits, so the getters count only
// after true.
bool TFproxy::execute() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    return exec() == QDialog::Accepted;
}
