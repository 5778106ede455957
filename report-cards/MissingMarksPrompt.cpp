#include "report-cards/MissingMarksPrompt.h"

#include "report-cards/core/ClassMarks.h"

#include <QMessageBox>
#include <QPushButton>

namespace tavikzeugnis {

bool askToContinueWithoutMarks(QWidget* parent, const QStringList& pupils) {
    if (pupils.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Fehlende Noten"), pupilsWithoutMarksMessage(pupils),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("Meldung"));
    box.setInformativeText(QStringLiteral("Ihre Noten und „Versetzt“ bleiben im Zeugnis leer."));
    QPushButton* weiter = box.addButton(QStringLiteral("Weiter"), QMessageBox::AcceptRole);
    weiter->setObjectName(QStringLiteral("Weiter"));
    QPushButton* abbrechen = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    abbrechen->setObjectName(QStringLiteral("Abbrechen"));
    box.setDefaultButton(weiter);
    box.setEscapeButton(abbrechen);
    box.exec();
    return box.clickedButton() == weiter;
}

} // namespace tavikzeugnis
