#include "database/DatabaseTables.h"

#include "store/AdoXml.h"
#include "store/ScoreTables.h"
#include "store/StoreError.h"
#include "store/ValueText.h"

#include <charconv>
#include <cstring>

namespace database {

// The shipped files' declarations, without their rows (ShippedTables.cpp, made by the build).
struct ShippedTableText {
    const char* name;
    const char* text;
};
extern const ShippedTableText ShippedTableTexts[];
extern const std::size_t ShippedTableCount;

namespace {

[[noreturn]] void refuse(const std::string& table, const store::Column& column, const std::string& problem)
{
    throw store::StoreError(store::ErrorKind::BadValue, table, "column " + column.name + ": " + problem);
}

} // namespace

const std::vector<TableDeclaration>& shippedTables()
{
    static const std::vector<TableDeclaration> tables = [] {
        std::vector<TableDeclaration> read;
        for (std::size_t k = 0; k < ShippedTableCount; ++k) {
            const ShippedTableText& shipped = ShippedTableTexts[k];
            read.push_back({shipped.name, store::readTable(shipped.text, shipped.name).schema});
        }
        return read;
    }();
    return tables;
}

const std::vector<TableDeclaration>& registerTables()
{
    static const std::vector<TableDeclaration> tables = [] {
        std::vector<TableDeclaration> all = shippedTables();
        all.push_back({store::historytable::Table, store::newHistoryTable().schema, true});
        all.push_back({store::locktable::Table, store::newLockTable().schema, true});
        return all;
    }();
    return tables;
}

const TableDeclaration* findTable(const std::vector<TableDeclaration>& tables, std::string_view table)
{
    for (const TableDeclaration& declaration : tables) {
        if (declaration.name == table)
            return &declaration;
    }
    return nullptr;
}

std::string quoted(std::string_view name)
{
    std::string out = "\"";
    for (const char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string sqlType(store::ColumnType type)
{
    using store::ColumnType;
    switch (type) {
    case ColumnType::Text:
        return "text"; // no length limit: a longer text read from a file is kept as it is
    case ColumnType::Boolean:
        return "boolean";
    case ColumnType::Int8:
    case ColumnType::UInt8:
    case ColumnType::Int16:
        return "smallint";
    case ColumnType::UInt16:
    case ColumnType::Int32:
        return "integer";
    case ColumnType::UInt32:
    case ColumnType::Int64:
        return "bigint";
    case ColumnType::UInt64:
        return "numeric(20,0)";
    case ColumnType::Single: // a single's value is held as the double it widens to
    case ColumnType::Double:
        return "double precision";
    case ColumnType::Currency:
        return "numeric(19,4)";
    case ColumnType::Decimal:
        return "numeric";
    case ColumnType::DateTime:
        return "timestamp(6) without time zone";
    case ColumnType::Date:
        return "date";
    case ColumnType::Time:
        return "time(6) without time zone";
    case ColumnType::Guid:
        return "uuid";
    case ColumnType::Binary:
        return "bytea";
    }
    return "text";
}

std::string createStatements(const TableDeclaration& table)
{
    std::string sql = "CREATE TABLE IF NOT EXISTS " + quoted(table.name) + " (" + quoted(OrderColumn) +
                      " bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
    for (const store::Column& column : table.schema.columns)
        sql += ", " + quoted(column.name) + " " + sqlType(column.type);
    sql += ");\n";
    if (table.schema.indexOf("id") >= 0)
        sql += "CREATE UNIQUE INDEX IF NOT EXISTS " + quoted(table.name + "_id") + " ON " +
               quoted(table.name) + " (" + quoted("id") + ");\n";
    return sql;
}

std::optional<std::string> sqlText(const store::Value& given, const std::string& table,
                                   const store::Column& column)
{
    if (given.isNull())
        return std::nullopt;
    // The column's own kind first, so a text "12" in a number column travels as 12.
    const store::Value value = column.convert(given);
    std::string out;
    switch (value.kind()) {
    case store::Value::Kind::Null:
        return std::nullopt;
    case store::Value::Kind::Boolean:
        return std::string(value.asBoolean() ? "true" : "false");
    case store::Value::Kind::DateTime: {
        const store::DateTime& dt = value.asDateTime();
        if (dt.nanosecond % 1000 != 0)
            refuse(table, column,
                   "the time " + value.toText() + " is finer than the microsecond a database keeps");
        if (dt.year < 1)
            refuse(table, column, "the date " + value.toText() + " lies before the year 1");
        store::DateTime micro = dt;
        micro.fractionDigits = dt.nanosecond == 0 ? 0 : 6;
        if (column.type == store::ColumnType::Date) {
            store::valuetext::appendDate(out, micro);
        } else if (column.type == store::ColumnType::Time) {
            store::valuetext::appendTime(out, micro);
        } else {
            store::valuetext::appendDateTime(out, micro, ' ');
        }
        return out;
    }
    case store::Value::Kind::Binary:
        out = "\\x";
        store::valuetext::appendHex(out, value.asBinary());
        return out;
    case store::Value::Kind::Text:
        if (value.asText().find('\0') != std::string::npos)
            refuse(table, column, "a text with a NUL character cannot be kept in a database");
        return value.asText();
    default:
        return value.toText();
    }
}

bool readsBinary(store::ColumnType type)
{
    using store::ColumnType;
    switch (type) {
    case ColumnType::Text:
    case ColumnType::Boolean:
    case ColumnType::Int8:
    case ColumnType::UInt8:
    case ColumnType::Int16:
    case ColumnType::UInt16:
    case ColumnType::Int32:
    case ColumnType::UInt32:
    case ColumnType::Int64:
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::DateTime:
        return true;
    default:
        return false;
    }
}

std::string selectExpression(const store::Column& column)
{
    return readsBinary(column.type) ? quoted(column.name) : quoted(column.name) + "::text";
}

namespace {

std::uint64_t bigEndian(std::string_view bytes)
{
    std::uint64_t out = 0;
    for (const char b : bytes)
        out = (out << 8) | static_cast<unsigned char>(b);
    return out;
}

// A timestamp's microseconds since 2000-01-01 00:00 as a calendar date and time of day.
store::DateTime fromMicroseconds(std::int64_t micros)
{
    constexpr std::int64_t PerDay = 86400000000LL;
    std::int64_t days = micros / PerDay;
    std::int64_t rest = micros % PerDay;
    if (rest < 0) {
        rest += PerDay;
        --days;
    }
    // Days since 1970-01-01 to the civil date (the proleptic Gregorian calendar).
    const std::int64_t z = days + 10957 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    store::DateTime dt;
    dt.day = int(doy - (153 * mp + 2) / 5 + 1);
    dt.month = int(mp < 10 ? mp + 3 : mp - 9);
    dt.year = int(yoe + era * 400 + (dt.month <= 2 ? 1 : 0));
    const std::int64_t seconds = rest / 1000000;
    std::int64_t fraction = rest % 1000000;
    dt.hour = int(seconds / 3600);
    dt.minute = int(seconds / 60 % 60);
    dt.second = int(seconds % 60);
    dt.nanosecond = std::uint32_t(fraction * 1000);
    // As many fraction digits as the server writes: the microseconds without trailing zeros.
    dt.fractionDigits = fraction == 0 ? 0 : 6;
    while (fraction != 0 && fraction % 10 == 0) {
        fraction /= 10;
        --dt.fractionDigits;
    }
    return dt;
}

} // namespace

void pushSqlBinary(store::ColumnValues& values, const store::Column& column, std::string_view bytes,
                   const std::string& table)
{
    using store::ColumnType;
    switch (column.type) {
    case ColumnType::Text:
        values.pushText(bytes);
        return;
    case ColumnType::Boolean:
        values.pushBoolean(bytes.size() == 1 && bytes[0] != 0);
        return;
    case ColumnType::Int8:
    case ColumnType::UInt8:
    case ColumnType::Int16:
        values.pushInteger(std::int16_t(bigEndian(bytes)));
        return;
    case ColumnType::UInt16:
    case ColumnType::Int32:
        values.pushInteger(std::int32_t(bigEndian(bytes)));
        return;
    case ColumnType::UInt32:
    case ColumnType::Int64:
        values.pushInteger(std::int64_t(bigEndian(bytes)));
        return;
    case ColumnType::Single:
    case ColumnType::Double: {
        const std::uint64_t bits = bigEndian(bytes);
        double real = 0;
        std::memcpy(&real, &bits, sizeof real);
        values.pushReal(real);
        return;
    }
    case ColumnType::DateTime:
        values.pushDate(fromMicroseconds(std::int64_t(bigEndian(bytes))));
        return;
    default:
        refuse(table, column, "not read in binary form");
    }
}

void pushSqlText(store::ColumnValues& values, const store::Column& column, std::string_view text,
                 const std::string& table)
{
    using store::ColumnType;
    switch (column.type) {
    case ColumnType::Text:
        values.pushText(text);
        return;
    case ColumnType::Boolean:
        values.pushBoolean(text == "t");
        return;
    case ColumnType::Int8:
    case ColumnType::UInt8:
    case ColumnType::Int16:
    case ColumnType::UInt16:
    case ColumnType::Int32:
    case ColumnType::UInt32:
    case ColumnType::Int64: {
        std::int64_t whole = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
        if (error != std::errc() || end != text.data() + text.size())
            refuse(table, column, "'" + std::string(text) + "' is no whole number");
        values.pushInteger(whole);
        return;
    }
    case ColumnType::Single:
    case ColumnType::Double: {
        double real = 0;
        if (!store::valuetext::parseDouble(text, real))
            refuse(table, column, "'" + std::string(text) + "' is no number");
        values.pushReal(real);
        return;
    }
    case ColumnType::DateTime: {
        store::DateTime dt;
        if (!store::valuetext::parseDateTime(text, dt, true))
            refuse(table, column, "'" + std::string(text) + "' is no date");
        values.pushDate(dt);
        return;
    }
    case ColumnType::Binary: {
        store::Bytes bytes;
        if (text.substr(0, 2) != "\\x" || !store::valuetext::parseHex(text.substr(2), bytes))
            refuse(table, column, "'" + std::string(text) + "' is no bytea");
        values.push(store::Value::binary(std::move(bytes)));
        return;
    }
    default:
        // Exact decimals, dates without a time, times and GUIDs: the column's own reading of
        // the text gives the form the files hold.
        values.push(column.convert(store::Value::text(std::string(text))));
        return;
    }
}

} // namespace database
