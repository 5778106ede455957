#pragma once

#include "platform/wordprocessor/FieldScanner.h"

#include <QLocale>
#include <QString>
#include <vector>

// Writing a field's result into the document in place of the field.
namespace platform::word::docx {

// A piece of result text and the run whose formatting it takes.
struct ResultPiece {
    QString text;
    pugi::xml_node formatRun;
};

// The run properties a field's result takes: those of the first run of its old result, or
// of the run that starts the field.
pugi::xml_node resultFormatRun(const Field& field, const Names& n, bool charFormat);

// Inserts result runs in front of `before`: one run per piece with the run properties of its
// format run; line breaks and tabs become w:br and w:tab, characters XML cannot hold are
// dropped. An empty result still leaves an empty run where the field stood.
void insertResult(const std::vector<ResultPiece>& pieces, pugi::xml_node before, const Names& n);

// Removes everything from the run `first` to the run `last` (both included) in document
// order. When they lie in different paragraphs, what is left of the last paragraph joins the
// first one, as deleting that stretch of text in a word processor does. A range that crosses
// the bounds of a table cell, row or table throws Error.
void removeRange(pugi::xml_node first, pugi::xml_node last, const Names& n);

// Applies \* text formats to pieces, keeping each character's run where the length allows.
void formatPieces(std::vector<ResultPiece>& pieces, const QString& format, const QLocale& locale);

} // namespace platform::word::docx
