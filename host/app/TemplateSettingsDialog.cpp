#include "host/app/TemplateSettingsDialog.h"

#include "addon-base/TemplateSlots.h"
#include "platform/widgets/FileNameEdit.h"
#include "platform/widgets/FormSize.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QStandardPaths>

namespace host {

TemplateSettingsDialog::TemplateSettingsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Zeugnisvorlagen"));
    setWindowTitle(QStringLiteral("Zeugnisvorlagen"));
    auto* form = new QFormLayout(this);
    for (int i = 1; i <= tavik::templateslots::kCount; ++i) {
        auto* edit = new platform::FileNameEdit(this);
        edit->setObjectName(QStringLiteral("Zeugnisvorlage") + QString::number(i));
        edit->setFilter(
            QStringLiteral("Zeugnisvorlagen (*.docx *.dotx *.odt *.ott)|*.docx;*.dotx;*.odt;*.ott"));
        edit->setDefaultExt(QStringLiteral("docx"));
        edit->setInitialDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        edit->setFileName(tavik::templateslots::stored(i));
        m_slots[i - 1] = edit;
        form->addRow(tavik::templateslots::caption(i), edit);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        save();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(560, 260);
    platform::FormSize(objectName()).restore(this);
}

void TemplateSettingsDialog::done(int result) {
    platform::FormSize(objectName()).save(this);
    QDialog::done(result);
}

void TemplateSettingsDialog::save() {
    for (int i = 1; i <= tavik::templateslots::kCount; ++i)
        tavik::templateslots::store(i, m_slots[i - 1]->fileName().trimmed());
}

} // namespace host
