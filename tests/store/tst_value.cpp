// Field values: their text forms, the shortest decimal forms, and what a column stores when a
// value is assigned to it (conversion to the declared type, range checks, refusals).

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QObject>
#include <QTest>

#include "store/StoreError.h"
#include "store/Table.h"
#include "store/Value.h"

#include <cmath>
#include <limits>

using store::Column;
using store::ColumnType;
using store::DateTime;
using store::ErrorKind;
using store::StoreError;
using store::Value;

// Data tables and QFETCH find a column's type through its Qt metatype, so both types are declared
// here. The macro specializes a Qt template and therefore stands at global scope, ahead of the
// first addColumn that uses it.
Q_DECLARE_METATYPE(store::Value)
Q_DECLARE_METATYPE(store::ColumnType)

namespace {

// Leaving out the trailing arguments gives midnight with no fraction. `ns` is the fraction in
// nanoseconds and `digits` is how many of its places are written: 123000000 with 9 reads back as
// ".123000000". Nothing is checked here, so an impossible date would be passed on as it is.
Value dateTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, std::uint32_t ns = 0,
               std::uint8_t digits = 0)
{
    return Value::dateTime(DateTime{y, mo, d, h, mi, s, ns, digits});
}

// Builds a column by hand, without a table. The fixed name "field" matters: convertRefuses looks
// for it in the error message, so the two have to change together.
Column column(ColumnType type, const char* dbType = "", int scale = 0)
{
    Column c;
    c.name = "field";
    c.xmlName = "field";
    c.type = type;
    c.dbType = dbType;
    c.scale = scale;
    return c;
}

} // namespace

