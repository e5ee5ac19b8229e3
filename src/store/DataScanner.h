#pragma once

// Reads the data section of a table file straight from its text, in one pass, without
// building an XML tree: the rows are most of a file, and a tree of them costs more time and
// memory than the values themselves. The scanner takes only the plain form the recordset
// platform writes (rows of attributes, the blocks of pending changes, the five predefined
// entities and character references) and is at least as strict as the XML parser about it.
// For anything else it gives up, and the caller reads the file through the XML tree, which
// then decides whether the file is good and what is wrong with it. The text comes through a
// TextWindow, so a file need not be in memory whole: the scanner reads on between pieces
// (tags and rows), and reads a piece again when it stood across the end of the window. Not
// part of the store's public interface.

#include "store/RowBuilder.h"
#include "store/TextWindow.h"

#include <cstddef>
#include <cstdint>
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

    // Reads from `start`, the position in window.text() just after the `<rs:data>` start tag.
    DataScanner(TextWindow& window, const char* start, const Names& names, RowBuilder& builder);

    // Reads every row into the builder, reading on through the window, then checks that only
    // the end of the root element follows. False when the section holds something that the
    // scanner does not take (or the file cannot be read on); the builder then holds a part of
    // the rows, to be thrown away. Errors in values are thrown by the builder (StoreError).
    bool read();

private:
    // Where in the data section the next piece stands.
    enum class Place {
        Data,
        UpdateStart,
        Original,
        OriginalEnd,
        Changed,
        UpdateEnd,
        Insert,
        Delete,
        AfterData,
        AfterRoot
    };

    // When fewer bytes than this are left in the window before a piece, it reads on first, so
    // that most pieces stand whole in it.
    static constexpr std::size_t kLookAhead = 4096;
    // After this many plain rows the size of the file tells how many rows to make room for.
    static constexpr std::size_t kRowsBeforeEstimate = 256;

    bool readPiece();
    bool readPieceAt();
    bool readPlainRows();
    bool takeTagTo(std::string_view tag, Place next);
    void expectTheRest();
    bool onlySpaceToTheEnd();
    bool readOn(const char* from, std::size_t wanted);
    bool readRow(); // the attributes and end of a row element whose name has been taken
    void readColumnsInOrder();
    template <class Steps> [[gnu::always_inline]] inline void readColumnsInOrderWith();
    void readColumnsInOrderAvx2();
    bool readAttribute();
    bool readAnyAttribute();
    bool readName(std::string_view& name);
    [[gnu::always_inline]] inline bool readValueAfterQuote(char quote, std::string_view& value);
    [[gnu::noinline]] bool readDecodedValue(const char* start, char quote, std::string_view& value);
    [[gnu::always_inline]] inline bool acceptValue(std::string_view value);
    bool readReference();

    [[gnu::always_inline]] inline bool takeRowStart();
    [[gnu::always_inline]] inline bool take(std::string_view literal);
    [[gnu::always_inline]] inline bool takeStartOf(std::size_t column);
    bool takeTag(std::string_view open);
    [[gnu::always_inline]] inline bool skipSpace(); // true when there was some
    bool atEnd() const { return m_pos == m_end; }

    // The tags of the data section with the file's rowset prefix: "<rs:update", "</rs:update"...
    struct Tags {
        std::string update, updateEnd, original, originalEnd, insert, insertEnd, deleteStart, deleteEnd,
            dataEnd;
    };

    TextWindow& m_window;
    const char* m_pos;
    const char* m_end;
    const char* m_pieceStart = nullptr; // where the piece being read is read again from
    std::size_t m_dataStart;            // offset in the text of the first byte of the data section
    Place m_place = Place::Data;
    RowBuilder& m_builder;
    bool m_usable = true;    // false when the names cannot be read without resolving namespaces
    bool m_checkValues;      // the window's bytes are not checked: each value is checked here
    bool m_refused = false;  // a value is no UTF-8: the file goes to the whole read at once
    std::string m_rowStart;  // "<z:row"
    std::string m_forceNull; // "rs:forcenull"
    Tags m_tags;
    // Per column, "name='" when the name can stand as an attribute name (so that an exact
    // match of these bytes at the cursor is the attribute), else "". Up to 32 bytes of it are
    // also kept padded to 32 bytes, with a bit per byte that counts, to be compared in one or
    // two wide steps.
    std::vector<std::string> m_attributeStarts;
    struct WideStart {
        char bytes[32];
        std::uint32_t mask;
        std::uint32_t size; // 0: not to be compared this way
    };
    std::vector<WideStart> m_wideStarts;
    bool m_avx2 = false;   // the loop over the fields in order runs 32 bytes a step
    std::string m_decoded; // a value with entity or character references, decoded
};

} // namespace store
