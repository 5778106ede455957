// The peer: a bare libxlsxwriter program writing the same cells (numbers as numbers, texts as
// strings). "--constant-memory" turns on libxlsxwriter's streaming mode, which the engine uses.
#include "BenchData.h"

#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.xlsx [--constant-memory]\n", argv[0]);
        return 2;
    }
    lxw_workbook_options options{};
    options.constant_memory = argc > 2 && std::strcmp(argv[2], "--constant-memory") == 0;
    lxw_workbook* book = workbook_new_opt(argv[1], &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Tabelle1");
    char heading[16];
    for (int c = 0; c < benchdata::kFields; ++c) {
        std::snprintf(heading, sizeof heading, "Feld%d", c + 1);
        worksheet_write_string(sheet, 0, lxw_col_t(c), heading, nullptr);
    }
    for (int r = 0; r < benchdata::kRows; ++r)
        for (int c = 0; c < benchdata::kFields; ++c) {
            const benchdata::Field f = benchdata::field(r, c);
            if (f.number)
                worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), f.value, nullptr);
            else if (!f.text.empty())
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), f.text.c_str(), nullptr);
        }
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
