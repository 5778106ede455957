/*
 * Keeps the open workbooks in the order they were added; the last one is the active one. Each
 * lives in its own allocation, so references stay valid while the list grows.
 */
#include "platform/spreadsheet/SpreadsheetApp.h"

#include "platform/core/Error.h"

#include <algorithm>

namespace platform::sheet {

Workbook& SpreadsheetApp::addWorkbook() {
    m_books.push_back(std::make_unique<Workbook>(Workbook::create()));
    return *m_books.back();
}

Workbook& SpreadsheetApp::openWorkbook(const QString& path, const ReadLimits& limits) {
    // Reading comes first, so a failed open leaves the list and the active workbook unchanged.
    auto book = std::make_unique<Workbook>(Workbook::open(path, limits));
    m_books.push_back(std::move(book));
    return *m_books.back();
}

Workbook& SpreadsheetApp::activeWorkbook() {
    if (m_books.empty())
        throw Error(QStringLiteral("Es ist keine Arbeitsmappe geöffnet."),
                    QStringLiteral("no active workbook"));
    return *m_books.back();
}

void SpreadsheetApp::closeWorkbook(Workbook& book) {
    std::erase_if(m_books, [&](const auto& b) { return b.get() == &book; });
}

void SpreadsheetApp::quit() {
    m_books.clear();
}

} // namespace platform::sheet
