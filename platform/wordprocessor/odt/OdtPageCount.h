#pragma once

#include <QByteArray>
#include <QString>
#include <pugixml.hpp>
#include <vector>

namespace platform::word::odt {

// True when a text:page-count field ("Seite 1 von N") lies below `root`.
bool holdsPageCount(pugi::xml_node root);

// `count` written in the numbering `numFormat` of an ODF field (style:num-format: "1", "i", "I",
// "a", "A"; absent or another one: arabic digits); `letterSync` is style:num-letter-sync
// ("aa, bb" instead of "aa, ab"). 0 gives "?": a count that is not known.
QString pageCountText(int count, const char* numFormat, bool letterSync);

// Replaces every text:page-count below `root` by the text of `count` (0: "?"), in each field's
// own numbering.
void writePageCounts(pugi::xml_node root, int count);

// The bookmark that marks where record `number` (from 1) begins, for the layout pass.
QByteArray recordStartBookmark(int number);

// The pages of each of `records` records of a merged document that LibreOffice laid out as
// `pdf` (exported with its bookmarks as named destinations): the pages from one record's start
// bookmark to the next one's, the last record's to the end. Throws platform::Error when a
// record's start is missing or out of order.
std::vector<int> recordPageCounts(const QByteArray& pdf, int records);

} // namespace platform::word::odt
