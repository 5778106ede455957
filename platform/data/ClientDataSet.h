#pragma once

#include "platform/data/DataSet.h"

#include <QList>
#include <QVector>

namespace platform::data {

// A dataset held in memory. Define the fields while it is closed (addFieldDef or
// setFieldDefinitions), then createDataSet() or open(); or loadFrom() another dataset.
// Required fields must have a value when a record is posted; auto-increment fields that are
// null get the next number.
class ClientDataSet : public DataSet {
public:
    ClientDataSet() = default;
    ~ClientDataSet() override;

    void addFieldDef(const QString& name, FieldType type, int size = 0, bool required = false);
    void setFieldDefinitions(const QList<FieldDef>& defs);
    void createDataSet() { open(); }
    void emptyDataSet(); // removes every record

    // Appends one record with the values in field order (missing values stay null) and posts it.
    void appendRecord(const QVariantList& values);

    // Replaces fields and records by a copy of source's (source's current record is kept).
    void loadFrom(DataSet& source);

protected:
    void doOpen() override;
    void doClose() override;
    int rowCount() const override { return int(m_rows.size()); }
    void readRow(int index, QVector<QVariant>& values) override;
    int insertRow(int position, QVector<QVariant>& values, const QVector<bool>& assigned) override;
    int updateRow(int index, QVector<QVariant>& values, const QVector<bool>& assigned) override;
    void deleteRow(int index) override;

private:
    void checkRequired(const QVector<QVariant>& values) const;

    QList<FieldDef> m_definitions;
    QList<QVector<QVariant>> m_rows;
};

} // namespace platform::data
