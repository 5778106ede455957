#pragma once

#include <QString>

namespace platform::data {

// The data-type codes of the platform's dataset layer. The numbers are part of the contract
// (add-ons compare against them), so they never change.
enum class FieldType : int {
    Unknown = 0,
    String = 1,
    SmallInt = 2,
    Integer = 3,
    Word = 4,
    Boolean = 5,
    Float = 6,
    Currency = 7,
    BCD = 8,
    Date = 9,
    Time = 10,
    DateTime = 11,
    Bytes = 12,
    VarBytes = 13,
    AutoInc = 14,
    Blob = 15,
    Memo = 16,
    Graphic = 17,
    FmtMemo = 18,
    ParadoxOle = 19,
    DBaseOle = 20,
    TypedBinary = 21,
    Cursor = 22,
    FixedChar = 23,
    WideString = 24,
    LargeInt = 25,
    ADT = 26,
    Array = 27,
    Reference = 28,
    DataSet = 29,
    OraBlob = 30,
    OraClob = 31,
    Variant = 32,
    Interface = 33,
    IDispatch = 34,
    TimeStamp = 36,
    FMTBcd = 37,
    Guid = 38,
    WideMemo = 39,
};

// One column of a dataset. size is the declared length of text columns ("VARCHAR(50)" -> 50)
// and the scale of decimal columns ("DECIMAL(10,2)" -> 2); 0 when the declaration names none.
struct FieldDef {
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0;
    bool required = false;
};

// The field type for a column's declared type as SQLite keeps it ("VARCHAR(40)", "TEXT",
// "INTEGER", ...). Names outside the known list fall back to SQLite's affinity rules.
FieldType fieldTypeFromDeclaredType(const QString& declaredType);

// The size part of a declared type, see FieldDef::size.
int fieldSizeFromDeclaredType(const QString& declaredType, FieldType type);

// Groups of types that share a value representation.
bool isTextType(FieldType type);    // String, WideString, FixedChar, Memo, FmtMemo, WideMemo, Guid, OraClob
bool isIntegerType(FieldType type); // SmallInt, Integer, Word, AutoInc, LargeInt
bool isFloatType(FieldType type);   // Float, Currency, BCD, FMTBcd
bool isBinaryType(
    FieldType type); // Bytes, VarBytes, Blob, Graphic, ParadoxOle, DBaseOle, TypedBinary, OraBlob

} // namespace platform::data
