#pragma once

#include <QString>
#include <QStringList>

namespace platform::data {
class Connection;
class Table;
} // namespace platform::data

namespace tavikexcelimex {

// The dialog record of this add-on: the nine fields every add-on record begins with. The
// strings are copies; the list, the connection and the table are the host's live objects, which
// the dialogs use and never free.
struct Texcelrec {
    QString kennung;
    QString klassenstufe;
    QString Ort;
    QString Schule;
    QString Klassenlehrer;
    QString Schulleitung;
    QStringList* zfaecherliste = nullptr;
    platform::data::Connection* database = nullptr;
    platform::data::Table* taviktable = nullptr;
};

} // namespace tavikexcelimex
