#pragma once

// The record that carries the host's data into the dialogs of the CSV add-on.

#include <QString>
#include <QStringList>

namespace platform::data {
class Connection;
class Table;
} // namespace platform::data

namespace tavikcsvimex {

struct Tcsvrec {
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

} // namespace tavikcsvimex
