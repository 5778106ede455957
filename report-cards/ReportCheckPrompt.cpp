#include "report-cards/ReportCheckPrompt.h"

#include "report-cards/core/ReportCheck.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavikzeugnis {

bool askToContinueAfterCheck(QWidget* parent, const ReportCheck& check) {
    if (check.isEmpty())
        return true;
    QDialog box(parent);
    box.setObjectName(QStringLiteral("Meldung"));
    box.setWindowTitle(QStringLiteral("Vor dem Druck prüfen"));
    auto* layout = new QVBoxLayout(&box);
    auto* heading = new QLabel(check.heading(), &box);
    heading->setObjectName(QStringLiteral("Ueberschrift"));
    layout->addWidget(heading);
    // A list scrolls where a message box would grow past the screen for a large class.
    auto* list = new QListWidget(&box);
    list->setObjectName(QStringLiteral("Hinweise"));
    list->addItems(check.lines());
    list->setWordWrap(true);
    heading->setBuddy(list);
    list->setAccessibleName(check.heading());
    layout->addWidget(list, 1);
    auto* hint =
        new QLabel(QStringLiteral("„Weiter“ schreibt die Zeugnisse trotzdem, „Abbrechen“ lässt Sie die "
                                  "Daten zuerst berichtigen."),
                   &box);
    hint->setObjectName(QStringLiteral("Hinweis"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* buttons = new QDialogButtonBox(&box);
    QPushButton* weiter = buttons->addButton(QStringLiteral("&Weiter"), QDialogButtonBox::AcceptRole);
    weiter->setObjectName(QStringLiteral("Weiter"));
    QPushButton* abbrechen = buttons->addButton(QStringLiteral("&Abbrechen"), QDialogButtonBox::RejectRole);
    abbrechen->setObjectName(QStringLiteral("Abbrechen"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    weiter->setDefault(true);
    weiter->setFocus();
    box.resize(560, 360);
    return box.exec() == QDialog::Accepted;
}

} // namespace tavikzeugnis
