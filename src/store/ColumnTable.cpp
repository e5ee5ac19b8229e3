/*
 * Converts rows to typed column arrays and back, and changes how a column is stored when a value
 * does not fit. Values enter through the typed pushes or push(), where fitsTyped() decides between
 * the typed array and becomeValues(); texts start as dictionary codes and go to the arena through
 * becomeText() once the dictionary refuses one. These changes run one way, from codes to arena to
 * plain values. A null row still has a slot in its column's array, and a bitmap tells which slots
 * count. Row states live apart, in a map keyed by row index, so removing rows has to renumber that
 * map along with the columns.
 */
#include "store/ColumnTable.h"

#include "store/StoreError.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace store {

namespace {

// Keeps the entries of `values` whose `doomed` entry is false, in order.
template <class T> void keepRows(ColumnArray<T>& values, const std::vector<bool>& doomed)
{
    // Only the arrays that the column's storage uses have entries; the others are empty and must
    // not be walked against `doomed`.
    if (values.empty())
        return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!doomed[i]) {
            // Until the first doomed row both indexes are equal, and moving an element onto itself
            // is avoided.
            if (kept != i)
                values[kept] = std::move(values[i]);
            ++kept;
        }
    }
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(kept), values.end());
}

// Slack of a fifth plus 16 entries is tolerated: an array of 100 values is refitted only when its
// capacity passes 136.
template <class T> void shrinkWhenWasteful(ColumnArray<T>& values)
{
    if (values.capacity() > values.size() + values.size() / 5 + 16)
        values.shrink_to_fit();
}

using namespace datepacking;

// True when each field fits the bits that pack() gives it. A negative or larger field would spill
// into its neighbours, so such a date is kept as a plain value instead. Nanoseconds are not
// tested, as they are stored apart.
bool packable(const DateTime& dt)
{
    return dt.year >= 0 && dt.year < (1 << 14) && dt.month >= 0 && dt.month < 16 && dt.day >= 0 &&
           dt.day < 32 && dt.hour >= 0 && dt.hour < 32 && dt.minute >= 0 && dt.minute < 64 &&
           dt.second >= 0 && dt.second < 64 && dt.fractionDigits < 16;
}

// Needs a date that passed packable(), since nothing is masked here. The time 12:30 alone adds 12
// << 16 and 30 << 10, together 817152. The nanoseconds are left out; the caller has to store them.
std::int64_t pack(const DateTime& dt)
{
    return (std::int64_t(dt.year) << YearShift) | (std::int64_t(dt.month) << MonthShift) |
           (std::int64_t(dt.day) << DayShift) | (std::int64_t(dt.hour) << HourShift) |
           (std::int64_t(dt.minute) << MinuteShift) | (std::int64_t(dt.second) << SecondShift) |
           std::int64_t(dt.fractionDigits);
}

DateTime unpack(std::int64_t packed, std::uint32_t nanosecond)
{
    // Shifts the field down and masks off what stands above it: 817152 >> 10 is 798, and 798 & 63
    // gives back minute 30.
    const auto field = [packed](int shift, int bits) { return int((packed >> shift) & ((1 << bits) - 1)); };
    DateTime dt;
    dt.year = field(YearShift, 14);
    dt.month = field(MonthShift, 4);
    dt.day = field(DayShift, 5);
    dt.hour = field(HourShift, 5);
    dt.minute = field(MinuteShift, 6);
    dt.second = field(SecondShift, 6);
    dt.nanosecond = nanosecond;
    dt.fractionDigits = static_cast<std::uint8_t>(packed & 15);
    return dt;
}

