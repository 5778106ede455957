#pragma once

#include "host/editor/ClassEditor.h"

#include <QAbstractTableModel>

namespace host {

class EditHistory;

// The "Noten" tab: one row per pupil in the order of the pupil table, the columns Name, Vorname,
// "Versetzt" (a check box) and one per subject of the report table. A mark is typed as 1 to 6
// with an optional decimal; an empty text clears it. The first mark of a pupil without a report
// row creates the row.
class MarkTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kNameColumn = 0;
    static constexpr int kFirstNameColumn = 1;
    static constexpr int kPromotedColumn = 2;
    static constexpr int kFirstSubjectColumn = 3;
    static constexpr int SortRole = Qt::UserRole + 1;

    MarkTableModel(ClassEditor& editor, EditHistory& history, QObject* parent = nullptr);

    // Reads the subjects and the marks of `pupils` again.
    void reload(const QList<PupilRecord>& pupils);
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    const QStringList& subjects() const { return m_subjects; }
    // The mark of a cell as a number; invalid for a missing mark or a column without marks.
    QVariant markAt(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

Q_SIGNALS:
    void refused(const QString& message);

private:
    bool store(int row, const QString& column, int modelColumn, const QVariant& value);

    ClassEditor& m_editor;
    EditHistory& m_history;
    QStringList m_subjects;
    QList<qint64> m_pupilIds;
    QStringList m_names, m_firstNames;
    QList<MarkRecord> m_marks;
    bool m_readOnly = false;
};

} // namespace host
