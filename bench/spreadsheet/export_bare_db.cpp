// The peer of `tavik excel-export` end to end: a bare program that reads the table "Namen" of a
// class database with SQLite's C interface and writes the same cells with libxlsxwriter in
// constant-memory mode: a heading row of field names, whole numbers as numbers, dates as dates
// with "DD.MM.YYYY", flags as booleans, everything else as strings, null as no cell.
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <strings.h>
#include <xlsxwriter.h>

namespace {

enum class Kind { Text, Integer, Date, Boolean };

Kind kindOf(const char* declared) {
    if (!declared)
        return Kind::Text;
    if (strcasecmp(declared, "INTEGER") == 0)
        return Kind::Integer;
    if (strcasecmp(declared, "DATE") == 0)
        return Kind::Date;
    if (strcasecmp(declared, "BOOLEAN") == 0)
        return Kind::Boolean;
    return Kind::Text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CLASS.sqlite OUT.xlsx\n", argv[0]);
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM Namen ORDER BY rowid", -1, &stmt, nullptr) != SQLITE_OK)
        return 1;
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(argv[2], &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Tabelle1");
    lxw_format* dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "DD.MM.YYYY");

    const int columns = sqlite3_column_count(stmt);
    Kind kinds[64];
    for (int c = 0; c < columns && c < 64; ++c) {
        kinds[c] = kindOf(sqlite3_column_decltype(stmt, c));
        worksheet_write_string(sheet, 0, lxw_col_t(c), sqlite3_column_name(stmt, c), nullptr);
    }
    lxw_row_t row = 1;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns && c < 64; ++c) {
            const int storage = sqlite3_column_type(stmt, c);
            if (storage == SQLITE_NULL)
                continue;
            const lxw_col_t col = lxw_col_t(c);
            if (kinds[c] == Kind::Integer && storage == SQLITE_INTEGER) {
                worksheet_write_number(sheet, row, col, double(sqlite3_column_int64(stmt, c)), nullptr);
            } else if (kinds[c] == Kind::Boolean && storage == SQLITE_INTEGER) {
                worksheet_write_boolean(sheet, row, col, sqlite3_column_int(stmt, c), nullptr);
            } else if (kinds[c] == Kind::Date && storage == SQLITE_TEXT) {
                const char* iso = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                lxw_datetime dt{};
                if (std::sscanf(iso, "%d-%d-%d", &dt.year, &dt.month, &dt.day) == 3)
                    worksheet_write_datetime(sheet, row, col, &dt, dateFormat);
                else
                    worksheet_write_string(sheet, row, col, iso, nullptr);
            } else {
                worksheet_write_string(sheet, row, col,
                                       reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)), nullptr);
            }
        }
        ++row;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
