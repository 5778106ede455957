#pragma once

#include "platform/wordprocessor/MergeTable.h"

#include <QString>
#include <vector>

namespace platform::word::odt {

// A condition of LibreOffice's fields (conditional text, hidden paragraphs and text, the
// next-record field) as Writer stores it, with or without the "ooow:" prefix:
//   [Tabelle1.Geschlecht] == "W" AND NOT [Steuerdatei.Tabelle1.Versetzt] != ""
// Operators: == != <> < <= > >= and EQ NEQ LT LEQ GT GEQ, AND && OR || XOR, NOT !, + - * /,
// parentheses; operands are texts in double quotes, numbers, TRUE/FALSE and columns of the
// merge table ([table.column], [database.table.column], [column] or the same without brackets).
// Columns are resolved when the condition is read, so a missing one stops the merge before
// anything is written.
class OdtCondition {
public:
    // Reads `text`; `tableName` is the sheet the merge reads (a column reference naming
    // another table is refused). Throws platform::Error with a German message naming the
    // condition when it cannot be read, names a column the table lacks, or nests deeper than
    // `maxDepth`.
    OdtCondition(const QString& text, const MergeTable& table, const QString& tableName, int maxDepth);

    // True when the condition holds for `row` of the table it was read for. An empty
    // condition never holds.
    bool holds(const MergeTable& table, int row) const;

    const QString& text() const { return m_text; }

private:
    enum class Op {
        Number,
        Text,
        Column,
        Not,
        Negate,
        And,
        Or,
        Xor,
        Equal,
        NotEqual,
        Less,
        LessEqual,
        Greater,
        GreaterEqual,
        Add,
        Subtract,
        Multiply,
        Divide
    };
    struct Node {
        Op op = Op::Number;
        int left = -1;
        int right = -1;
        double number = 0;
        QString text;
        int column = -1;
    };
    struct Value {
        QString text;
        double number = 0;
        bool isNumber = false;
    };
    class Parser;

    Value evaluate(int node, const MergeTable& table, int row) const;

    QString m_text;
    std::vector<Node> m_nodes;
    int m_root = -1;
};

// Spreadsheet data sources name a sheet "Tabelle1" or "Tabelle1$": both are the same table.
bool sameTable(QString a, QString b);

} // namespace platform::word::odt