// The storage a column starts with. UInt32 takes 64-bit slots because its upper half passes the
// signed 32-bit range.
ColumnValues::Storage storageFor(ColumnType type)
{
    using S = ColumnValues::Storage;
    switch (type) {
    case ColumnType::Text:
        return S::Codes; // until the column shows that its texts do not repeat
    case ColumnType::Boolean:
        return S::Boolean;
    case ColumnType::Int8:
    case ColumnType::UInt8:
    case ColumnType::Int16:
    case ColumnType::UInt16:
    case ColumnType::Int32:
        return S::Integer32;
    case ColumnType::UInt32:
    case ColumnType::Int64:
        return S::Integer64;
    case ColumnType::Single:
    case ColumnType::Double:
        return S::Real;
    case ColumnType::DateTime:
    case ColumnType::Date:
    case ColumnType::Time:
        return S::Date;
    default:
        return S::Values; // unsigned 64-bit, exact decimals, GUIDs, binary
    }
}

} // namespace

// ---- TextArena ------------------------------------------------------------------------------

TextArena::TextArena(const TextArena& other)
{
    *this = other;
}

// Block order and offsets stay the same, so references taken from `other` are valid in the copy
// too.
TextArena& TextArena::operator=(const TextArena& other)
{
    if (this == &other)
        return *this;
    m_blocks.clear();
    m_blocks.reserve(other.m_blocks.size());
    for (const Block& block : other.m_blocks) {
        Block copy;
        // A copy has room for what is there; the next text goes to a block of its own.
        copy.size = copy.used = block.used;
        copy.bytes = makeLargeBytes(block.used);
        std::memcpy(copy.bytes.get(), block.bytes.get(), block.used);
        m_blocks.push_back(std::move(copy));
    }
    return *this;
}

// Makes room for `size` bytes in one piece, sets `ref` to where they start and counts them as
// used; the caller must fill them all.
char* TextArena::room(std::size_t size, Ref& ref)
{
    // A text never spans two blocks, so whatever is left at the end of a block too small for it
    // stays unused.
    if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < size) {
        // A reference has 32 bits, 23 of them for the offset, which leaves 9 for the block number:
        // at most 512 blocks of 8 MB.
        if (m_blocks.size() >= (std::size_t(1) << (32 - kBlockBits)))
            throw StoreError(ErrorKind::Unsupported, std::string(), "the texts of one column pass 4 GB");
        Block block;
        // Blocks grow from 4 KB, so that a small table takes little; a text longer than a block
        // gets a block of its own, and stands at its start.
        std::size_t next = m_blocks.empty() ? 4096 : std::min(kBlockSize, 2 * m_blocks.back().size);
        // Texts announced by expect(): a block for them (and a little more), and no larger, so
        // that the last block ends up nearly full and shrink() has nothing to copy.
        if (m_expected > 0) {
            // An expectation of 1,000,000 bytes gives a block of 1,035,346; one above 8 MB is
            // served by several blocks, each taking its share off m_expected.
            next = std::min(kBlockSize, m_expected + m_expected / 32 + 4096);
            m_expected -= std::min(m_expected, next);
        }
        // A block larger than kBlockSize arises only for a single text that fills it entirely, so
        // no later text starts at an offset beyond 23 bits.
        block.size = std::max(size, next);
        block.bytes = makeLargeBytes(block.size);
        m_blocks.push_back(std::move(block));
    }
    Block& block = m_blocks.back();
    // Block number above, offset below: offset 100 in the third block gives 2 * 8388608 + 100 =
    // 16777316.
    ref = Ref((m_blocks.size() - 1) << kBlockBits) | Ref(block.used);
    char* at = block.bytes.get() + block.used;
    block.used += size;
    return at;
}

// Takes the texts that add() cannot place inline: those of 128 bytes or more, and those that need
// a new block.
TextArena::Ref TextArena::addSlowly(std::string_view text)
{
    unsigned char length[5];
    std::size_t lengthSize = 0;
    std::size_t n = text.size();
    // Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes 0xAC 0x02.
    // The loop runs at least once, so an empty text still gets its length byte of 0.
    do {
        length[lengthSize] = static_cast<unsigned char>(n & 0x7F);
        n >>= 7;
        if (n != 0)
            length[lengthSize] |= 0x80;
        ++lengthSize;
    } while (n != 0);
    Ref ref = 0;
    char* at = room(lengthSize + text.size(), ref);
    std::memcpy(at, length, lengthSize);
    std::memcpy(at + lengthSize, text.data(), text.size());
    return ref;
}

