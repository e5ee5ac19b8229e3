#pragma once

// Reader and writer of the ADO Recordset XML persistence format (the form a recordset
// writes with Save ..., adPersistXML).

#include "store/AtomicFile.h"
#include "store/ColumnTable.h"
#include "store/Table.h"

#include <string>
#include <string_view>

namespace store {

// Reads a table from the bytes of a file (UTF-8 with or without BOM, or UTF-16 with BOM).
// Pending changes are applied: inserted and updated rows hold their current values (and
// keep their pending state for a rewrite), deleted rows are left out of the rows.
// `fileName` only names the file in errors. Throws StoreError (Malformed, NotATableFile,
// BadValue); never returns a partly read table.
Table readTable(std::string_view bytes, const std::string& fileName);

// Reads the file at `path` (StoreError(Unreadable) when it cannot be read).
Table readTableFile(const std::string& path);

// The same, as columns: the form a recordset keeps a table in. The file is read a window at a
// time and its values go straight into the columns, so that no copy of the file is kept.
ColumnTable readColumns(std::string_view bytes, const std::string& fileName);
ColumnTable readColumnsFile(const std::string& path);

// The file's bytes, in the form the recordset platform writes: UTF-8 without BOM or
// declaration, CRLF line ends, tab indentation, single quotes, the column declarations as
// they were read, pending changes as pending changes. Throws StoreError(Unsupported) for a
// hierarchical table and StoreError(BadValue) for a value that the format cannot hold
// (a NaN or an infinite number).
std::string writeTable(const Table& table, const std::string& fileName);

// The same bytes handed to `sink` a chunk at a time as they are made, so that they never stand
// whole in memory. A value that the format cannot hold is found on the way: what was handed
// on until then is to be thrown away.
void writeTable(const Table& table, const std::string& fileName, const ByteSink& sink);
void writeTable(const ColumnTable& table, const std::string& fileName, const ByteSink& sink);

// Throws what writeTable throws for a table that cannot be written at all (a hierarchical one),
// so that a caller can refuse it before touching anything.
void requireWritable(const Schema& schema, const std::string& fileName);

// Writes the table to `path` atomically: streamed into a temporary file in the same folder,
// flushed, then renamed over `path`. On any failure the old file is left as it was, no temporary
// is left behind, and StoreError (WriteRefused) names the file and the reason (a value that the
// format cannot hold gives writeTable's error).
void writeTableFile(const Table& table, const std::string& path);
void writeTableFile(const ColumnTable& table, const std::string& path);

} // namespace store
