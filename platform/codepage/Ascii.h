#pragma once

#include <QByteArray>
#include <QString>

// Texts of seven-bit characters only, which every code page holds alike: the conversions pass
// them through without asking the system.
namespace platform::codepage::ascii {

inline bool isAscii(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

inline bool isAscii(const QByteArray& bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace platform::codepage::ascii