// Only the last block is refitted. References are offsets and survive this, but views handed out
// earlier by at() point into the old bytes. The refitted block is full, so the next text opens a
// new one.
void TextArena::shrink()
{
    if (m_blocks.empty())
        return;
    Block& last = m_blocks.back();
    // A block nearly full keeps its room: copying a large one would cost more than it gives.
    if (last.size - last.used < std::max<std::size_t>(4096, last.size / 16))
        return;
    LargeBytes fitted = makeLargeBytes(last.used);
    std::memcpy(fitted.get(), last.bytes.get(), last.used);
    last.bytes = std::move(fitted);
    last.size = last.used;
}

// ---- TextDictionary -------------------------------------------------------------------------

int TextDictionary::find(std::string_view text) const
{
    // A text above kMaxEntrySize is never an entry, and keyOf() handles no more than 16 bytes.
    if (m_slots.empty() || text.size() > kMaxEntrySize)
        return -1;
    const Key key = keyOf(text);
    const std::uint64_t h = hashOf(key);
    // Starts at the same slot as codeOfKey() and steps the same way; the two and growSlots() must
    // agree. The walk ends because free slots always remain. Unlike codeOf(), this does not count
    // as a look-up and leaves the repeat checks alone.
    for (std::size_t slot = static_cast<std::size_t>(h >> 40) & (m_slots.size() - 1);;
         slot = (slot + 1) & (m_slots.size() - 1)) {
        const Slot found = m_slots[slot];
        if (found.code == 0)
            return -1;
        // The tag settles most mismatches without touching m_keys; equal tags can still belong to
        // different texts, so the key decides.
        if (found.tag == static_cast<std::uint32_t>(h) && m_keys[found.code - 1] == key)
            return static_cast<int>(found.code - 1);
    }
}

// Called by codeOfKey() with the free slot where its search ended, so the text is known to be new.
// A refusal changes nothing but the look-up count, and texts already entered keep being found.
int TextDictionary::add(std::string_view text, const Key& key, std::uint32_t tag, std::size_t slot)
{
    // The look-up now running is counted already. At 256 look-ups, 225 entries are refused (1800 >
    // 1792) while 224 still pass; from 1024 entries on, at least two look-ups per entry are
    // required.
    if (m_entries.size() >= kMaxEntries ||
        (m_entries.size() >= kRepeatCheckFrom && 2 * m_entries.size() > m_lookUps) ||
        (m_lookUps >= kEarlyCheckFrom && 8 * m_entries.size() > 7 * m_lookUps))
        return -1;
    m_entries.emplace_back(text);
    m_keys.push_back(key);
    // The size after the insertion is the new code plus one, which keeps 0 free to mean an empty
    // slot.
    m_slots[slot] = Slot{tag, static_cast<std::uint32_t>(m_entries.size())};
    // With 64 slots this happens at the 16th entry. It must come after the key is stored, as
    // growSlots() refills the table from m_keys.
    if (4 * m_entries.size() >= m_slots.size())
        growSlots();
    return static_cast<int>(m_entries.size() - 1);
}

// Twice the slots, so that at most a quarter are taken and nearly every look-up ends at its
// first slot: a second step is a branch that the processor cannot foresee.
void TextDictionary::growSlots()
{
    // Slot positions depend on the table size, so the old slots are dropped and each key is placed
    // anew. Codes do not change, and rows that hold them stay valid.
    m_slots.assign(2 * m_slots.size(), Slot{});
    for (std::size_t code = 0; code < m_keys.size(); ++code) {
        const std::uint64_t h = hashOf(m_keys[code]);
        std::size_t slot = static_cast<std::size_t>(h >> 40) & (m_slots.size() - 1);
        // No comparison of keys is needed, because each entry is there only once.
        while (m_slots[slot].code != 0)
            slot = (slot + 1) & (m_slots.size() - 1);
        m_slots[slot] = Slot{static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(code + 1)};
    }
}

// ---- ColumnValues ---------------------------------------------------------------------------

