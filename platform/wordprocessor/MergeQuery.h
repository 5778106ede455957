#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace platform::word {

// The query a mail merge reads its data with: "SELECT * FROM `Tabelle1$`" with an optional
// " ORDER BY a,b". Only this form is understood; the query is never handed to a database.
struct MergeQuery {
    // The sheet named in the FROM clause, without quotes and without the trailing "$".
    QString sheet;
    // The ORDER BY columns (quotes [] or `` removed) and whether each is sorted descending.
    QStringList orderBy;
    QList<bool> descending;
};

// Parses the query. Keywords are matched without regard to case, the sheet and column names
// may be quoted with [] or ``, and ASC/DESC may follow a column. An empty text reads the first
// sheet (sheet stays empty). Anything else throws Error with a German message.
MergeQuery parseMergeQuery(const QString& text);

} // namespace platform::word
