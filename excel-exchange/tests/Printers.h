#pragma once

#include <QString>
#include <QVariant>
#include <ostream>

// Readable failure output for Qt's strings and variants.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QVariant& v, std::ostream* os) {
    *os << v.typeName() << '(' << v.toString().toStdString() << ')';
}