ColumnValues::ColumnValues(ColumnType type) : m_storage(storageFor(type)) {}

// m_nanos has entries only once some date of the column brought a fraction, so it may be read only
// behind m_fractions.
DateTime ColumnValues::date(std::size_t row) const
{
    return unpack(m_int64[row], m_fractions ? m_nanos[row] : 0);
}

Value ColumnValues::value(std::size_t row) const
{
    // The slot of a null row in a typed array holds a filler or an old value, so the bitmap is
    // asked first. Plain values hold their null themselves, and that one is returned.
    if (isNull(row))
        return m_storage == Storage::Values ? m_values[row] : Value();
    switch (m_storage) {
    case Storage::Integer32:
        return Value::integer(m_int32[row]);
    case Storage::Integer64:
        return Value::integer(m_int64[row]);
    case Storage::Real:
        return Value::real(m_real[row]);
    case Storage::Boolean:
        return Value::boolean(m_bool[row] != 0);
    case Storage::Date:
        return Value::dateTime(date(row));
    case Storage::Text:
    case Storage::Codes: {
        const std::string_view t = text(row);
        return Value::text(t.data(), t.size());
    }
    case Storage::Values:
        return m_values[row];
    }
    return Value();
}

// Text into a column of codes that cannot take it (it turns to an arena), into an arena, or into
// a column of another storage.
void ColumnValues::pushTextSlowly(std::string_view text)
{
    // becomeText() changes m_storage, so a column of codes goes on below as an arena column.
    if (m_storage == Storage::Codes)
        becomeText();
    if (m_storage != Storage::Text)
        return push(Value::text(text.data(), text.size()));
    grow();
    m_refs.push_back(m_arena.add(text));
    markPresent(m_size++);
}

// A value out of range for Integer32, such as 3,000,000,000, does not widen the column to
// Integer64: push() turns it to plain values.
void ColumnValues::pushIntegerSlowly(std::int64_t v)
{
    if (m_storage == Storage::Integer32 && v >= std::numeric_limits<std::int32_t>::min() &&
        v <= std::numeric_limits<std::int32_t>::max()) {
        grow();
        m_int32.push_back(static_cast<std::int32_t>(v));
        markPresent(m_size++);
        return;
    }
    if (m_storage == Storage::Integer64) {
        grow();
        m_int64.push_back(v);
        markPresent(m_size++);
        return;
    }
    push(Value::integer(v));
}

void ColumnValues::pushRealSlowly(double v)
{
    // Here push() finds that the value does not fit and turns the column to plain values, so a
    // real pushed to an integer column is neither rounded nor lost.
    if (m_storage != Storage::Real)
        return push(Value::real(v));
    grow();
    m_real.push_back(v);
    markPresent(m_size++);
}

void ColumnValues::pushBoolean(bool v)
{
    if (m_storage != Storage::Boolean)
        return push(Value::boolean(v));
    grow();
    m_bool.push_back(v ? 1 : 0);
    markPresent(m_size++);
}

void ColumnValues::pushDate(const DateTime& v)
{
    // Either condition makes fitsTyped() fail in push(), so the date ends among plain values and
    // the call does not come back here.
    if (m_storage != Storage::Date || !packable(v))
        return push(Value::dateTime(v));
    grow();
    m_int64.push_back(pack(v));
    if (v.nanosecond != 0 && !m_fractions) {
        // The first fraction gives the earlier rows their zeros. m_size does not count this row
        // yet: as the fourth row it adds three zeros here, and its own entry follows below.
        m_nanos.assign(m_size, 0);
        m_fractions = true;
    }
    if (m_fractions)
        m_nanos.push_back(v.nanosecond);
    markPresent(m_size++);
}

