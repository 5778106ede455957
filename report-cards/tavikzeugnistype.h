#pragma once

#include <QString>
#include <QStringList>

namespace platform::data {
class Connection;
class Table;
class ClientDataSet;
} // namespace platform::data

namespace tavikzeugnis {

// What the host hands the report dialog: the class texts, the report subjects, the host's
// connection and pupil table, the report table and the settings key of the report templates.
// The objects stay the host's.
struct TZeugnisrec {
    QString kennung;
    QString klassenstufe;
    QString Ort;
    QString Schule;
    QString Klassenlehrer;
    QString Schulleitung;
    QStringList* zfaecherliste = nullptr;
    platform::data::Connection* database = nullptr;
    platform::data::Table* taviktable = nullptr;
    platform::data::ClientDataSet* ZTable = nullptr;
    QString Filename;
};

} // namespace tavikzeugnis
