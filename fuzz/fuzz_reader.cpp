// Fuzz target: any bytes given to the table reader either read as a table or give a
// StoreError, never a crash. Each input is read in ways that must agree with each other: from
// memory, and from a file through a window of a few bytes (its size taken from the input, so
// that the window ends inside names, values and character references), which must give the
// same table or the same error; and what reads must read the same through the XML tree as
// through the one-pass scanner. What reads (and is flat) must also write, read back to the same
// columns, rows and pending changes, and rewrite to the same bytes.

#include "store/AdoXml.h"
#include "store/StoreError.h"
#include "store/TextWindow.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Outcome {
    store::Table table;
    std::string error; // "kind: problem", or "" when the bytes read
};

template <class Read> Outcome outcomeOf(Read&& read)
{
    Outcome outcome;
    try {
        outcome.table = read();
    } catch (const store::StoreError& e) {
        outcome.error = std::to_string(static_cast<int>(e.kind())) + ": " + e.problem();
    }
    return outcome;
}

[[noreturn]] void fault(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "fuzz_reader: %s %s\n", what, detail.c_str());
    std::abort();
}

bool sameRows(const store::Table& a, const store::Table& b)
{
    if (a.rows.size() != b.rows.size() || a.deletedRows != b.deletedRows)
        return false;
    for (std::size_t i = 0; i < a.rows.size(); ++i) {
        const store::Row& x = a.rows[i];
        const store::Row& y = b.rows[i];
        if (x.values != y.values || x.status != y.status || bool(x.change) != bool(y.change))
            return false;
        if (x.change &&
            (x.change->original != y.change->original || x.change->assigned != y.change->assigned))
            return false;
    }
    return true;
}

// The same columns: names, types and, where a column kept its attribute name (a rewrite gives
// an alias to a name that cannot stand as an attribute), its declarations. A row type declared
// without attributes is written with the platform's own.
bool sameColumns(const store::Table& a, const store::Table& b)
{
    if (a.schema.columns.size() != b.schema.columns.size() ||
        a.schema.hierarchical != b.schema.hierarchical ||
        (!a.schema.elementTypeAttributes.empty() &&
         a.schema.elementTypeAttributes != b.schema.elementTypeAttributes))
        return false;
    for (std::size_t i = 0; i < a.schema.columns.size(); ++i) {
        const store::Column& x = a.schema.columns[i];
        const store::Column& y = b.schema.columns[i];
        if (x.name != y.name || x.type != y.type || x.dbType != y.dbType || x.scale != y.scale ||
            x.typeOnAttributeType != y.typeOnAttributeType)
            return false;
        if (x.xmlName == y.xmlName && (x.attributeTypeAttributes != y.attributeTypeAttributes ||
                                       x.datatypeAttributes != y.datatypeAttributes))
            return false;
    }
    return true;
}

bool sameTable(const store::Table& a, const store::Table& b)
{
    if (!sameColumns(a, b) || !sameRows(a, b))
        return false;
    for (std::size_t i = 0; i < a.schema.columns.size(); ++i) {
        if (a.schema.columns[i].xmlName != b.schema.columns[i].xmlName)
            return false;
    }
    return true;
}

void expectSame(const char* what, const Outcome& a, const Outcome& b)
{
    if (a.error != b.error)
        fault(what, "gives different errors: '" + a.error + "' and '" + b.error + "'");
    if (a.error.empty() && !sameTable(a.table, b.table))
        fault(what, "gives a different table");
}

// The input as a file that the reader can open by name: a memory file, used again for each input.
const std::string& asFile(const std::uint8_t* data, std::size_t size)
{
    static const int fd = ::memfd_create("fuzz-input", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0)
        fault("cannot make the input file");
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            fault("cannot write the input file");
        done += static_cast<std::size_t>(n);
    }
    return path;
}

// A window size from the input's bytes: mostly a few bytes, sometimes the program's own.
std::size_t windowFor(std::string_view bytes)
{
    static constexpr std::size_t sizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 13, 16, 31, 64, 257, 65536};
    std::uint32_t hash = 2166136261u;
    for (const char c : bytes.substr(0, 256))
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return sizes[hash % (sizeof sizes / sizeof sizes[0])];
}

// UTF-16 as the reader sniffs it; a comment appended in UTF-8 would not be text there.
bool looksLikeUtf16(std::string_view b)
{
    return b.size() >= 2 && ((b[0] == '\xFF' && b[1] == '\xFE') || (b[0] == '\xFE' && b[1] == '\xFF') ||
                             (b[0] == '<' && b[1] == '\0') || (b[0] == '\0' && b[1] == '<'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Outcome memory = outcomeOf([&] { return store::readTable(bytes, "fuzz.xml"); });

    store::setFileWindowBytesForTesting(windowFor(bytes));
    const Outcome file = outcomeOf([&] { return store::readTableFile(asFile(data, size)); });
    store::setFileWindowBytesForTesting(0);
    expectSame("the file reader", memory, file);
    if (!memory.error.empty())
        return 0;

    // After the root a comment changes no content, but the one-pass scanner does not take it:
    // the file is then read through the XML tree.
    if (!looksLikeUtf16(bytes)) {
        const std::string withComment = std::string(bytes) + "<!-- through the tree -->";
        expectSame("the tree reader", memory,
                   outcomeOf([&] { return store::readTable(withComment, "fuzz.xml"); }));
    }

    const store::Table& table = memory.table;
    if (table.schema.hierarchical)
        return 0;
    std::string written;
    try {
        written = store::writeTable(table, "fuzz.xml");
    } catch (const store::StoreError& e) {
        // Only values that no file can hold may be refused, and the reader makes none.
        fault("the writer refused what was read:", e.what());
    }
    const Outcome again = outcomeOf([&] { return store::readTable(written, "rewritten.xml"); });
    if (!again.error.empty())
        fault("what was written does not read:", again.error);
    if (!sameColumns(table, again.table) || !sameRows(table, again.table))
        fault("what was written reads back to another table");
    if (store::writeTable(again.table, "rewritten.xml") != written)
        fault("a rewrite gives other bytes");
    return 0;
}