// Must accept no more than the typed pushes do; otherwise push() and a typed push would call each
// other without end. Kinds are not converted: an integer does not fit a Real column, so that it is
// read back as an integer.
bool ColumnValues::fitsTyped(const Value& v) const
{
    switch (m_storage) {
    case Storage::Integer32:
        return v.kind() == Value::Kind::Integer &&
               v.asInteger() >= std::numeric_limits<std::int32_t>::min() &&
               v.asInteger() <= std::numeric_limits<std::int32_t>::max();
    case Storage::Integer64:
        return v.kind() == Value::Kind::Integer;
    case Storage::Real:
        return v.kind() == Value::Kind::Real;
    case Storage::Boolean:
        return v.kind() == Value::Kind::Boolean;
    case Storage::Date:
        return v.kind() == Value::Kind::DateTime && packable(v.asDateTime());
    case Storage::Text:
    case Storage::Codes:
        return v.kind() == Value::Kind::Text;
    case Storage::Values:
        return true;
    }
    return false;
}

void ColumnValues::push(const Value& v)
{
    // Plain values store the null itself and go on below; typed arrays need only a filler and a
    // clear bit.
    if (v.isNull() && m_storage != Storage::Values)
        return pushNull();
    if (!fitsTyped(v))
        becomeValues();
    if (m_storage == Storage::Values) {
        grow();
        m_values.push_back(v);
        // m_size is still the index of the new row here; its bit was cleared when grow() added the
        // word.
        if (!v.isNull())
            markPresent(m_size);
        ++m_size;
        return;
    }
    // Only kinds that fit the column get this far, so each of these calls stores the value and
    // none returns to push().
    switch (v.kind()) {
    case Value::Kind::Integer:
        return pushInteger(v.asInteger());
    case Value::Kind::Real:
        return pushReal(v.asReal());
    case Value::Kind::Boolean:
        return pushBoolean(v.asBoolean());
    case Value::Kind::DateTime:
        return pushDate(v.asDateTime());
    case Value::Kind::Text:
        return pushText(v.asText());
    default:
        break;
    }
}

// Writes the slot only; set() checks beforehand that the value fits and updates the null bit
// afterwards.
void ColumnValues::store(std::size_t row, const Value& v)
{
    switch (m_storage) {
    case Storage::Integer32:
        m_int32[row] = static_cast<std::int32_t>(v.asInteger());
        break;
    case Storage::Integer64:
        m_int64[row] = v.asInteger();
        break;
    case Storage::Real:
        m_real[row] = v.asReal();
        break;
    case Storage::Boolean:
        m_bool[row] = v.asBoolean() ? 1 : 0;
        break;
    case Storage::Date: {
        const DateTime& dt = v.asDateTime();
        m_int64[row] = pack(dt);
        if (dt.nanosecond != 0 && !m_fractions) {
            // Unlike in pushDate(), the row is already counted in m_size, so the zeros cover it
            // too.
            m_nanos.assign(m_size, 0);
            m_fractions = true;
        }
        // Written even when zero, as the row's former date may have left a fraction.
        if (m_fractions)
            m_nanos[row] = dt.nanosecond;
        break;
    }
    case Storage::Codes: {
        // A new text is added to the dictionary, and the entry of the replaced text stays even if
        // no row uses it any more.
        const int code = m_dictionary.codeOf(v.asText());
        if (code >= 0) {
            m_codes[row] = static_cast<std::uint16_t>(code);
            break;
        }
        // Moves every row to the arena, this one with its old text; the new text then replaces
        // that reference below.
        becomeText();
        [[fallthrough]];
    }
    case Storage::Text:
        m_refs[row] = m_arena.add(v.asText()); // the old text stays in the arena, unused
        break;
    case Storage::Values:
        m_values[row] = v;
        break;
    }
}

void ColumnValues::set(std::size_t row, const Value& v)
{
    if (v.isNull() && m_storage != Storage::Values) {
        // The slot keeps its old content, which isNull() hides.
        markNull(row);
        return;
    }
    if (!fitsTyped(v))
        becomeValues();
    // The bit is set only after storing: store() may call becomeText(), which must still see a
    // formerly null row as null. Its filler code 0 may have no entry in the dictionary.
    store(row, v);
    if (v.isNull())
        markNull(row);
    else
        markPresent(row);
}

