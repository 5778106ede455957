#pragma once

#include "host/editor/ClassEditor.h"

#include <QAbstractTableModel>

namespace host {

class EditHistory;

// The pupils of "Namen" for the "Schüler" tab: every field but "Nummer", edited in place.
// A typed text is checked by the field's type; a refused one is reported through refused() and
// changes nothing. Every stored change goes on the edit history.
class PupilTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The role that gives a cell's held value (a QDate, a double, ...) for sorting.
    static constexpr int SortRole = Qt::UserRole + 1;

    PupilTableModel(ClassEditor& editor, EditHistory& history, QObject* parent = nullptr);

    void reload();
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    const QList<PupilRecord>& pupils() const { return m_pupils; }
    int rowOf(qint64 rowId) const;
    // "Vorname Name" of a row, for questions and messages.
    QString displayName(int row) const;

    // A new pupil at the end (empty fields); returns its row.
    int addPupil();
    // Deletes the pupil of `row` with its report row.
    void deletePupil(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

Q_SIGNALS:
    void refused(const QString& message);
    // A pupil's name or first name changed, a pupil came or went: the marks follow.
    void namesChanged();

private:
    bool isBoolean(int column) const;
    bool store(int row, int column, const QVariant& value);

    ClassEditor& m_editor;
    EditHistory& m_history;
    QList<PupilRecord> m_pupils;
    bool m_readOnly = false;
};

} // namespace host
