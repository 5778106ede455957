#pragma once

#include "platform/widgets/WidgetsExport.h"

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace platform {

// A file-name field with a browse button: typing with completion, or choosing through a file
// dialog that opens in `initialDir` with a filter and a default extension. A path longer than
// the field is shown with "…" in the middle and whole in the field's tooltip.
class TAVIK_WIDGETS_EXPORT FileNameEdit : public QWidget {
    Q_OBJECT

public:
    enum class DialogKind { Open, Save };

    explicit FileNameEdit(QWidget* parent = nullptr);

    QString fileName() const;
    void setFileName(const QString& name);

    // Filters in the "Beschreibung (*.x)|*.x" form of the original dialogs, or Qt's form.
    void setFilter(const QString& filter);
    QString qtFilter() const { return m_filter; }
    void setDefaultExt(const QString& ext) { m_defaultExt = ext; }
    QString defaultExt() const { return m_defaultExt; }
    void setInitialDir(const QString& dir) { m_initialDir = dir; }
    QString initialDir() const { return m_initialDir; }
    void setDialogKind(DialogKind kind) { m_kind = kind; }
    DialogKind dialogKind() const { return m_kind; }
    void setDialogTitle(const QString& title) { m_title = title; }

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* browseButton() const { return m_button; }

    // Appends the default extension when the name has none.
    static QString withDefaultExt(const QString& name, const QString& ext);
    // "Textdateien (*.csv)|*.csv|Alle (*.*)|*.*" -> "Textdateien (*.csv);;Alle (*.*)"
    static QString toQtFilter(const QString& filter);

    // Opens the file dialog; returns true when the user chose a file.
    bool browse();

Q_SIGNALS:
    void fileNameChanged(const QString& name);
    // After the dialog returned a name (already in the field).
    void afterDialog(const QString& name);

private:
    QLineEdit* m_edit;
    QToolButton* m_button;
    QString m_filter;
    QString m_defaultExt;
    QString m_initialDir;
    QString m_title;
    DialogKind m_kind = DialogKind::Open;
};

} // namespace platform