// QTest runs each private slot as a test, except that a slot ending in `_data` fills the table for
// the slot of the same name, which then runs once per row. Values are streamed into a row in the
// order of the addColumn calls, and QFETCH needs the same names and types.
class tst_value : public QObject {
    Q_OBJECT

private slots:
    // A bare literal streamed into a row is stored as a QString, which is why text columns are
    // QString here and the tests convert at the call.
    void toText_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("null") << Value() << "";
        QTest::newRow("true") << Value::boolean(true) << "True";
        QTest::newRow("false") << Value::boolean(false) << "False";
        QTest::newRow("negative integer") << Value::integer(-2147483647) << "-2147483647";
        // This is 2^64 - 1, which no signed 64-bit integer holds, so the value must stay unsigned
        // all the way to its text.
        QTest::newRow("largest unsigned")
            << Value::unsignedInteger(18446744073709551615ull) << "18446744073709551615";
        QTest::newRow("real shortest") << Value::real(3.14159) << "3.14159";
        QTest::newRow("real quarter") << Value::real(-0.25) << "-0.25";
        QTest::newRow("real whole") << Value::real(90) << "90";
        QTest::newRow("real negative zero") << Value::real(-0.0) << "0";
        QTest::newRow("real huge") << Value::real(1e300) << "1e+300";
        // Decimals may be held in a padded spelling with no digit before the point; the text form
        // trims it, so ".0000" gives "0" and "-.5000" gives "-0.5".
        QTest::newRow("numeric zero") << Value::decimal(".0000") << "0";
        QTest::newRow("numeric fraction") << Value::decimal("-.5000") << "-0.5";
        QTest::newRow("currency") << Value::decimal("1234.56") << "1234.56";
        QTest::newRow("date") << dateTime(2006, 1, 2) << "2006-01-02 00:00:00";
        // All nine places appear although the last six are zeros: the digit count decides the
        // length, not the value of the fraction.
        QTest::newRow("date with fraction")
            << dateTime(2026, 1, 2, 3, 4, 5, 123000000, 9) << "2026-01-02 03:04:05.123000000";
        QTest::newRow("hangul text") << Value::text("한글 이름") << "한글 이름";
        QTest::newRow("binary") << Value::binary({0x00, 0x1f, 0xab, 0xff}) << "001fabff";
        QTest::newRow("guid") << Value::guid("{01234567-89AB-CDEF-0123-456789ABCDEF}")
                              << "{01234567-89AB-CDEF-0123-456789ABCDEF}";
    }
    void toText()
    {
        QFETCH(Value, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(value.toText()), text);
    }

    void shortestDecimalText_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("padded zero") << ".0000"
                                     << "0";
        QTest::newRow("negative padded") << "-.50"
                                         << "-0.5";
        QTest::newRow("negative zero") << "-0.000"
                                       << "0";
        QTest::newRow("leading zeros") << "007.10"
                                       << "7.1";
        QTest::newRow("plus sign") << "+12"
                                   << "12";
        // The digits must come out in full, with no switch to an exponent and no rounding to zero.
        QTest::newRow("smallest decimal") << "-0.0000000000000000000000000001"
                                          << "-0.0000000000000000000000000001";
        // Input with an exponent is handed back unchanged rather than refused or expanded.
        QTest::newRow("not a decimal stays") << "1e5"
                                             << "1e5";
    }
    void shortestDecimalText()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // The temporary std::string lives until the end of the full expression, so the view is
        // valid during the call. A view kept in a variable of its own would dangle.
        QCOMPARE(QString::fromStdString(store::shortestDecimal(std::string_view(input.toStdString()))),
                 expected);
    }

    void shortestDoubleReadsBack()
    {
        // The list includes both ends of the double range: the largest finite value and the
        // smallest subnormal one.
        for (double d :
             {0.1, 1.0 / 3, 123456789.5, 1.7976931348623157e308, 4.9406564584124654e-324, -2.5e-8}) {
            const std::string text = store::shortestDecimal(d);
            QCOMPARE(std::strtod(text.c_str(), nullptr), d);
            // A comma would mean that a locale's decimal separator or digit grouping had got into
            // the text.
            QVERIFY2(text.find(',') == std::string::npos, text.c_str());
        }
        // Reading back does not prove shortness: "0.10000000000000001" also reads as 0.1. The
        // exact text settles it.
        QCOMPARE(store::shortestDecimal(0.1), std::string("0.1"));
    }

    void dateTimeCompareIgnoresWrittenDigits()
    {
        const Value a = dateTime(2026, 1, 2, 3, 4, 5, 500000000, 1);
        const Value b = dateTime(2026, 1, 2, 3, 4, 5, 500000000, 9);
        QVERIFY(a == b);
        QVERIFY(a.asDateTime() < dateTime(2026, 1, 2, 3, 4, 6).asDateTime());
        // The parentheses around the braces are needed: the preprocessor does not group by braces,
        // so the commas would otherwise split the macro's argument. 2023 is not a leap year and
        // 2024 is, so February 29 is valid in the second case alone.
        QVERIFY(!(DateTime{2023, 2, 29, 0, 0, 0, 0, 0}.isValid()));
        QVERIFY((DateTime{2024, 2, 29, 23, 59, 59, 0, 0}.isValid()));
    }

    void convert_data()
    {
        QTest::addColumn<ColumnType>("type");
        QTest::addColumn<QString>("dbType");
        QTest::addColumn<int>("scale");
        QTest::addColumn<Value>("input");
        QTest::addColumn<Value>("expected");

        const Value null;
        QTest::newRow("null stays null") << ColumnType::Int32 << "" << 0 << null << null;
        QTest::newRow("text into int")
            << ColumnType::Int32 << "" << 0 << Value::text("12") << Value::integer(12);
        QTest::newRow("text with spaces into int")
            << ColumnType::Int32 << "" << 0 << Value::text(" -7 ") << Value::integer(-7);
        // A tie goes to the even neighbour: 2.5 becomes 2 here, and the text "3.5" in the next row
        // becomes 4. Rounding half up would give 3 for this row.
        QTest::newRow("real rounds half to even")
            << ColumnType::Int32 << "" << 0 << Value::real(2.5) << Value::integer(2);
        QTest::newRow("decimal text rounds")
            << ColumnType::Int32 << "" << 0 << Value::text("3.5") << Value::integer(4);
        QTest::newRow("i2 top") << ColumnType::Int16 << "" << 0 << Value::text("32767")
                                << Value::integer(32767);
        // True becomes -1 as a number, not 1, although the text "1" is read as true by a Boolean
        // column.
        QTest::newRow("true into int")
            << ColumnType::Int32 << "" << 0 << Value::boolean(true) << Value::integer(-1);
        QTest::newRow("ui8 top") << ColumnType::UInt64 << "" << 0 << Value::text("18446744073709551615")
                                 << Value::unsignedInteger(18446744073709551615ull);
        QTest::newRow("text into real")
            << ColumnType::Double << "" << 0 << Value::text("3.5") << Value::real(3.5);
        QTest::newRow("int into real")
            << ColumnType::Double << "" << 0 << Value::integer(90) << Value::real(90);
        // 4.325 has no exact binary form, so narrowing to float changes it. The expected value
        // takes the same route, through 4.325f and back to double.
        QTest::newRow("single keeps single precision") << ColumnType::Single << "" << 0 << Value::real(4.325)
                                                       << Value::real(static_cast<double>(4.325f));
        QTest::newRow("number into text")
            << ColumnType::Text << "" << 0 << Value::integer(42) << Value::text("42");
        QTest::newRow("real into text")
            << ColumnType::Text << "" << 0 << Value::real(85.5) << Value::text("85.5");
        QTest::newRow("date into text")
            << ColumnType::Text << "" << 0 << dateTime(2006, 1, 2) << Value::text("2006-01-02 00:00:00");
        QTest::newRow("bool True") << ColumnType::Boolean << "" << 0 << Value::text("True")
                                   << Value::boolean(true);
        QTest::newRow("bool False") << ColumnType::Boolean << "" << 0 << Value::text("False")
                                    << Value::boolean(false);
        QTest::newRow("bool 1") << ColumnType::Boolean << "" << 0 << Value::text("1") << Value::boolean(true);
        QTest::newRow("bool 0") << ColumnType::Boolean << "" << 0 << Value::text("0")
                                << Value::boolean(false);
        QTest::newRow("date text") << ColumnType::DateTime << "" << 0 << Value::text("2006-01-02")
                                   << dateTime(2006, 1, 2);
        QTest::newRow("date and time with space")
            << ColumnType::DateTime << "" << 0 << Value::text("2006-01-02 13:45:10")
            << dateTime(2006, 1, 2, 13, 45, 10);
        QTest::newRow("date and time with T")
            << ColumnType::DateTime << "" << 0 << Value::text("2006-01-02T13:45:10")
            << dateTime(2006, 1, 2, 13, 45, 10);
        // The number counts days from 1899-12-30, with the time as a fraction of a day: 45000 is
        // 2023-03-15 and .5 is noon.
        QTest::newRow("platform date number")
            << ColumnType::DateTime << "" << 0 << Value::real(45000.5) << dateTime(2023, 3, 15, 12, 0, 0);
        QTest::newRow("date column drops time")
            << ColumnType::Date << "" << 0 << Value::text("2006-01-02 13:45:10") << dateTime(2006, 1, 2);
        QTest::newRow("currency rounds to 4")
            << ColumnType::Currency << "currency" << 0 << Value::text("1.23456") << Value::decimal("1.2346");
        // The double nearest 0.1 is not exactly 0.1; the stored decimal is the short form, without
        // the binary tail.
        QTest::newRow("currency from real")
            << ColumnType::Currency << "currency" << 0 << Value::real(0.1) << Value::decimal("0.1");
        QTest::newRow("numeric zero padded")
            << ColumnType::Decimal << "numeric" << 4 << Value::integer(0) << Value::decimal(".0000");
        QTest::newRow("numeric negative padded")
            << ColumnType::Decimal << "numeric" << 4 << Value::text("-0.5") << Value::decimal("-.5000");
        // Scale 4 limits the fraction and leaves the whole part alone. The dropped 5 is an exact
        // tie, and the result keeps the even digit 4; 1.23456 in the currency row is past the tie
        // and goes up to 1.2346.
        QTest::newRow("numeric keeps whole part") << ColumnType::Decimal << "numeric" << 4
                                                  << Value::text("1001.12345") << Value::decimal("1001.1234");
        // With "decimal" the scale of 0 does not cut the fraction: 1.2300 loses its trailing zeros
        // and keeps .23, where the "numeric" rows are written to their scale.
        QTest::newRow("decimal shortest")
            << ColumnType::Decimal << "decimal" << 0 << Value::text("1.2300") << Value::decimal("1.23");
        QTest::newRow("guid unbraced lower")
            << ColumnType::Guid << "" << 0 << Value::text("01234567-89ab-cdef-0123-456789abcdef")
            << Value::guid("{01234567-89AB-CDEF-0123-456789ABCDEF}");
        QTest::newRow("hex into binary")
            << ColumnType::Binary << "" << 0 << Value::text("00FF10") << Value::binary({0x00, 0xff, 0x10});
    }
    void convert()
    {
        QFETCH(ColumnType, type);
        QFETCH(QString, dbType);
        QFETCH(int, scale);
        QFETCH(Value, input);
        QFETCH(Value, expected);
        // The temporary from toStdString lasts until the end of this statement, so the pointer
        // stays valid while column() runs.
        const Column c = column(type, dbType.toStdString().c_str(), scale);
        const Value result = c.convert(input);
        QVERIFY2(result == expected, (result.toText() + " != " + expected.toText()).c_str());
    }

    // Several rows sit one step past a limit: 32768 against the 32767 that convert_data accepts,
    // and -129 against -128. Others pass a wider type's range but not the column's, such as 3e9
    // for Int32 and 1e39 for Single, whose largest value is about 3.4e38.
    void convertRefuses_data()
    {
        QTest::addColumn<ColumnType>("type");
        QTest::addColumn<Value>("input");
        QTest::newRow("letters into int") << ColumnType::Int32 << Value::text("abc");
        // Empty text is not null: a null is stored as null, while empty text has no number to give
        // and is refused.
        QTest::newRow("empty into int") << ColumnType::Int32 << Value::text("");
        QTest::newRow("i2 overflow") << ColumnType::Int16 << Value::text("32768");
        QTest::newRow("i1 underflow") << ColumnType::Int8 << Value::integer(-129);
        QTest::newRow("negative into unsigned") << ColumnType::UInt32 << Value::integer(-1);
        QTest::newRow("int overflow from real") << ColumnType::Int32 << Value::real(3e9);
        QTest::newRow("int from NaN") << ColumnType::Int32 << Value::real(std::nan(""));
        // A number followed by other characters is refused as a whole; the leading 12 is not
        // taken.
        QTest::newRow("real from letters") << ColumnType::Double << Value::text("12abc");
        QTest::newRow("real infinite")
            << ColumnType::Double << Value::real(std::numeric_limits<double>::infinity());
        QTest::newRow("single overflow") << ColumnType::Single << Value::real(1e39);
        QTest::newRow("bool maybe") << ColumnType::Boolean << Value::text("maybe");
        QTest::newRow("impossible date") << ColumnType::DateTime << Value::text("2023-02-29");
        QTest::newRow("date from letters") << ColumnType::DateTime << Value::text("yesterday");
        QTest::newRow("currency overflow") << ColumnType::Currency << Value::text("922337203685477.5808");
        QTest::newRow("guid too short") << ColumnType::Guid << Value::text("{0123}");
        QTest::newRow("odd hex") << ColumnType::Binary << Value::text("abc");
        // The conversion goes one way: a number is accepted by a DateTime column, but a date is
        // not turned back into a number.
        QTest::newRow("date into int") << ColumnType::Int32 << dateTime(2006, 1, 2);
    }
    void convertRefuses()
    {
        QFETCH(ColumnType, type);
        QFETCH(Value, input);
        const Column c = column(type, type == ColumnType::Currency ? "currency" : "");
        // QFAIL records the failure and leaves the slot, so the checks in the handler run for an
        // exception from convert. They require the BadValue kind and a message that names the
        // column.
        try {
            c.convert(input);
            QFAIL("the value was accepted");
        } catch (const StoreError& e) {
            QCOMPARE(e.kind(), ErrorKind::BadValue);
            QVERIFY2(std::string(e.what()).find("field") != std::string::npos, e.what());
        }
    }

    // The limits are those of a signed 64-bit count of ten-thousandths: 9223372036854775807 at the
    // top and -9223372036854775808 at the bottom, so the negative side reaches one step further.
    // The input is text because a double cannot hold 19 significant digits.
    void currencyLimitIsAccepted()
    {
        const Column c = column(ColumnType::Currency, "currency");
        QCOMPARE(c.convert(Value::text("922337203685477.5807")), Value::decimal("922337203685477.5807"));
        QCOMPARE(c.convert(Value::text("-922337203685477.5808")), Value::decimal("-922337203685477.5808"));
    }
};

// The generated main creates a QCoreApplication, so no display is needed. The moc output is
// included last because the class is defined in this source file and the generated code needs its
// full definition.
QTEST_GUILESS_MAIN(tst_value)
#include "tst_value.moc"
