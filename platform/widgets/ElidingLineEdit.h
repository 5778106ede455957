#pragma once

#include "platform/widgets/WidgetsExport.h"

#include <QLineEdit>

namespace platform {

// A one-line edit for long texts such as paths: while it does not have the focus and the text
// is wider than the field, it shows the beginning and the end of the text with "…" between them
// and offers the whole text as its tooltip. With the focus it edits the whole text as usual.
class TAVIK_WIDGETS_EXPORT ElidingLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit ElidingLineEdit(QWidget* parent = nullptr);

    // True when the text does not fit and is shown shortened.
    bool isElided() const;
    // The text as it is shown without the focus.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QRect textArea() const;
    void updateToolTip();
};

} // namespace platform
