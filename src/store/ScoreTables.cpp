/*
 * Builds the empty trail and lock tables by composing the text of a table file and handing it to
 * the reader. Each column passes through declaration(), which takes its type from text() or from
 * one of the two datatype constants. tableOf() then sets the joined columns between FileStart and
 * FileEnd and parses the whole.
 */
#include "store/ScoreTables.h"

#include "store/AdoXml.h"

#include <string_view>

namespace store {

namespace {

// The declarations in the file's own form, read by the reader, so that a new table is
// declared exactly as a file of it reads back.
constexpr std::string_view FileStart =
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\r\n"
    "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\r\n"
    "\txmlns:rs='urn:schemas-microsoft-com:rowset'\r\n"
    "\txmlns:z='#RowsetSchema'>\r\n"
    "<s:Schema id='RowsetSchema'>\r\n"
    "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\r\n";
// Closes the elements that FileStart opens, so the two must change together. The rs:data element
// holds no row, which is why a new table starts empty.
constexpr std::string_view FileEnd = "\t\t<s:extends type='rs:rowbase'/>\r\n"
                                     "\t</s:ElementType>\r\n"
                                     "</s:Schema>\r\n"
                                     "<rs:data>\r\n"
                                     "</rs:data>\r\n"
                                     "</xml>";

// The name and the datatype go into the markup unescaped, inside single quotes, so neither may
// bring in a quote that ends its attribute early, an ampersand or an angle bracket.
std::string declaration(const std::string& name, int number, std::string_view datatype)
{
    return "\t\t<s:AttributeType name='" + name + "' rs:number='" + std::to_string(number) +
           "' rs:nullable='true' rs:write='true'>\r\n\t\t\t<s:datatype " + std::string(datatype) +
           "/>\r\n\t\t</s:AttributeType>\r\n";
}

constexpr std::string_view WholeNumber =
    "dt:type='int' dt:maxLength='4' rs:precision='0' rs:fixedlength='true' rs:maybenull='false'";
constexpr std::string_view DateAndTime = "dt:type='dateTime' rs:dbtype='variantdate' dt:maxLength='16' "
                                         "rs:precision='0' rs:fixedlength='true' rs:maybenull='false'";

// The length becomes the column's dt:maxLength: text(50) declares '50', and assigning a longer
// text to such a column is refused with BadValue.
std::string text(int maxLength)
{
    return "dt:type='string' dt:maxLength='" + std::to_string(maxLength) +
           "' rs:precision='0' rs:maybenull='false'";
}

Table tableOf(const std::string& declarations, const std::string& name)
{
    return readTable(std::string(FileStart) + declarations + std::string(FileEnd), name + ".xml");
}

} // namespace

// The numbers run from 1 to 9 in the order the declarations are joined; a further column goes at
// the end with the next number.
Table newHistoryTable()
{
    namespace h = historytable;
    // The scores as text: the trail keeps what the score table held, whatever its column's type.
    const std::string declarations =
        declaration(h::Id, 1, WholeNumber) + declaration(h::ScoreId, 2, WholeNumber) +
        declaration(h::Subject, 3, text(50)) + declaration(h::Student, 4, text(50)) +
        declaration(h::OldScore, 5, text(50)) + declaration(h::NewScore, 6, text(50)) +
        declaration(h::User, 7, text(50)) + declaration(h::Time, 8, DateAndTime) +
        declaration(h::StudentNumber, 9, text(20));
    return tableOf(declarations, h::Table);
}

// Declares the same three columns that openLockTable() looks up and asChangesOfLockTable()
// requires, so a change of the names has to reach all of them.
Table newLockTable()
{
    namespace l = locktable;
    const std::string declarations = declaration(l::Subject, 1, text(50)) +
                                     declaration(l::User, 2, text(50)) + declaration(l::Time, 3, DateAndTime);
    return tableOf(declarations, l::Table);
}

} // namespace store
