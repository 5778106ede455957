#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QUrl;

namespace tavikzeugnis {

// Says where the merged reports are and offers to open the document or its folder with the
// desktop's programs (QDesktopServices, so a URL handler set there takes the calls). When nothing
// can open them, it says so and the path stays on view.
class MergedDocumentDialog : public QDialog {
    Q_OBJECT

public:
    // `pdf`: the PDF saved beside the document, when one was made; `pdfError`: why none was made.
    MergedDocumentDialog(const QString& document, QWidget* parent = nullptr, const QString& pdf = {},
                         const QString& pdfError = {});

    // Keeps the place and size under "…\Forms\Zeugnisdokument".
    void done(int result) override;

private:
    void openDocument();
    void openFolder();
    void showHint(const QString& text);

    QString m_document;
    QLabel* m_hint;
};

} // namespace tavikzeugnis
