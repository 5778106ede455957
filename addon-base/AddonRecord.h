#pragma once

#include <QString>
#include <QStringList>

namespace platform::data {
class Connection;
class Table;
} // namespace platform::data

namespace tavik {

class Icallback;

// The nine fields every add-on's dialog record begins with. Strings are copies; the objects
// belong to the host.
struct TAddonRecord {
    QString kennung;
    QString klassenstufe;
    QString Ort;
    QString Schule;
    QString Klassenlehrer;
    QString Schulleitung;
    QStringList* zfaecherliste = nullptr;           // the host's subject list
    platform::data::Connection* database = nullptr; // the host's connection
    platform::data::Table* taviktable = nullptr;    // the host's pupil table
};

// Fills the nine fields in the order of the contract: Info for TI_Kennung to TI_Schulleitung,
// stringlisten, database, then table, checked to be a table (platform::InvalidCastError if not).
void fillLeadingFields(TAddonRecord& record, Icallback& callback);

} // namespace tavik
