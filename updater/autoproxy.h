#pragma once

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The proxy dialog: whether a named proxy is used, its host and its port.
class TFproxy : public QDialog {
    Q_OBJECT

public:
    explicit TFproxy(QWidget* parent = nullptr);

    bool hasproxy() const;
    void sethasproxy(bool value);
    QString peserver() const;
    void setpeserver(const QString& value);
    QString peport() const;
    void setpeport(const QString& value);

    // Shows the dialog modally; true when it was closed with OK.
    bool execute();

public slots:
    void CproxyClick();

private:
    QFrame* Bevel1;
    QCheckBox* Cproxy;
    QLabel* Label1;
    QLineEdit* Eserver;
    QLabel* Label2;
    QLineEdit* Eport;
    QPushButton* Okbtn;
    QPushButton* Cancelbtn;
};
