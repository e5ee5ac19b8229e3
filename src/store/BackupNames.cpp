/*
 * Reads backup file names into Backup records, builds new names, and gives the text, day number
 * and sort order made from them. A name is tried as the numbered form first, then as the older
 * one; the separator inside the stamp, 'T' or '-', keeps the two apart. Both parsers store the
 * stamp with '-', so the functions that take a parsed Backup can cut it at the same fixed
 * positions. Names are built in the numbered form alone.
 */
#include "store/BackupNames.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace store {

namespace {

constexpr std::string_view TableSuffix = ".xml";
constexpr std::size_t StampLength = 15; // yyyyMMdd-HHmmss, and yyyyMMddTHHmmss
constexpr std::size_t OffsetLength = 5; // +hhmm
constexpr std::size_t NumberDigits = 6; // written with leading zeros to this width
constexpr std::size_t MaxNumberDigits = 12;
constexpr std::size_t MaxSequenceDigits = 6; // an older name's "-N"
constexpr int MaxOffsetMinutes = 15 * 60;    // beyond every zone on Earth

// False for empty text, so a caller may look at front() once this has passed.
bool isDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The digit limits of the callers, twelve at most, keep the value within long long; the result of
// from_chars is therefore not checked.
long long numberOf(std::string_view digits)
{
    long long value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

int numberAt(std::string_view text, std::size_t at, std::size_t length)
{
    return static_cast<int>(numberOf(text.substr(at, length)));
}

// "yyyyMMdd<separator>HHmmss" with a real month, day, hour, minute and second (60: a leap second).
bool isStamp(std::string_view stamp, char separator)
{
    // The length test must stay first: the index and the substr calls after it rely on fifteen
    // characters.
    if (stamp.size() != StampLength || stamp[8] != separator || !isDigits(stamp.substr(0, 8)) ||
        !isDigits(stamp.substr(9)))
        return false;
    const int month = numberAt(stamp, 4, 2);
    const int day = numberAt(stamp, 6, 2);
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && numberAt(stamp, 9, 2) < 24 &&
           numberAt(stamp, 11, 2) < 60 && numberAt(stamp, 13, 2) <= 60;
}

bool isTableName(std::string_view table)
{
    return !table.empty() && table.front() != '.';
}

// "<table>-<yyyyMMdd>-<HHmmss>", the older name without its "-N".
bool parseOlderStem(std::string_view stem, int sequence, Backup& backup)
{
    // The shortest stem is one character of table name, the dash and the stamp: 17 characters.
    if (stem.size() < StampLength + 2 || stem[stem.size() - StampLength - 1] != '-')
        return false;
    const std::string_view stamp = stem.substr(stem.size() - StampLength);
    const std::string_view table = stem.substr(0, stem.size() - StampLength - 1);
    if (!isStamp(stamp, '-') || !isTableName(table))
        return false;
    // Fields are set after the last check, so a failed attempt leaves the record untouched for the
    // next form to be tried.
    backup.table = std::string(table);
    backup.stamp = std::string(stamp);
    backup.sequence = sequence;
    backup.number = 0;
    backup.hasOffset = false;
    return true;
}

// The last part may be "-N" or the time itself. In "tblClass-20260614-173005" it first reads as
// sequence 173005, but "tblClass-20260614" does not end in a stamp, so the whole stem is parsed
// with sequence 1. A written "-1" is refused, since numbering starts at 2.
bool parseOlderName(std::string_view stem, Backup& backup)
{
    const std::size_t dash = stem.rfind('-');
    if (dash != std::string_view::npos) {
        const std::string_view sequence = stem.substr(dash + 1);
        if (isDigits(sequence) && sequence.size() <= MaxSequenceDigits && sequence.front() != '0') {
            const int number = static_cast<int>(numberOf(sequence));
            if (number >= 2 && parseOlderStem(stem.substr(0, dash), number, backup))
                return true;
        }
    }
    return parseOlderStem(stem, 1, backup);
}

// "<table>-<number>-<yyyyMMdd>T<HHmmss><+|-><hhmm>".
bool parseNumberedName(std::string_view stem, Backup& backup)
{
    // The tail has a fixed width and is cut from the end, because the table name and a negative
    // offset may hold dashes too. Of the 36 characters in "tblClass-000042-20260614T173005+0800"
    // the last 20 are the time, and index 15 is the dash before them.
    constexpr std::size_t When = StampLength + OffsetLength;
    if (stem.size() < When + 1 || stem[stem.size() - When - 1] != '-')
        return false;
    const std::string_view stamp = stem.substr(stem.size() - When, StampLength);
    const std::string_view offset = stem.substr(stem.size() - OffsetLength);
    if (!isStamp(stamp, 'T') || (offset[0] != '+' && offset[0] != '-') || !isDigits(offset.substr(1)))
        return false;
    // "+0530" gives 5 * 60 + 30 = 330. "+1500" is still accepted, "+1501" is not.
    const int offsetMinutes = numberAt(offset, 1, 2) * 60 + numberAt(offset, 3, 2);
    if (numberAt(offset, 3, 2) >= 60 || offsetMinutes > MaxOffsetMinutes)
        return false;

    const std::string_view rest = stem.substr(0, stem.size() - When - 1);
    const std::size_t dash = rest.rfind('-');
    if (dash == std::string_view::npos)
        return false;
    const std::string_view digits = rest.substr(dash + 1);
    // Exactly as written: at least six digits, and leading zeros only up to six.
    if (!isDigits(digits) || digits.size() < NumberDigits || digits.size() > MaxNumberDigits ||
        (digits.size() > NumberDigits && digits.front() == '0'))
        return false;
    const long long number = numberOf(digits);
    const std::string_view table = rest.substr(0, dash);
    // Zero is refused because number 0 marks an older name.
    if (number < 1 || !isTableName(table))
        return false;
    backup.table = std::string(table);
    backup.number = number;
    backup.stamp = std::string(stamp);
    // The same separator as in an older stamp, so that stamps of both forms compare as text.
    backup.stamp[8] = '-';
    backup.sequence = 1;
    backup.hasOffset = true;
    backup.offsetMinutes = offset[0] == '-' ? -offsetMinutes : offsetMinutes;
    return true;
}

// Days since 1970-01-01. A day past the month's end, which isStamp lets through, runs on: 31
// February 2026 counts as 3 March.
long dayNumber(int year, int month, int day)
{
    const std::chrono::sys_days days{std::chrono::year(year) / std::chrono::month(unsigned(month)) /
                                     std::chrono::day(unsigned(day))};
    return static_cast<long>(days.time_since_epoch().count());
}

} // namespace

bool parseBackupName(std::string_view fileName, Backup& backup)
{
    if (!fileName.ends_with(TableSuffix))
        return false;
    const std::string_view stem = fileName.substr(0, fileName.size() - TableSuffix.size());
    if (!parseNumberedName(stem, backup) && !parseOlderName(stem, backup))
        return false;
    backup.fileName = std::string(fileName);
    return true;
}

std::string backupFileName(const std::string& table, long long number, std::time_t savedAt)
{
    std::tm local{};
    ::localtime_r(&savedAt, &local);
    const long offset = local.tm_gmtoff / 60;
    // The sign is written apart from the digits, since dividing a negative offset would put a
    // minus on both parts: -210 minutes becomes '-', 03 and 30.
    const long distance = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "-%0*lld-%04d%02d%02dT%02d%02d%02d%c%02ld%02ld", int(NumberDigits),
                  number, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, offset < 0 ? '-' : '+', distance / 60, distance % 60);
    return table + text + std::string(TableSuffix);
}

