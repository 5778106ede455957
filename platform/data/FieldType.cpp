#include "platform/data/FieldType.h"

#include <QHash>
#include <QRegularExpression>

#include <utility>

namespace platform::data {

namespace {

// The declared type without its arguments, upper case, blanks collapsed: "varchar ( 40 )" ->
// "VARCHAR".
QString baseTypeName(const QString& declaredType) {
    QString name = declaredType;
    const qsizetype paren = name.indexOf('(');
    if (paren >= 0) {
        name.truncate(paren);
    }
    return name.simplified().toUpper();
}

// The declared type names a field type is known by (upper case, as baseTypeName gives them).
constexpr std::pair<const char*, FieldType> kKnownTypes[] = {
    {"VARCHAR", FieldType::String},
    {"CHAR", FieldType::String},
    {"CHARACTER", FieldType::String},
    {"VARYING CHARACTER", FieldType::String},
    {"CHARACTER VARYING", FieldType::String},
    {"VARCHAR2", FieldType::String},
    {"STRING", FieldType::String},
    {"NVARCHAR", FieldType::WideString},
    {"NCHAR", FieldType::WideString},
    {"NVARCHAR2", FieldType::WideString},
    {"NATIONAL CHARACTER", FieldType::WideString},
    {"NATIONAL VARCHAR", FieldType::WideString},
    {"NATIVE CHARACTER", FieldType::WideString},
    {"WIDESTRING", FieldType::WideString},
    {"FIXEDCHAR", FieldType::FixedChar},
    {"TEXT", FieldType::Memo},
    {"MEMO", FieldType::Memo},
    {"CLOB", FieldType::Memo},
    {"LONGTEXT", FieldType::Memo},
    {"MEDIUMTEXT", FieldType::Memo},
    {"LONGVARCHAR", FieldType::Memo},
    {"NTEXT", FieldType::WideMemo},
    {"WIDEMEMO", FieldType::WideMemo},
    {"FMTMEMO", FieldType::FmtMemo},
    {"BLOB", FieldType::Blob},
    {"LONGBLOB", FieldType::Blob},
    {"MEDIUMBLOB", FieldType::Blob},
    {"BYTEA", FieldType::Blob},
    {"INTEGER", FieldType::Integer},
    {"INT", FieldType::Integer},
    {"INT4", FieldType::Integer},
    {"MEDIUMINT", FieldType::Integer},
    {"LONG", FieldType::Integer},
    {"SMALLINT", FieldType::SmallInt},
    {"INT2", FieldType::SmallInt},
    {"TINYINT", FieldType::SmallInt},
    {"SHORT", FieldType::SmallInt},
    {"WORD", FieldType::Word},
    {"BIGINT", FieldType::LargeInt},
    {"INT8", FieldType::LargeInt},
    {"LARGEINT", FieldType::LargeInt},
    {"UNSIGNED BIG INT", FieldType::LargeInt},
    {"BOOLEAN", FieldType::Boolean},
    {"BOOL", FieldType::Boolean},
    {"BIT", FieldType::Boolean},
    {"LOGICAL", FieldType::Boolean},
    {"YESNO", FieldType::Boolean},
    {"DOUBLE", FieldType::Float},
    {"DOUBLE PRECISION", FieldType::Float},
    {"REAL", FieldType::Float},
    {"FLOAT", FieldType::Float},
    {"FLOAT8", FieldType::Float},
    {"SINGLE", FieldType::Float},
    {"CURRENCY", FieldType::Currency},
    {"MONEY", FieldType::Currency},
    {"SMALLMONEY", FieldType::Currency},
    {"DECIMAL", FieldType::BCD},
    {"NUMERIC", FieldType::BCD},
    {"FMTBCD", FieldType::FMTBcd},
    {"DATE", FieldType::Date},
    {"TIME", FieldType::Time},
    {"DATETIME", FieldType::DateTime},
    {"TIMESTAMP", FieldType::DateTime},
    {"SMALLDATETIME", FieldType::DateTime},
    {"DATETIME2", FieldType::DateTime},
    {"AUTOINCREMENT", FieldType::AutoInc},
    {"AUTOINC", FieldType::AutoInc},
    {"COUNTER", FieldType::AutoInc},
    {"GUID", FieldType::Guid},
    {"UUID", FieldType::Guid},
    {"UNIQUEIDENTIFIER", FieldType::Guid},
    {"BINARY", FieldType::Bytes},
    {"BYTES", FieldType::Bytes},
    {"VARBINARY", FieldType::VarBytes},
    {"VARBYTES", FieldType::VarBytes},
    {"GRAPHIC", FieldType::Graphic},
    {"IMAGE", FieldType::Graphic},
    {"PICTURE", FieldType::Graphic},
    {"VARIANT", FieldType::Variant},
    {"SQL_VARIANT", FieldType::Variant},
};

const QHash<QString, FieldType>& knownTypes() {
    static const QHash<QString, FieldType> types = [] {
        QHash<QString, FieldType> byName;
        for (const auto& [name, type] : kKnownTypes)
            byName.insert(QString::fromLatin1(name), type);
        return byName;
    }();
    return types;
}

} // namespace

FieldType fieldTypeFromDeclaredType(const QString& declaredType) {
    const QString name = baseTypeName(declaredType);
    if (name.isEmpty()) {
        return FieldType::Variant; // SQLite columns without a type hold any value
    }
    const auto it = knownTypes().constFind(name);
    if (it != knownTypes().constEnd()) {
        return it.value();
    }
    // SQLite's own affinity rules, in its order.
    if (name.contains("INT")) {
        return FieldType::Integer;
    }
    if (name.contains("CHAR") || name.contains("CLOB") || name.contains("TEXT")) {
        return FieldType::String;
    }
    if (name.contains("BLOB")) {
        return FieldType::Blob;
    }
    if (name.contains("REAL") || name.contains("FLOA") || name.contains("DOUB")) {
        return FieldType::Float;
    }
    return FieldType::Unknown;
}

int fieldSizeFromDeclaredType(const QString& declaredType, FieldType type) {
    static const QRegularExpression args(QStringLiteral("\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
    const auto match = args.match(declaredType);
    if (!match.hasMatch()) {
        return 0;
    }
    if (type == FieldType::BCD || type == FieldType::FMTBcd) {
        return match.captured(2).toInt(); // the scale; 0 when only the precision is given
    }
    if (isTextType(type) || isBinaryType(type)) {
        return match.captured(1).toInt();
    }
    return 0;
}

bool isTextType(FieldType type) {
    switch (type) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::FixedChar:
    case FieldType::Memo:
    case FieldType::FmtMemo:
    case FieldType::WideMemo:
    case FieldType::Guid:
    case FieldType::OraClob:
        return true;
    default:
        return false;
    }
}

bool isIntegerType(FieldType type) {
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
    case FieldType::LargeInt:
        return true;
    default:
        return false;
    }
}

bool isFloatType(FieldType type) {
    switch (type) {
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
    case FieldType::FMTBcd:
        return true;
    default:
        return false;
    }
}

bool isBinaryType(FieldType type) {
    switch (type) {
    case FieldType::Bytes:
    case FieldType::VarBytes:
    case FieldType::Blob:
    case FieldType::Graphic:
    case FieldType::ParadoxOle:
    case FieldType::DBaseOle:
    case FieldType::TypedBinary:
    case FieldType::OraBlob:
        return true;
    default:
        return false;
    }
}

} // namespace platform::data
