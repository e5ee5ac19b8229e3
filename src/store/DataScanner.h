#pragma once

// Reads the data section of a table file straight from its text, in one pass, without
// building an XML tree: the rows are most of a file, and a tree of them costs more time and
// memory than the values themselves. The scanner takes only the plain form the recordset
// platform writes (rows of attributes, the blocks of pending changes, the five predefined
// entities and character references) and is at least as strict as the XML parser about it.
// For anything else it gives up, and the caller reads the file through the XML tree, which
// then decides whether the file is good and what is wrong with it. Not part of the store's
// public interface.

#include "store/RowBuilder.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace store {

class DataScanner {
public:
    // The names that the data section uses, as the root element declares them.
    struct Names {
        std::string rowset;     // prefix bound to the rowset namespace ("rs")
        std::string row;        // prefix bound to the row schema ("z")
        std::string rowElement; // local name of a row element ("row")
    };

    // `text` is the rest of the file after the `<rs:data>` start tag, as checked UTF-8.
    DataScanner(std::string_view text, const Names& names, RowBuilder& builder);

    // Reads every row into the builder, then checks that only the end of the root element
    // follows. False when the section holds something that the scanner does not take; the
    // builder then holds a part of the rows, to be thrown away. Errors in values are thrown
    // by the builder (StoreError).
    bool read();

private:
    enum class RowKind { Plain, Inserted, Deleted };

    bool readUpdate();
    bool readBlock(const std::string& endTag, RowKind kind);
    bool readRow(); // the attributes and end of a row element whose name has been taken
    bool readAttribute();
    bool readAnyAttribute();
    bool readName(std::string_view& name);
    bool readValueAfterQuote(char quote, std::string_view& value);
    [[gnu::noinline]] bool readDecodedValue(const char* start, char quote, std::string_view& value);
    bool readReference();
    bool readEndOfFile();

    bool takeRowStart();
    bool take(std::string_view literal);
    bool takeTag(std::string_view open);
    bool skipSpace(); // true when there was some
    bool atEnd() const { return m_pos == m_end; }

    // The tags of the data section with the file's rowset prefix: "<rs:update", "</rs:update"...
    struct Tags {
        std::string update, updateEnd, original, originalEnd, insert, insertEnd, deleteStart, deleteEnd,
            dataEnd;
    };

    const char* m_pos;
    const char* m_end;
    RowBuilder& m_builder;
    bool m_usable = true;    // false when the names cannot be read without resolving namespaces
    std::string m_rowStart;  // "<z:row"
    std::string m_forceNull; // "rs:forcenull"
    Tags m_tags;
    // Per column, "name='" when the name can stand as an attribute name (so that an exact
    // match of these bytes at the cursor is the attribute), else "".
    std::vector<std::string> m_attributeStarts;
    std::string m_decoded; // a value with entity or character references, decoded
};

} // namespace store
