#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include "report-cards/core/ReportSets.h"

class QLabel;
class QPushButton;
class QUrl;

namespace tavikzeugnis {

// Says where the merged reports are and offers to open the document, its PDF or its folder with
// the desktop's programs (QDesktopServices, so a URL handler set there takes the calls), and to
// print the PDF on a printer chosen in the print dialog. When an earlier run left reports under
// the same name, it names them and offers to move them to the wastebasket. When nothing can open
// a file, it says so and the path stays on view.
class MergedDocumentDialog : public QDialog {
    Q_OBJECT

public:
    // `pdf`: the PDF saved beside the document, when one was made; `pdfError`: why none was made;
    // `notes`: what the merge could not show as the template asks (MergeResult::notes).
    MergedDocumentDialog(const QString& document, QWidget* parent = nullptr, const QString& pdf = {},
                         const QString& pdfError = {}, const QStringList& notes = {});

    // Keeps the place and size under "…\Forms\Zeugnisdokument".
    void done(int result) override;

    // Sends the PDF to `printer` with `copies` (what the print dialog chose) and says so.
    void printTo(const QString& printer, int copies);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openDocument();
    void openPdf();
    void openFolder();
    void print();
    void moveEarlierToTrash();
    void showHint(const QString& text, bool problem = true);

    QString m_document;
    QString m_pdf;
    QList<ReportSet> m_earlier;
    QLabel* m_hint;
    QLabel* m_earlierLine = nullptr;
    QPushButton* m_trash = nullptr;
};

} // namespace tavikzeugnis
