// Fuzz target: any bytes given to the table reader either read as a table or give a
// StoreError, never a crash. What reads (and is flat) must also write, read back to the same
// rows, and rewrite to the same bytes.

#include "store/AdoXml.h"
#include "store/StoreError.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    store::Table table;
    try {
        table = store::readTable(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.xml");
    } catch (const store::StoreError&) {
        return 0;
    }
    if (table.schema.hierarchical)
        return 0;

    std::string written;
    try {
        written = store::writeTable(table, "fuzz.xml");
    } catch (const store::StoreError&) {
        // Only values that no file can hold may be refused, and the reader makes none.
        __builtin_trap();
    }
    // A file that the writer made must read back (a throw here escapes and is reported).
    const store::Table again = store::readTable(written, "rewritten.xml");
    if (again.rows.size() != table.rows.size() || again.deletedRows != table.deletedRows)
        __builtin_trap();
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        if (again.rows[i].values != table.rows[i].values || again.rows[i].status != table.rows[i].status)
            __builtin_trap();
    }
    if (store::writeTable(again, "rewritten.xml") != written)
        __builtin_trap();
    return 0;
}
