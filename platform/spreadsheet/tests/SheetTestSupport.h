#pragma once

#include "platform/core/Error.h"
#include "platform/spreadsheet/Workbook.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>

// Helpers shared by the reader and writer tests of the spreadsheet engine.
namespace sheettest {

inline QString fixture(const QString& name) {
    return QStringLiteral(TAVIK_SOURCE_DIR "/platform/spreadsheet/tests/data/") + name;
}

// The German message with which opening the workbook fails, or "no error".
inline std::string messageOf(const QString& path, const platform::sheet::ReadLimits& limits = {}) {
    try {
        platform::sheet::Workbook::open(path, limits);
    } catch (const platform::Error& e) {
        return e.message().toStdString();
    }
    return "no error";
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

// The cells of the sheet that LibreOffice's fixtures were made from (source-simple.xlsx), as
// each copy keeps them: its .xlsx has real booleans, its .ods turns them into the numbers of
// =TRUE()/=FALSE(), its .xls keeps them as booleans too.
enum class Booleans { Real, AsNumbers };
inline Cells simpleSheet(Booleans booleans, bool withFarColumn) {
    Cells cells = {
        {{1, 1}, QStringLiteral("Name")},
        {{1, 2}, QStringLiteral("Vorname")},
        {{1, 3}, QStringLiteral("Geburtstag")},
        {{1, 4}, QStringLiteral("Note")},
        {{1, 5}, QStringLiteral("Aktiv")},
        {{2, 1}, QStringLiteral("Müller")},
        {{2, 2}, QStringLiteral("Jürgen")},
        {{2, 3}, QDate(2024, 3, 15)},
        {{2, 4}, 12.5},
        {{3, 1}, QStringLiteral("Öztürk")},
        {{3, 2}, QStringLiteral("Ayşe")},
        {{3, 3}, QDate(2015, 12, 31)},
        {{3, 4}, 3.0},
        {{6, 2}, QStringLiteral("Zusammengefasst")},
    };
    if (booleans == Booleans::Real) {
        cells[{2, 5}] = true;
        cells[{3, 5}] = false;
    } else {
        cells[{2, 5}] = 1.0;
        cells[{3, 5}] = 0.0;
    }
    if (withFarColumn)
        cells[{9, 704}] = QStringLiteral("weit rechts");
    return cells;
}

} // namespace sheettest
