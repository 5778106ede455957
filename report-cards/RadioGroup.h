#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

namespace tavikzeugnis {

// A captioned group of radio buttons with one selected item, reached by its index.
class RadioGroup : public QGroupBox {
    Q_OBJECT

public:
    RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

    int itemIndex() const;
    void setItemIndex(int index);
    int count() const;

private:
    QButtonGroup* m_group;
};

} // namespace tavikzeugnis