// Reads every row back as a Value and starts over as a plain column. No method turns the column
// back to a typed array, even if the value that caused this is replaced.
void ColumnValues::becomeValues()
{
    if (m_storage == Storage::Values)
        return;
    // Collected in a local array first, because the assignment below replaces the arrays that
    // value() reads.
    ColumnArray<Value> values;
    values.reserve(m_size);
    for (std::size_t row = 0; row < m_size; ++row)
        values.push_back(value(row));
    *this = ColumnValues(ColumnType::Binary); // the storage of plain values
    const std::size_t size = values.size();
    m_values = std::move(values);
    m_present.assign((size + 63) / 64, 0);
    for (std::size_t row = 0; row < size; ++row)
        if (!m_values[row].isNull())
            markPresent(row);
    m_size = size;
}

// Moves a column of codes to the arena. A text that repeated is written once for each row that has
// it.
void ColumnValues::becomeText()
{
    ColumnArray<TextArena::Ref> refs;
    // The capacity rather than the size, so that room reserved for a read in progress carries over
    // to the references.
    refs.reserve(std::max(m_codes.capacity(), std::size_t(64)));
    // A null row has code 0 only as a filler and must not be looked up; its reference 0 is a
    // filler too.
    for (std::size_t row = 0; row < m_size; ++row)
        refs.push_back(isNull(row) ? 0 : m_arena.add(m_dictionary.at(m_codes[row])));
    m_refs = std::move(refs);
    // Taken before the codes are dropped: it stands for the number of rows the column was reserved
    // for.
    const std::size_t expectedRows = m_codes.capacity();
    m_codes = {};
    m_dictionary = TextDictionary();
    m_storage = Storage::Text;
    expectTexts(expectedRows);
}

// `doomed` needs an entry for each row. Texts of removed rows stay in the arena or the dictionary,
// as only references and codes are taken out.
void ColumnValues::removeRows(const std::vector<bool>& doomed)
{
    ColumnArray<std::uint64_t> present;
    present.reserve(m_present.size());
    std::size_t kept = 0;
    for (std::size_t row = 0; row < m_size; ++row) {
        if (doomed[row])
            continue;
        // Surviving rows get new bit positions, so the bitmap is rebuilt, with a new word for the
        // rows kept as number 0, 64, 128 and so on.
        if ((kept & 63) == 0)
            present.push_back(0);
        if (!isNull(row))
            present[kept >> 6] |= std::uint64_t(1) << (kept & 63);
        ++kept;
    }
    // Not earlier, as isNull() reads the old bitmap by old row numbers throughout the loop.
    m_present = std::move(present);
    keepRows(m_int32, doomed);
    keepRows(m_int64, doomed);
    keepRows(m_real, doomed);
    keepRows(m_bool, doomed);
    keepRows(m_nanos, doomed);
    keepRows(m_refs, doomed);
    keepRows(m_codes, doomed);
    keepRows(m_values, doomed);
    m_size = kept;
}

void ColumnValues::reserve(std::size_t rows)
{
    m_present.reserve((rows + 63) / 64);
    switch (m_storage) {
    case Storage::Integer32:
        m_int32.reserve(rows);
        break;
    case Storage::Integer64:
    case Storage::Date:
        m_int64.reserve(rows);
        break;
    case Storage::Real:
        m_real.reserve(rows);
        break;
    case Storage::Boolean:
        m_bool.reserve(rows);
        break;
    case Storage::Text:
        m_refs.reserve(rows);
        expectTexts(rows);
        break;
    case Storage::Codes:
        // Should the column leave its codes later, becomeText() reads this capacity as the number
        // of rows to expect.
        m_codes.reserve(rows);
        break;
    case Storage::Values:
        m_values.reserve(rows);
        break;
    }
}

