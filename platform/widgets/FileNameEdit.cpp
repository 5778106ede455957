#include "platform/widgets/FileNameEdit.h"

#include "platform/widgets/Accessibility.h"
#include "platform/widgets/ElidingLineEdit.h"

#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace platform {

FileNameEdit::FileNameEdit(QWidget* parent)
    : QWidget(parent), m_edit(new ElidingLineEdit(this)), m_button(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_edit);
    layout->addWidget(m_button);
    m_edit->setObjectName(QStringLiteral("edit"));
    m_button->setObjectName(QStringLiteral("browse"));
    m_button->setText(QStringLiteral("…"));
    m_button->setToolTip(QStringLiteral("Datei auswählen"));
    // The caption is a symbol: a screen reader says what the button does.
    m_button->setAccessibleName(QStringLiteral("Datei wählen"));
    auto* model = new QFileSystemModel(this);
    model->setRootPath(QString());
    auto* completer = new QCompleter(model, this);
    completer->setCompletionMode(QCompleter::InlineCompletion);
    m_edit->setCompleter(completer);
    setFocusProxy(m_edit);
    // A label names this field as its buddy: its letter reaches the edit only when the field
    // itself takes focus (Tab still stops on the edit alone).
    setFocusPolicy(Qt::StrongFocus);
    useLabelledInterface(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, &FileNameEdit::fileNameChanged);
    connect(m_button, &QToolButton::clicked, this, [this] { browse(); });
}

QString FileNameEdit::fileName() const {
    return m_edit->text();
}

void FileNameEdit::setFileName(const QString& name) {
    m_edit->setText(name);
}

void FileNameEdit::setFilter(const QString& filter) {
    m_filter = toQtFilter(filter);
}

QString FileNameEdit::toQtFilter(const QString& filter) {
    if (!filter.contains('|'))
        return filter;
    const QStringList parts = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts.at(i);
        const QString patterns = QString(parts.at(i + 1)).replace(';', ' ');
        if (!description.contains('('))
            description += QStringLiteral(" (") + patterns + ')';
        else
            description =
                description.left(description.indexOf('(')).trimmed() + QStringLiteral(" (") + patterns + ')';
        out << description;
    }
    return out.join(QStringLiteral(";;"));
}

QString FileNameEdit::withDefaultExt(const QString& name, const QString& ext) {
    if (name.isEmpty() || ext.isEmpty() || !QFileInfo(name).suffix().isEmpty())
        return name;
    return name + '.' + ext.toLower();
}

bool FileNameEdit::browse() {
    QFileDialog dialog(this, m_title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setObjectName(QStringLiteral("FileDialog"));
    dialog.setNameFilter(m_filter);
    dialog.setDefaultSuffix(m_defaultExt.toLower());
    const QFileInfo current(fileName());
    dialog.setDirectory(!fileName().isEmpty() && current.dir().exists() ? current.absolutePath()
                                                                        : m_initialDir);
    if (!fileName().isEmpty())
        dialog.selectFile(current.fileName());
    if (m_kind == DialogKind::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString chosen = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    setFileName(chosen);
    Q_EMIT afterDialog(chosen);
    return true;
}

} // namespace platform
