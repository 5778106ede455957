#pragma once

#include <cstdio>
#include <string>

// The table both export programs write: 100,000 rows of 15 pupil fields, as a class list
// export gives them (numbers, postal codes with leading zeros, dates and names as text).
namespace benchdata {

constexpr int kRows = 100000;
constexpr int kFields = 15;

struct Field {
    bool number;      // what the cell becomes when the text is typed in
    double value;     // the number, when it is one
    std::string text; // the text handed over (German number form)
};

inline Field field(int row, int column) {
    static const char* names[] = {"Müller",  "Schmidt",  "Öztürk", "Weiß",
                                  "Schäfer", "Kowalski", "Nguyen", "Becker"};
    static const char* first[] = {"Jürgen", "Ayşe", "Zoë", "Lukas", "Mia", "Jonas", "Lea", "Élodie"};
    char buf[96];
    switch (column) {
    case 0:
        return {true, double(row + 1), std::to_string(row + 1)};
    case 1:
        return {false, 0, names[row % 8]};
    case 2:
        return {false, 0, first[(row / 8) % 8]};
    case 3:
        std::snprintf(buf, sizeof buf, "Hauptstraße %d", row % 200 + 1);
        return {false, 0, buf};
    case 4:
        std::snprintf(buf, sizeof buf, "0%04d", row % 10000);
        return {false, 0, buf};
    case 5:
        return {false, 0, row % 2 ? "Dresden" : "Köln"};
    case 6:
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", row % 28 + 1, row % 12 + 1, 2010 + row % 8);
        return {false, 0, buf};
    case 7:
        std::snprintf(buf, sizeof buf, "0351 %06d", row * 7 % 1000000);
        return {false, 0, buf};
    case 8: {
        const int tenths = 10 + row % 50;
        std::snprintf(buf, sizeof buf, "%d,%d", tenths / 10, tenths % 10);
        return {true, tenths / 10.0, buf};
    }
    case 9:
        std::snprintf(buf, sizeof buf, "%d%c", row % 4 + 1, 'a' + row % 3);
        return {false, 0, buf};
    case 10:
        return {false, 0, row % 2 ? "w" : "m"};
    case 11:
        return {false, 0, row % 3 ? "ev" : "rk"};
    case 12:
        return {true, double(row % 30), std::to_string(row % 30)};
    case 13:
        std::snprintf(buf, sizeof buf, "schueler%d@schule.example", row);
        return {false, 0, buf};
    default:
        return {false, 0, row % 5 ? "" : "Bemerkung zum Kind"};
    }
}

} // namespace benchdata