// The arena's room for `rows` rows in all, from the bytes of the texts there so far.
void ColumnValues::expectTexts(std::size_t rows)
{
    // Without rows there is no average to take, and with no more rows to come the unsigned
    // difference would wrap.
    if (m_size == 0 || rows <= m_size)
        return;
    // The average is rounded down and null rows count in it: 12,500 bytes in 1,000 rows with 5,000
    // expected give 12 * 4,000 = 48,000 bytes. It only sizes blocks, so a wrong guess costs room
    // but no data.
    m_arena.expect(m_arena.bytes() / m_size * (rows - m_size));
}

void ColumnValues::shrink()
{
    // Codes save memory only where texts repeat: a column of mostly different texts (a small
    // table's names) keeps them in an arena.
    if (m_storage == Storage::Codes && 2 * m_dictionary.size() > m_size)
        becomeText();
    shrinkWhenWasteful(m_present);
    shrinkWhenWasteful(m_int32);
    shrinkWhenWasteful(m_int64);
    shrinkWhenWasteful(m_real);
    shrinkWhenWasteful(m_bool);
    shrinkWhenWasteful(m_nanos);
    shrinkWhenWasteful(m_refs);
    shrinkWhenWasteful(m_codes);
    shrinkWhenWasteful(m_values);
    m_arena.shrink();
}

// ---- ColumnTable ----------------------------------------------------------------------------

PendingRow::PendingRow(const PendingRow& other)
    : status(other.status), change(other.change ? std::make_unique<RowChange>(*other.change) : nullptr)
{
}

// The change is copied in depth, so each PendingRow owns its own; a missing change stays missing.
PendingRow& PendingRow::operator=(const PendingRow& other)
{
    if (this != &other) {
        status = other.status;
        change = other.change ? std::make_unique<RowChange>(*other.change) : nullptr;
    }
    return *this;
}

// Column i of the table belongs to schema.columns[i]. `schema` is a public member, and altering it
// later does not adjust m_columns.
ColumnTable::ColumnTable(Schema declared) : schema(std::move(declared))
{
    m_columns.reserve(schema.columns.size());
    for (const Column& column : schema.columns)
        m_columns.emplace_back(column.type);
}

ColumnTable ColumnTable::fromRows(const Table& table)
{
    ColumnTable columns(table.schema);
    columns.reserve(table.rows.size());
    const std::size_t count = columns.columnCount();
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
        const Row& source = table.rows[row];
        // Values beyond the declared columns are dropped; columns that a short row does not reach
        // get their null from endPushedRow().
        for (std::size_t c = 0; c < count && c < source.values.size(); ++c)
            columns.m_columns[c].push(source.values[c]);
        columns.endPushedRow();
        // Plain rows are not entered, so the overlay stays as small as the number of pending rows.
        if (source.status != RowStatus::Unmodified || source.change)
            columns.setPending(row, source.status,
                               source.change ? std::make_unique<RowChange>(*source.change) : nullptr);
    }
    columns.deletedRows = table.deletedRows;
    return columns;
}

Table ColumnTable::toRows() const&
{
    Table table;
    table.schema = schema;
    table.rows.reserve(m_rowCount);
    for (std::size_t r = 0; r < m_rowCount; ++r)
        table.rows.push_back(row(r));
    table.deletedRows = deletedRows;
    return table;
}

// Only the declarations and the deleted rows are moved; values and pending changes are still
// copied row by row. The table is left without its declarations.
Table ColumnTable::toRows() &&
{
    Table table;
    table.rows.reserve(m_rowCount);
    for (std::size_t r = 0; r < m_rowCount; ++r)
        table.rows.push_back(row(r));
    table.schema = std::move(schema);
    table.deletedRows = std::move(deletedRows);
    return table;
}

std::vector<Value> ColumnTable::rowValues(std::size_t row) const
{
    std::vector<Value> values;
    values.reserve(m_columns.size());
    for (const ColumnValues& column : m_columns)
        values.push_back(column.value(row));
    return values;
}

Row ColumnTable::row(std::size_t index) const
{
    Row row(rowValues(index), status(index));
    if (const RowChange* pendingChange = change(index))
        row.change = std::make_unique<RowChange>(*pendingChange);
    return row;
}

