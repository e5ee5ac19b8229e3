#pragma once

// Takes apart a run of whole <row> elements of a worksheet's <sheetData>, as Excel and the
// libraries that write workbooks write them: rows of cells, each cell with its reference, type
// and style and a value (<v>), an inline string (<is><t>) or a formula's cached value after
// its <f>. Entities are decoded; a text of white space alone counts as empty, as the XML parser
// of the whole part has it. Faster and smaller than building the rows' nodes: the whole part
// is parsed as a document only where the scanner meets anything else (a comment, a CDATA
// section, rich text, an element it does not know, markup it cannot read), so that such a
// part is read, or refused, exactly as before.
//
// The text is read in place, as an XML parser in place reads it: values are decoded where they
// stand and ended with a NUL, so that no text is copied.

#include <string>

namespace spreadsheet {

// What a cell holds; every text is UTF-8 and NUL-terminated, in the scanned text itself.
struct ScannedCell {
    const char* reference = nullptr; // nullptr: no r attribute
    const char* type = nullptr;
    const char* style = nullptr;
    const char* value = "";      // the <v> text, "" when there is none
    const char* inlineText = ""; // the <is><t> text
    bool isInline = false;       // t="inlineStr"
};

class SheetDataHandler {
public:
    virtual ~SheetDataHandler() = default;
    // `reference` is the row's r attribute, nullptr without one.
    virtual void beginRow(const char* reference) = 0;
    virtual void cell(const ScannedCell& cell) = 0;
    virtual void endRow() = 0;
};

class SheetDataScanner {
public:
    // `prefix` is that of the sheetData element ("" or "x:"), which its rows and cells share.
    explicit SheetDataScanner(std::string prefix);

    // Hands the rows of [begin, end) to `handler`, changing the text as it reads it; false,
    // with some rows perhaps handed on, where the text is anything but whole rows (and white
    // space between them) that it reads.
    bool scan(char* begin, char* end, SheetDataHandler& handler);

private:
    struct Attributes {
        const char* reference = nullptr;
        const char* type = nullptr;
        const char* style = nullptr;
        bool selfClosing = false;
    };

    char* pastName(char* p, char* end, const char* name, std::size_t length) const;
    bool startTag(char*& at, char* end, const char* name, std::size_t length) const;
    bool attributes(char*& at, char* end, Attributes& found) const;
    bool text(char*& at, char* end, const char* name, std::size_t length, const char*& out) const;
    bool endTag(char*& at, char* end, const char* name, std::size_t length) const;
    bool cell(char*& at, char* end, SheetDataHandler& handler) const;

    std::string m_prefix;
};

} // namespace spreadsheet
