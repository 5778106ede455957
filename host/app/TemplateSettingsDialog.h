#pragma once

#include <QDialog>
#include <array>

namespace platform {
class FileNameEdit;
}

namespace host {

// Edits the six report-template slots; an empty field removes its slot.
class TemplateSettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit TemplateSettingsDialog(QWidget* parent = nullptr);

    platform::FileNameEdit* slot(int index) const { return m_slots.at(index - 1); }
    void save();

    // Keeps the place and size under "…\Forms\Zeugnisvorlagen".
    void done(int result) override;

private:
    std::array<platform::FileNameEdit*, 6> m_slots{};
};

} // namespace host