RowStatus ColumnTable::status(std::size_t row) const
{
    // Saves hashing the row number in the usual case of a table without pending rows.
    if (m_pending.empty())
        return RowStatus::Unmodified;
    const auto found = m_pending.find(row);
    return found == m_pending.end() ? RowStatus::Unmodified : found->second.status;
}

// The pointer belongs to the overlay and lasts only until the row's entry is replaced, erased or
// moved, as by setPending(), removeRows() or commit().
const RowChange* ColumnTable::change(std::size_t row) const
{
    if (m_pending.empty())
        return nullptr;
    const auto found = m_pending.find(row);
    return found == m_pending.end() ? nullptr : found->second.change.get();
}

PendingRow* ColumnTable::pending(std::size_t row)
{
    const auto found = m_pending.find(row);
    return found == m_pending.end() ? nullptr : &found->second;
}

// Replaces the whole entry: a change held before is lost unless the caller passes it again. An
// unmodified row that carries a change does stay in the overlay.
void ColumnTable::setPending(std::size_t row, RowStatus status, std::unique_ptr<RowChange> change)
{
    if (status == RowStatus::Unmodified && !change) {
        m_pending.erase(row);
        return;
    }
    m_pending[row] = PendingRow(status, std::move(change));
}

bool ColumnTable::hasPendingChanges() const
{
    if (!deletedRows.empty())
        return true;
    // The statuses have to be checked, as an entry may be unmodified and only carry a change; that
    // alone does not count as pending.
    for (const auto& [row, state] : m_pending)
        if (state.status != RowStatus::Unmodified)
            return true;
    return false;
}

void ColumnTable::appendRow(RowStatus status)
{
    for (ColumnValues& column : m_columns)
        column.pushNull();
    ++m_rowCount;
    setPending(m_rowCount - 1, status, nullptr);
}

void ColumnTable::appendRow(const std::vector<Value>& values, RowStatus status,
                            std::unique_ptr<RowChange> change)
{
    // Surplus values are ignored and missing ones become null in endPushedRow().
    for (std::size_t c = 0; c < m_columns.size() && c < values.size(); ++c)
        m_columns[c].push(values[c]);
    endPushedRow();
    setPending(m_rowCount - 1, status, std::move(change));
}

// A column that got its value is one longer than m_rowCount, which does not count the row yet.
// With 5 rows complete, a column still at 5 was skipped and gets a null.
void ColumnTable::endPushedRow()
{
    for (ColumnValues& column : m_columns)
        if (column.size() == m_rowCount)
            column.pushNull();
    ++m_rowCount;
}

void ColumnTable::removeRows(const std::vector<bool>& doomed)
{
    for (ColumnValues& column : m_columns)
        column.removeRows(doomed);
    std::size_t kept = 0;
    // Stays empty when there is nothing to renumber, which the loop below also uses as its test.
    std::vector<std::size_t> newIndex(m_pending.empty() ? 0 : m_rowCount);
    for (std::size_t row = 0; row < m_rowCount; ++row) {
        if (!newIndex.empty())
            newIndex[row] = kept;
        if (!doomed[row])
            ++kept;
    }
    if (!m_pending.empty()) {
        // A second map is filled because new indexes may equal old ones not yet visited. Surviving
        // rows have distinct new indexes, so no entry is refused. The entries of doomed rows are
        // dropped, and deletedRows is left to the caller.
        std::unordered_map<std::size_t, PendingRow> moved;
        moved.reserve(m_pending.size());
        for (auto& [row, state] : m_pending)
            if (!doomed[row])
                moved.emplace(newIndex[row], std::move(state));
        m_pending = std::move(moved);
    }
    m_rowCount = kept;
}

// The columns already hold the current values, so nothing in them has to change; what goes is the
// record of the original values and states.
void ColumnTable::commit()
{
    m_pending.clear();
    deletedRows.clear();
}

void ColumnTable::reserve(std::size_t rows)
{
    for (ColumnValues& column : m_columns)
        column.reserve(rows);
}

void ColumnTable::shrink()
{
    for (ColumnValues& column : m_columns)
        column.shrink();
}

} // namespace store
