#include "host/app/PupilTableModel.h"

#include "addon-base/FieldHeadings.h"
#include "host/editor/EditHistory.h"
#include "platform/core/Error.h"
#include "platform/data/FieldConversion.h"

namespace host {

using platform::data::FieldType;

PupilTableModel::PupilTableModel(ClassEditor& editor, EditHistory& history, QObject* parent)
    : QAbstractTableModel(parent), m_editor(editor), m_history(history) {
    reload();
}

void PupilTableModel::reload() {
    beginResetModel();
    m_pupils = m_editor.loadPupils();
    endResetModel();
}

int PupilTableModel::rowOf(qint64 rowId) const {
    for (int i = 0; i < m_pupils.size(); ++i)
        if (m_pupils[i].rowId == rowId)
            return i;
    return -1;
}

QString PupilTableModel::displayName(int row) const {
    const PupilRecord& p = m_pupils.at(row);
    const QString name = p.values.value(m_editor.columnIndex(QStringLiteral("Name"))).toString();
    const QString first = p.values.value(m_editor.columnIndex(QStringLiteral("Vorname"))).toString();
    const QString both = (first + u' ' + name).trimmed();
    return both.isEmpty() ? QStringLiteral("(ohne Namen)") : both;
}

int PupilTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_pupils.size());
}

int PupilTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_editor.pupilColumns().size());
}

bool PupilTableModel::isBoolean(int column) const {
    return m_editor.pupilColumns().at(column).type == FieldType::Boolean;
}

QVariant PupilTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const QVariant& value = m_pupils.at(index.row()).values.at(index.column());
    const FieldType type = m_editor.pupilColumns().at(index.column()).type;
    if (isBoolean(index.column())) {
        if (role == Qt::CheckStateRole)
            return value.toBool() ? Qt::Checked : Qt::Unchecked;
        // The cell shows no text: a screen reader says whether it is ticked, also when it is not.
        if (role == Qt::AccessibleTextRole)
            return value.toBool() ? QStringLiteral("angekreuzt") : QStringLiteral("nicht angekreuzt");
        if (role == SortRole)
            return value.toBool();
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        return platform::data::valueToText(type, value);
    case SortRole:
        return value;
    default:
        return {};
    }
}

QVariant PupilTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    // The stored names keep their ASCII spellings ("Strasse"); the teacher reads "Straße".
    return tavik::headings::shownName(m_editor.pupilColumns().value(section).name);
}

Qt::ItemFlags PupilTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!index.isValid())
        return f;
    // A check cell stays a check box to a screen reader in a read-only class (setData refuses
    // the change there).
    if (isBoolean(index.column()))
        return f | Qt::ItemIsUserCheckable;
    return m_readOnly ? f : f | Qt::ItemIsEditable;
}

bool PupilTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || m_readOnly)
        return false;
    const int column = index.column();
    QVariant held;
    if (isBoolean(column)) {
        if (role != Qt::CheckStateRole)
            return false;
        held = value.toInt() == Qt::Checked;
    } else {
        if (role != Qt::EditRole)
            return false;
        try {
            held = m_editor.parseField(column, value.toString());
        } catch (const platform::Error& e) {
            Q_EMIT refused(e.message());
            return false;
        }
    }
    return store(index.row(), column, held);
}

bool PupilTableModel::store(int row, int column, const QVariant& value) {
    PupilRecord& pupil = m_pupils[row];
    const QVariant old = pupil.values.at(column);
    if (old == value && old.isNull() == value.isNull())
        return true;
    try {
        m_editor.setPupilValue(pupil.rowId, column, value, old);
    } catch (const platform::Error& e) {
        Q_EMIT refused(e.message());
        return false;
    }
    pupil.values[column] = value;
    Q_EMIT dataChanged(index(row, column), index(row, column));
    const qint64 rowId = pupil.rowId;
    const QString field = m_editor.pupilColumns().at(column).name;
    ClassEditor& editor = m_editor;
    m_history.record(
        QStringLiteral("%1 von %2 ändern").arg(field, displayName(row)),
        [&editor, rowId, column, old, value] { editor.setPupilValue(rowId, column, old, value); },
        [&editor, rowId, column, value, old] { editor.setPupilValue(rowId, column, value, old); });
    if (field.compare(QStringLiteral("Name"), Qt::CaseInsensitive) == 0 ||
        field.compare(QStringLiteral("Vorname"), Qt::CaseInsensitive) == 0)
        Q_EMIT namesChanged();
    return true;
}

int PupilTableModel::addPupil() {
    QVector<QVariant> values(m_editor.pupilColumns().size());
    const qint64 rowId = m_editor.addPupil(values);
    beginInsertRows({}, int(m_pupils.size()), int(m_pupils.size()));
    m_pupils.append({rowId, values});
    endInsertRows();
    ClassEditor& editor = m_editor;
    m_history.record(
        QStringLiteral("Schüler hinzufügen"),
        [&editor, rowId, values] {
            PupilSnapshot added;
            added.pupil = {rowId, values};
            editor.deletePupil(rowId, &added);
        },
        [&editor, rowId, values] { editor.addPupil(values, rowId); });
    Q_EMIT namesChanged();
    return int(m_pupils.size()) - 1;
}

void PupilTableModel::deletePupil(int row) {
    const QString name = displayName(row);
    const PupilSnapshot snapshot = m_editor.deletePupil(m_pupils.at(row).rowId);
    beginRemoveRows({}, row, row);
    m_pupils.removeAt(row);
    endRemoveRows();
    ClassEditor& editor = m_editor;
    m_history.record(
        QStringLiteral("%1 löschen").arg(name), [&editor, snapshot] { editor.restorePupil(snapshot); },
        [&editor, snapshot] { editor.deletePupil(snapshot.pupil.rowId, &snapshot); });
    Q_EMIT namesChanged();
}

} // namespace host
