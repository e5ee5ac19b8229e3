#pragma once

// The in-memory content of one table file: its column declarations as they were read, its
// rows in file order, and the changes not yet committed. The reader fills it, the writer
// writes it, and a Recordset walks and changes it.

#include "store/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace store {

// A declaration attribute exactly as the file wrote it: qualified name and decoded value.
struct DeclaredAttribute {
    std::string name; // for example "rs:number" or "dt:maxLength"
    std::string value;
    bool operator==(const DeclaredAttribute& other) const = default;
};
using DeclaredAttributes = std::vector<DeclaredAttribute>;

// The declared type of a column, from dt:type and rs:dbtype.
enum class ColumnType {
    Text,    // string (also str, and a column without dt:type)
    Boolean, // boolean
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,   // i1 ui1 i2 ui2 int/i4 ui4 i8 ui8
    Single,   // r4
    Double,   // float / r8
    Currency, // number + currency
    Decimal,  // number + decimal / numeric / varnumeric
    DateTime, // dateTime (variantdate, timestamp, filetime)
    Date,     // date
    Time,     // time
    Guid,     // uuid
    Binary,   // bin.hex
};

// Columns of whole numbers (Int8 to UInt64), and of any number, whole or not.
bool isWholeNumberType(ColumnType type);
bool isNumberType(ColumnType type);

struct Column {
    std::string name;    // the column's real name (rs:name when the file uses an alias)
    std::string xmlName; // the attribute name used in the rows (the alias, or the name)
    ColumnType type = ColumnType::Text;
    std::string dbType; // rs:dbtype as declared ("" when absent): numeric, timestamp, str, ...
    int scale = 0;      // rs:scale, for numeric columns written with a fixed number of decimals

    // Every attribute of the s:AttributeType and of its s:datatype, in file order, so that a
    // rewrite declares the column exactly as it was read.
    DeclaredAttributes attributeTypeAttributes;
    DeclaredAttributes datatypeAttributes;
    // True when the type attributes stood on the AttributeType itself (no s:datatype child).
    bool typeOnAttributeType = false;

    // Converts a value to this column's declared type: text is parsed ("12" into a whole
    // number column), numbers are range-checked, null stays null. Throws StoreError
    // (ErrorKind::BadValue) when the value cannot be held.
    Value convert(const Value& value) const;

    // The declared dt:maxLength of a text column in characters, or 0 when none is declared.
    std::int64_t declaredMaxLength() const;
    // Converts as convert() does, and also refuses text longer than the declared maximum
    // length (StoreError(BadValue)), as the platform refuses such an assignment. Only
    // assignments are checked: a longer value read from a file is kept and shown as it is.
    Value convertForAssignment(const Value& value) const;
    // The same with the declared maximum length found already, for many values of one column.
    Value convertForAssignment(const Value& value, std::int64_t maxLength) const;
    // The length check of convertForAssignment alone, for a value converted already.
    void checkAssignedLength(const Value& converted, std::int64_t maxLength) const;
};

// What the file declared around the columns, kept for the rewrite.
struct Schema {
    std::vector<Column> columns;
    DeclaredAttributes elementTypeAttributes; // of s:ElementType, in file order
    // The file nests child rowsets (a hierarchical recordset): readable, but a rewrite
    // would drop the child rows, so the writer refuses it.
    bool hierarchical = false;

    // Index of the column with this name (its real name), or -1.
    int indexOf(std::string_view columnName) const;
};

enum class RowStatus : std::uint8_t { Unmodified, Modified, New };

// What a modified row was before its first change, and which fields were assigned since.
struct RowChange {
    std::vector<Value> original;
    std::vector<bool> assigned;
};

struct Row {
    std::vector<Value> values; // one per column, in column order
    RowStatus status = RowStatus::Unmodified;
    // Set while status is Modified. A New row read from a file may carry one too, with an empty
    // original, when the file listed explicit nulls (rs:forcenull): `assigned` then tells which
    // null fields were set to null, so that a rewrite lists them again.
    std::unique_ptr<RowChange> change;

    Row() = default;
    explicit Row(std::vector<Value> v, RowStatus s = RowStatus::Unmodified) : values(std::move(v)), status(s)
    {
    }
    Row(Row&&) noexcept = default;
    Row& operator=(Row&&) noexcept = default;
    Row(const Row& other);
    Row& operator=(const Row& other);
};

struct Table {
    Schema schema;
    std::vector<Row> rows;                       // current rows in file order
    std::vector<std::vector<Value>> deletedRows; // pending deletes: the deleted rows' original values

    // True when some row is new or modified or some delete is pending.
    bool hasPendingChanges() const;
};

} // namespace store
