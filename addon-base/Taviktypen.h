#pragma once

#include <cstdint>

namespace tavik {

// The vocabulary of the add-on contract; each enumeration travels as one byte.

enum class TBPLCommands : std::uint8_t { ShowBPLWindow = 0, RunBPL = 1 };

enum class TinfoCommand : std::uint8_t {
    TI_Kennung = 0,
    TI_Klassenstufe = 1,
    TI_Ort = 2,
    TI_Schule = 3,
    TI_Klassenlehrer = 4,
    TI_Schulleitung = 5,
};

enum class TDBTables : std::uint8_t {
    TDB_TavikTable = 0,
    TDB_TavikZeugnis = 1,
    TDB_Taviknotenimfach = 2,
    TDB_Tavikarbeiten = 3,
};

enum class Tstringlisten : std::uint8_t { TSTR_Zeugnis = 0 };

} // namespace tavik