// Needs the stamp that a successful parse fills in; with an empty one substr throws
// std::out_of_range.
std::string savedAtText(const Backup& backup)
{
    const std::string& s = backup.stamp;
    std::string text = s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(9, 2) +
                       ":" + s.substr(11, 2) + ":" + s.substr(13, 2);
    if (backup.hasOffset) {
        const int distance = backup.offsetMinutes < 0 ? -backup.offsetMinutes : backup.offsetMinutes;
        char offset[16];
        std::snprintf(offset, sizeof offset, " %c%02d%02d", backup.offsetMinutes < 0 ? '-' : '+',
                      distance / 60, distance % 60);
        text += offset;
    }
    return text;
}

// Uses the date as written in the name, without converting by its offset.
long dayOfBackup(const Backup& backup)
{
    return dayNumber(numberAt(backup.stamp, 0, 4), numberAt(backup.stamp, 4, 2),
                     numberAt(backup.stamp, 6, 2));
}

long dayOfLocalTime(std::time_t time)
{
    std::tm local{};
    ::localtime_r(&time, &local);
    return dayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

bool newerFirst(const Backup& a, const Backup& b)
{
    if (a.table != b.table)
        return a.table < b.table;
    // Descending order also puts the older names, whose number is 0, after the numbered ones.
    if (a.number != b.number)
        return a.number > b.number;
    // Fixed width with the year first makes text order the order of time.
    if (a.stamp != b.stamp)
        return a.stamp > b.stamp;
    if (a.sequence != b.sequence)
        return a.sequence > b.sequence;
    // Settles names that differ in nothing else compared here, such as the same number and stamp
    // with "+0800" and "+0900", so the order does not depend on how the files were listed.
    return a.fileName > b.fileName;
}

} // namespace store
