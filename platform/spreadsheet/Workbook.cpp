/*
 * Keeps the sheets of a workbook in tab order and finds them by position or name, leaving the
 * reading and writing of files to the format code. Sheets are counted in two ways: from 0 over all
 * kinds, or from 1 over worksheets alone. Each sheet is also entered in a hash under its
 * case-folded name, which the name check consults, so adding and renaming must keep that hash in
 * step with the sheets.
 */
#include "platform/spreadsheet/Workbook.h"

#include "platform/core/Error.h"
#include "platform/spreadsheet/FormatReaders.h"
#include "platform/spreadsheet/XlsxWriter.h"

namespace platform::sheet {

Workbook::Workbook() = default;
Workbook::~Workbook() = default;
// Moving hands over the unique_ptrs, so the worksheets keep their addresses and the pointers in
// the hash stay valid.
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

Workbook Workbook::create() {
    Workbook book;
    book.addWorksheet(QStringLiteral("Tabelle1"));
    return book;
}

Workbook Workbook::open(const QString& path, const ReadLimits& limits) {
    return readWorkbookFile(path, limits);
}

void Workbook::saveAs(const QString& path, const Progress& progress) const {
    writeXlsx(*this, path, progress);
}

Worksheet& Workbook::sheetAt(int index) {
    // The cast only takes back the const that as_const added to pick the other overload; without
    // as_const the call would recurse endlessly.
    return const_cast<Worksheet&>(std::as_const(*this).sheetAt(index));
}

const Worksheet& Workbook::sheetAt(int index) const {
    if (index < 0 || index >= sheetCount())
        throw Error(QStringLiteral("Die Arbeitsmappe hat kein Blatt Nummer %1.").arg(index + 1),
                    QStringLiteral("sheet index %1 of %2").arg(index).arg(sheetCount()));
    return *m_sheets[size_t(index)];
}

int Workbook::worksheetCount() const {
    int n = 0;
    for (const auto& s : m_sheets)
        n += s->kind() == SheetKind::Worksheet;
    return n;
}

Worksheet& Workbook::worksheet(int position) {
    return const_cast<Worksheet&>(std::as_const(*this).worksheet(position));
}

const Worksheet& Workbook::worksheet(int position) const {
    int n = 0;
    // ++n runs only for worksheets, as && stops at other kinds. With tabs chart, A, B, position 2
    // gives B; 0 or a negative position matches nothing and ends in the error.
    for (const auto& s : m_sheets)
        if (s->kind() == SheetKind::Worksheet && ++n == position)
            return *s;
    throw Error(QStringLiteral("Die Arbeitsmappe hat kein Tabellenblatt Nummer %1 (sie hat %2).")
                    .arg(position)
                    .arg(worksheetCount()),
                QStringLiteral("worksheet position %1").arg(position));
}

Worksheet& Workbook::worksheet(const QString& name) {
    return const_cast<Worksheet&>(std::as_const(*this).worksheet(name));
}

const Worksheet& Workbook::worksheet(const QString& name) const {
    for (const auto& s : m_sheets) {
        if (s->name().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (s->kind() != SheetKind::Worksheet)
            throw Error(QStringLiteral("Das Blatt \"%1\" ist kein Tabellenblatt (es ist ein Diagramm- oder "
                                       "Makroblatt) und enthält keine Zellen.")
                            .arg(s->name()),
                        QStringLiteral("sheet kind %1").arg(int(s->kind())));
        return *s;
    }
    throw Error(QStringLiteral("Die Arbeitsmappe hat kein Tabellenblatt \"%1\".").arg(name),
                QStringLiteral("no sheet of that name"));
}

QStringList Workbook::worksheetNames() const {
    QStringList names;
    for (const auto& s : m_sheets)
        if (s->kind() == SheetKind::Worksheet)
            names << s->name();
    return names;
}

int Workbook::defaultWorksheetPosition() const {
    // All three are 1-based worksheet positions, 0 meaning none, while m_activeSheet counts all
    // tabs from 0. With tabs chart, hidden A, B, C and m_activeSheet 3, C is returned as position
    // 3; with m_activeSheet 1 the hidden A is passed over and B, position 2, is taken.
    int position = 0;
    int firstVisible = 0;
    int active = 0;
    for (int i = 0; i < sheetCount(); ++i) {
        const Worksheet& s = *m_sheets[size_t(i)];
        if (s.kind() != SheetKind::Worksheet)
            continue;
        ++position;
        if (s.isHidden())
            continue;
        if (firstVisible == 0)
            firstVisible = position;
        if (i == m_activeSheet)
            active = position;
    }
    if (active)
        return active;
    if (firstVisible)
        return firstVisible;
    return worksheetCount() > 0 ? 1 : 0;
}

void Workbook::checkSheetName(const QString& name, const Worksheet* except) const {
    const auto fail = [&](const QString& why) {
        throw Error(QStringLiteral("\"%1\" kann kein Blattname sein: %2").arg(name, why),
                    QStringLiteral("sheet name"));
    };
    if (name.isEmpty())
        fail(QStringLiteral("der Name ist leer."));
    if (name.size() > 31)
        fail(QStringLiteral("ein Blattname hat höchstens 31 Zeichen."));
    for (QChar c : name)
        if (QStringView(u":\\/?*[]").contains(c))
            fail(QStringLiteral("die Zeichen : \\ / ? * [ ] sind nicht erlaubt."));
    if (name.startsWith(u'\'') || name.endsWith(u'\''))
        fail(QStringLiteral("ein Blattname darf nicht mit einem Apostroph beginnen oder enden."));
    // Spreadsheet programs compare sheet names without regard to case, for all alphabets.
    const auto found = m_foldedNames.constFind(name.toCaseFolded());
    // `except` lets a sheet meet its own entry, so "daten" can be renamed to "Daten".
    if (found != m_foldedNames.constEnd() && *found != except)
        fail(QStringLiteral("die Arbeitsmappe hat schon ein Blatt dieses Namens."));
}

Worksheet& Workbook::addWorksheet(const QString& name) {
    return addSheet(name, SheetKind::Worksheet);
}

Worksheet& Workbook::addSheet(const QString& name, SheetKind kind) {
    // Must come first: inserting a name the hash already holds would redirect its entry to the new
    // sheet.
    checkSheetName(name);
    m_sheets.push_back(std::make_unique<Worksheet>(name, kind));
    m_foldedNames.insert(name.toCaseFolded(), m_sheets.back().get());
    return *m_sheets.back();
}

void Workbook::renameSheet(Worksheet& sheet, const QString& name) {
    // A refused name throws before anything has changed. The old key must be removed before
    // rename(), which replaces the name it is made from.
    checkSheetName(name, &sheet);
    m_foldedNames.remove(sheet.name().toCaseFolded());
    sheet.rename(name);
    m_foldedNames.insert(name.toCaseFolded(), &sheet);
}

} // namespace platform::sheet
