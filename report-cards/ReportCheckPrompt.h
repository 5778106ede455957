#pragma once

class QWidget;

namespace tavikzeugnis {

struct ReportCheck;

// Shows what the reports would show wrong or doubtful, one line per pupil and per date, and
// asks whether to go on: true for "Weiter", false for "Abbrechen" (also Escape). Nothing is asked
// when the check found nothing.
bool askToContinueAfterCheck(QWidget* parent, const ReportCheck& check);

} // namespace tavikzeugnis
