/*
 * Answers questions about column types, column positions and uncommitted changes, and makes copied
 * rows independent of their source.
 */
#include "store/Table.h"

namespace store {

bool isWholeNumberType(ColumnType type)
{
    // The default hides a missing case from compiler warnings: a whole-number type added to
    // ColumnType must be listed here too.
    switch (type) {
    case ColumnType::Int8:
    case ColumnType::UInt8:
    case ColumnType::Int16:
    case ColumnType::UInt16:
    case ColumnType::Int32:
    case ColumnType::UInt32:
    case ColumnType::Int64:
    case ColumnType::UInt64:
        return true;
    default:
        return false;
    }
}

bool isNumberType(ColumnType type)
{
    return isWholeNumberType(type) || type == ColumnType::Single || type == ColumnType::Double ||
           type == ColumnType::Currency || type == ColumnType::Decimal;
}

// A unique_ptr cannot be copied, so the new row gets its own RowChange; null stays null.
Row::Row(const Row& other)
    : values(other.values), status(other.status),
      change(other.change ? std::make_unique<RowChange>(*other.change) : nullptr)
{
}

Row& Row::operator=(const Row& other)
{
    if (this != &other) {
        values = other.values;
        status = other.status;
        change = other.change ? std::make_unique<RowChange>(*other.change) : nullptr;
    }
    return *this;
}

// Case counts, and the first duplicate wins: among A, B, A, "A" gives 0.
int Schema::indexOf(std::string_view columnName) const
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == columnName)
            return static_cast<int>(i);
    }
    return -1;
}

bool Table::hasPendingChanges() const
{
    // RowStatus has no deleted value, so the loop below would miss pending deletes.
    if (!deletedRows.empty())
        return true;
    for (const Row& row : rows) {
        if (row.status != RowStatus::Unmodified)
            return true;
    }
    return false;
}

} // namespace store
