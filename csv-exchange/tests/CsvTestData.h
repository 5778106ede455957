#pragma once

// Helpers shared by the tests of the text export and import: real class databases and the
// records of the pupil table as text.

#include "host/core/ClassDatabase.h"
#include "host/core/DemoClass.h"
#include "platform/data/Table.h"

#include <QFile>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <memory>

namespace csvtest {

// The demo class in a fresh file.
inline std::unique_ptr<host::ClassDatabase> demoClass(const QString& path) {
    host::createDemoClass(path);
    return host::ClassDatabase::open(path, false);
}

// An empty class (the standard tables, no pupils).
inline std::unique_ptr<host::ClassDatabase> emptyClass(const QString& path) {
    return host::ClassDatabase::open(path, true);
}

// Every record of the table from `from` (1-based) on, each as its field texts without "Nummer".
inline QList<QStringList> rows(platform::data::DataSet& table, int from = 1) {
    QList<QStringList> out;
    table.first();
    int n = 1;
    while (!table.eof()) {
        if (n >= from) {
            QStringList row;
            for (int i = 0; i < table.fieldCount(); ++i) {
                if (table.fields(i).name() != QLatin1String("Nummer"))
                    row << table.fields(i).asString();
            }
            out << row;
        }
        ++n;
        table.next();
    }
    return out;
}

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write test file");
    f.write(bytes);
}

inline void useGermanLocale() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

} // namespace csvtest
