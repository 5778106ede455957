#pragma once

#include "platform/spreadsheet/Workbook.h"

#include <QString>
#include <QVariant>
#include <gtest/gtest.h>
#include <map>
#include <utility>

// Helpers shared by the reader and writer tests of the spreadsheet engine.
namespace sheettest {

inline QString fixture(const QString& name) {
    return QStringLiteral(TAVIK_SOURCE_DIR "/platform/spreadsheet/tests/data/") + name;
}

using Cells = std::map<std::pair<int, int>, QVariant>;

inline Cells cellsOf(const platform::sheet::Worksheet& sheet) {
    Cells cells;
    sheet.forEachCell([&](int r, int c, const QVariant& v) { cells[{r, c}] = v; });
    return cells;
}

// Compares value and type, so that a number read back as text is caught.
inline void expectSameCells(const Cells& expected, const Cells& actual, const QString& where) {
    for (const auto& [at, value] : expected) {
        const auto found = actual.find(at);
        if (found == actual.end()) {
            ADD_FAILURE() << where.toStdString() << ": missing cell " << at.first << "," << at.second;
            continue;
        }
        EXPECT_EQ(found->second.typeId(), value.typeId())
            << where.toStdString() << " cell " << at.first << "," << at.second << ": "
            << found->second.toString().toStdString();
        EXPECT_EQ(found->second, value)
            << where.toStdString() << " cell " << at.first << "," << at.second << ": "
            << found->second.toString().toStdString() << " vs " << value.toString().toStdString();
    }
    for (const auto& [at, value] : actual)
        if (!expected.count(at))
            ADD_FAILURE() << where.toStdString() << ": unexpected cell " << at.first << "," << at.second
                          << " = " << value.toString().toStdString();
}

} // namespace sheettest
