#include "host/app/MarkTableModel.h"

#include "host/editor/EditHistory.h"
#include "platform/core/Error.h"

namespace host {

// The table has no rows until reload is called; only the three fixed columns are counted before
// that.
MarkTableModel::MarkTableModel(ClassEditor& editor, EditHistory& history, QObject* parent)
    : QAbstractTableModel(parent), m_editor(editor), m_history(history) {}

void MarkTableModel::reload(const QList<PupilRecord>& pupils) {
    beginResetModel();
    m_subjects = m_editor.subjects();
    // data and store read this list with the same row number as the pupil lists below, so the
    // records must come back in the order of pupils.
    m_marks = m_editor.loadMarks(pupils);
    m_pupilIds.clear();
    m_names.clear();
    m_firstNames.clear();
    const int name = m_editor.columnIndex(QStringLiteral("Name"));
    const int first = m_editor.columnIndex(QStringLiteral("Vorname"));
    for (const PupilRecord& p : pupils) {
        m_pupilIds << p.rowId;
        m_names << p.values.value(name).toString();
        m_firstNames << p.values.value(first).toString();
    }
    endResetModel();
}

QVariant MarkTableModel::markAt(const QModelIndex& index) const {
    if (!index.isValid() || index.column() < kFirstSubjectColumn)
        return {};
    // Table column 5 is the third subject, index 2 in the record; an index the record lacks gives
    // an invalid value.
    return m_marks.at(index.row()).marks.value(index.column() - kFirstSubjectColumn);
}

int MarkTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_pupilIds.size());
}

int MarkTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kFirstSubjectColumn + int(m_subjects.size());
}

QVariant MarkTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const int row = index.row();
    switch (index.column()) {
    case kNameColumn:
    case kFirstNameColumn: {
        const QString& text = index.column() == kNameColumn ? m_names.at(row) : m_firstNames.at(row);
        return role == Qt::DisplayRole || role == SortRole ? QVariant(text) : QVariant();
    }
    case kPromotedColumn: {
        // A report row whose promotion was never decided shows as neither ticked nor unticked:
        // the report would say "gefährdet", and the teacher should see that it is still open.
        const MarkRecord& marks = m_marks.at(row);
        const bool undecided = marks.reportRowId != 0 && !marks.promoted.isValid();
        if (role == Qt::CheckStateRole)
            return undecided ? Qt::PartiallyChecked : marks.promoted.toBool() ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::ToolTipRole && undecided)
            return QStringLiteral("„Versetzt“ ist noch nicht entschieden.");
        // The cell shows no text: a screen reader says how it stands, also when it is unticked.
        if (role == Qt::AccessibleTextRole)
            return undecided                 ? QStringLiteral("noch nicht entschieden")
                   : marks.promoted.toBool() ? QStringLiteral("angekreuzt")
                                             : QStringLiteral("nicht angekreuzt");
        if (role == SortRole)
            return marks.promoted.toBool();
        return {};
    }
    default: {
        const QVariant mark = markAt(index);
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return markText(mark);
        if (role == SortRole)
            return mark;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        return {};
    }
    }
}

QVariant MarkTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case kNameColumn:
        return QStringLiteral("Name");
    case kFirstNameColumn:
        return QStringLiteral("Vorname");
    case kPromotedColumn:
        return QStringLiteral("Versetzt");
    default:
        return m_subjects.value(section - kFirstSubjectColumn);
    }
}

Qt::ItemFlags MarkTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!index.isValid() || index.column() < kPromotedColumn)
        return f;
    // A check cell stays a check box to a screen reader in a read-only class (setData refuses
    // the change there).
    if (index.column() == kPromotedColumn)
        return f | Qt::ItemIsUserCheckable;
    return m_readOnly ? f : f | Qt::ItemIsEditable;
}

bool MarkTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || m_readOnly)
        return false;
    if (index.column() == kPromotedColumn) {
        if (role != Qt::CheckStateRole)
            return false;
        // Only a full check counts as promoted; a partial check is stored as false.
        return store(index.row(), QStringLiteral("Versetzt"), index.column(), value.toInt() == Qt::Checked);
    }
    if (index.column() < kFirstSubjectColumn || role != Qt::EditRole)
        return false;
    // Stays invalid when parseMark returns no value, and store then writes it as a cleared mark.
    QVariant mark;
    try {
        if (const auto parsed = parseMark(value.toString()))
            mark = *parsed;
    } catch (const platform::Error& e) {
        Q_EMIT refused(e.message());
        return false;
    }
    return store(index.row(), m_subjects.at(index.column() - kFirstSubjectColumn), index.column(), mark);
}

bool MarkTableModel::store(int row, const QString& column, int modelColumn, const QVariant& value) {
    MarkRecord& marks = m_marks[row];
    const bool promoted = modelColumn == kPromotedColumn;
    QVariant& slot = promoted ? marks.promoted : marks.marks[modelColumn - kFirstSubjectColumn];
    const QVariant old = slot;
    if (old.isValid() == value.isValid() && old == value)
        return true;
    const bool creates = marks.reportRowId == 0;
    const qint64 pupil = m_pupilIds.at(row);
    qint64 reportRow = 0;
    try {
        reportRow = m_editor.setMark(pupil, column, value, old);
    } catch (const platform::Error& e) {
        Q_EMIT refused(e.message());
        return false;
    }
    if (creates) {
        // A new row comes with its defaults (promoted), or it is a row another teacher made a
        // moment ago with marks of their own: show the row as it is stored.
        marks = m_editor.marksOfRow(reportRow);
        Q_EMIT dataChanged(index(row, kPromotedColumn), index(row, columnCount() - 1));
    } else {
        marks.reportRowId = reportRow;
        slot = value;
        Q_EMIT dataChanged(index(row, modelColumn), index(row, modelColumn));
    }
    ClassEditor& editor = m_editor;
    const QString who = (m_firstNames.at(row) + u' ' + m_names.at(row)).trimmed();
    // Undo puts back the value before this change, and only while the value is still the one
    // this change stored; the report row stays (it may hold a colleague's marks by now).
    m_history.record(
        QStringLiteral("%1 von %2 ändern").arg(column, who),
        [&editor, pupil, column, old, value] { editor.setMark(pupil, column, old, value); },
        [&editor, pupil, column, value, old] { editor.setMark(pupil, column, value, old); });
    return true;
}

} // namespace host
