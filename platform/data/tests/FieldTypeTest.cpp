/*
 * Checks how the declared type of a database column becomes a field type with a numeric code, and
 * how the size in its brackets is read. The size function is given the field type as well, because
 * the meaning of the bracketed numbers depends on it.
 */
#include "platform/data/FieldType.h"

#include <gtest/gtest.h>

using platform::data::fieldSizeFromDeclaredType;
using platform::data::FieldType;
using platform::data::fieldTypeFromDeclaredType;

TEST(FieldTypeTest, DeclaredTypesMapToTheirCodes) {
    // The codes are written out as numbers, so reordering the enum fails here. Case is ignored.
    // Names outside the list go by the parts they contain, as CHAR in "VARYING CHARACTER(12)"
    // gives String; "FOOBAR" has no such part and is Unknown, while a missing type is Variant.
    const struct {
        const char* declared;
        FieldType type;
        int code;
    } cases[] = {
        {"VARCHAR(40)", FieldType::String, 1},
        {"char(5)", FieldType::String, 1},
        {"NVARCHAR(30)", FieldType::WideString, 24},
        {"TEXT", FieldType::Memo, 16},
        {"MEMO", FieldType::Memo, 16},
        {"BLOB", FieldType::Blob, 15},
        {"INTEGER", FieldType::Integer, 3},
        {"int", FieldType::Integer, 3},
        {"SMALLINT", FieldType::SmallInt, 2},
        {"WORD", FieldType::Word, 4},
        {"BOOLEAN", FieldType::Boolean, 5},
        {"bit", FieldType::Boolean, 5},
        {"DOUBLE", FieldType::Float, 6},
        {"REAL", FieldType::Float, 6},
        {"double precision", FieldType::Float, 6},
        {"CURRENCY", FieldType::Currency, 7},
        {"MONEY", FieldType::Currency, 7},
        {"DECIMAL(10,2)", FieldType::BCD, 8},
        {"NUMERIC", FieldType::BCD, 8},
        {"DATE", FieldType::Date, 9},
        {"TIME", FieldType::Time, 10},
        {"DATETIME", FieldType::DateTime, 11},
        {"TIMESTAMP", FieldType::DateTime, 11},
        {"BINARY(16)", FieldType::Bytes, 12},
        {"VARBINARY(64)", FieldType::VarBytes, 13},
        {"GRAPHIC", FieldType::Graphic, 17},
        {"IMAGE", FieldType::Graphic, 17},
        {"FMTMEMO", FieldType::FmtMemo, 18},
        {"BIGINT", FieldType::LargeInt, 25},
        {"GUID", FieldType::Guid, 38},
        {"UUID", FieldType::Guid, 38},
        {"NTEXT", FieldType::WideMemo, 39},
        // SQLite's affinity rules for names outside the list
        {"UNSIGNED INTEGER", FieldType::Integer, 3},
        {"VARYING CHARACTER(12)", FieldType::String, 1},
        {"", FieldType::Variant, 32},
        {"FOOBAR", FieldType::Unknown, 0},
    };
    for (const auto& c : cases) {
        const FieldType t = fieldTypeFromDeclaredType(QString::fromUtf8(c.declared));
        EXPECT_EQ(t, c.type) << c.declared;
        EXPECT_EQ(int(t), c.code) << c.declared;
    }
}

TEST(FieldTypeTest, SizeIsTheLengthOfTextAndTheScaleOfDecimals) {
    EXPECT_EQ(fieldSizeFromDeclaredType("VARCHAR(40)", FieldType::String), 40);
    EXPECT_EQ(fieldSizeFromDeclaredType("NVARCHAR ( 30 )", FieldType::WideString), 30);
    // For decimals the second number counts: (10,2) gives the scale 2, and (10) without a scale
    // gives 0.
    EXPECT_EQ(fieldSizeFromDeclaredType("DECIMAL(10,2)", FieldType::BCD), 2);
    EXPECT_EQ(fieldSizeFromDeclaredType("DECIMAL(10)", FieldType::BCD), 0);
    // The number after an integer type is neither a length nor a scale, so it is ignored.
    EXPECT_EQ(fieldSizeFromDeclaredType("INTEGER(8)", FieldType::Integer), 0);
    EXPECT_EQ(fieldSizeFromDeclaredType("TEXT", FieldType::Memo), 0);
}
