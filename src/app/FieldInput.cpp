/*
 * Turns store errors into one message and an empty optional, so that a window can stop before it
 * touches its recordset. An empty optional means the user has been told; a null value inside a
 * filled one is an ordinary answer. The quiet lookup has no such distinction.
 */
#include "app/FieldInput.h"

#include "app/FormServices.h"
#include "app/TableAccess.h"
#include "store/StoreError.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"

namespace app {

std::optional<store::Value> convertTypedOrExplain(const store::Recordset& recordset, std::string_view column,
                                                  const store::Value& typed, const QString& fieldName)
{
    const store::Column& declared = recordset.column(recordset.fieldIndex(column));
    try {
        return declared.convertForAssignment(typed);
    } catch (const store::StoreError& error) {
        // Only a value the column cannot hold is the user's to correct; any other store error goes
        // on to the caller.
        if (error.kind() != store::ErrorKind::BadValue)
            throw;
        ShowMsg(refusedValueMessage(fieldName, QString::fromStdString(typed.toText()), declared, error),
                MsgInformation);
        return std::nullopt;
    }
}

std::optional<store::Value> lookUpOrExplain(const std::string& table, std::string_view resultColumn,
                                            std::string_view keyColumn, std::string_view keyText)
{
    try {
        // GetFieldValue finds nothing in a missing table; here that is a problem to report,
        // not a key that no row has. Asked of the store: the table may be in a database.
        if (!store::Db().OpenXMl(table)) {
            ShowMsg(tableMissingMessage(table), MsgInformation);
            return std::nullopt;
        }
        // A store error here or in the check above ends in the same message, built from the
        // error's reason.
        return store::GetFieldValue(table, resultColumn, keyColumn, keyText);
    } catch (const store::StoreError& error) {
        ShowMsg(tableProblemMessage(table, error), MsgInformation);
        return std::nullopt;
    }
}

store::Value lookUpQuietly(const std::string& table, std::string_view resultColumn,
                           std::string_view keyColumn, std::string_view keyText)
{
    try {
        return store::GetFieldValue(table, resultColumn, keyColumn, keyText);
    } catch (const store::StoreError&) {
        // The same null as for a key that no row has, so callers cannot tell the two apart.
        return store::Value();
    }
}

} // namespace app
