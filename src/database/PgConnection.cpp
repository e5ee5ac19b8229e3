/*
 * Runs SQL over a single libpq connection that is opened on first need, and turns failed results
 * into exceptions. Statements pass through requireConnection(), which decides whether reconnecting
 * is allowed, and their results through check(), which hands a good result to a PgResult or throws
 * StatementError. The connection pointer and the transaction flag are the shared state: losing the
 * connection clears the pointer but leaves the flag set, so further statements fail until commit()
 * or rollback() has ended the transaction.
 */
#include "database/PgConnection.h"

#include "store/StoreError.h"

#include <libpq-fe.h>

#include <memory>

namespace database {

namespace {

struct ConninfoFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// libpq's own reading of the address (a URL or key=value pairs); nullptr when it cannot read it.
std::unique_ptr<PQconninfoOption, ConninfoFree> parsedAddress(const std::string& url)
{
    // On a parse failure libpq returns no options and may allocate an error text, which has to be
    // freed separately from the options.
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
    if (error)
        PQfreemem(error); // it may quote the address
    return std::unique_ptr<PQconninfoOption, ConninfoFree>(options);
}

// user@host:port/dbname from the parsed address: enough to tell the user which database.
std::string shownAddressOf(const std::string& url)
{
    const auto options = parsedAddress(url);
    if (!options)
        return "postgresql";
    std::string user, host, port, dbname;
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        if (!option->val)
            continue;
        const std::string_view key = option->keyword;
        if (key == "user")
            user = option->val;
        else if (key == "host")
            host = option->val;
        else if (key == "port")
            port = option->val;
        else if (key == "dbname")
            dbname = option->val;
    }
    std::string shown = "postgresql://";
    if (!user.empty())
        shown += user + "@";
    shown += host;
    if (!port.empty())
        shown += ":" + port;
    return shown + "/" + dbname;
}

// Copies the text, because libpq's message belongs to the connection and goes away with PQfinish.
// The trailing newline is cut so that the message can stand inside a longer sentence.
std::string lastError(pg_conn* connection)
{
    std::string message = connection ? PQerrorMessage(connection) : "out of memory";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

} // namespace

AddressProblem addressProblem(const std::string& url)
{
    const auto options = parsedAddress(url);
    if (!options)
        return AddressProblem::Unreadable;
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        // An empty password value counts as no password.
        if (std::string_view(option->keyword) == "password" && option->val && *option->val)
            return AddressProblem::HoldsPassword;
    }
    return AddressProblem::None;
}

PgResult::~PgResult()
{
    PQclear(m_result);
}

PgResult& PgResult::operator=(PgResult&& other) noexcept
{
    if (this != &other) {
        // Frees the result held so far before taking the other's; PQclear accepts null, so a
        // moved-from object can be assigned to again.
        PQclear(m_result);
        m_result = other.m_result;
        other.m_result = nullptr;
    }
    return *this;
}

int PgResult::rows() const
{
    return PQntuples(m_result);
}

int PgResult::columns() const
{
    return PQnfields(m_result);
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

std::string_view PgResult::text(int row, int column) const
{
    // The view points into the result's own memory and must not outlive this PgResult. The length
    // comes from libpq, since a binary value may contain zero bytes. A NULL reads as an empty
    // view, so only isNull() tells the two apart.
    return std::string_view(PQgetvalue(m_result, row, column),
                            static_cast<std::size_t>(PQgetlength(m_result, row, column)));
}

long PgResult::touched() const
{
    // libpq gives the count as text, and an empty text for commands that have none: a DELETE of
    // one row gives "1", a BEGIN gives "" and so 0.
    const char* count = PQcmdTuples(m_result);
    return count && *count ? std::stol(count) : 0;
}

PgConnection::PgConnection(std::string url) : m_url(std::move(url))
{
    switch (addressProblem(m_url)) {
    case AddressProblem::HoldsPassword:
        m_url.clear();
        throw store::StoreError(store::ErrorKind::Unreadable, std::string(),
                                "the database address holds a password; it belongs in ~/.pgpass");
    case AddressProblem::Unreadable:
        m_url.clear();
        throw store::StoreError(store::ErrorKind::Unreadable, std::string(),
                                "the database address cannot be read");
    case AddressProblem::None:
        break;
    }
    m_shownAddress = shownAddressOf(m_url);
}

PgConnection::~PgConnection()
{
    drop();
}

void PgConnection::drop()
{
    if (m_connection)
        PQfinish(m_connection);
    // Null marks the connection as gone, for requireConnection() and for a second drop().
    m_connection = nullptr;
}

void PgConnection::connectIfNeeded()
{
    // PQstatus reports the last known state without asking the server. A connection that has died
    // unnoticed therefore fails one statement first, and the next one outside a transaction
    // reconnects.
    if (m_connection && PQstatus(m_connection) == CONNECTION_OK)
        return;
    drop();
    m_connection = PQconnectdb(m_url.c_str());
    if (PQstatus(m_connection) != CONNECTION_OK) {
        // The message is copied before drop() frees the connection that owns it.
        const std::string problem = lastError(m_connection);
        drop();
        throw StatementError(std::string(), "cannot connect to " + m_shownAddress + ": " + problem, true);
    }
    // Values travel as text in these forms, whatever the server's defaults.
    PQsetClientEncoding(m_connection, "UTF8");
    // These are session settings, so each new connection needs them again.
    check(PQexec(m_connection, "SET DateStyle = 'ISO, YMD'; SET IntervalStyle = 'iso_8601'; "
                               "SET extra_float_digits = 1; SET bytea_output = 'hex'; "
                               "SET standard_conforming_strings = on; SET client_min_messages = warning"));
}

PgResult PgConnection::check(pg_result* result)
{
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return PgResult(result);
    // Takes ownership before anything can throw. The two field pointers below point into this
    // result and stay valid until the exception has been built.
    PgResult freed(result);
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const bool lost = PQstatus(m_connection) != CONNECTION_OK;
    std::string message = primary ? std::string(primary) : lastError(m_connection);
    if (lost) {
        message = "the connection to " + m_shownAddress + " was lost: " + message;
        drop();
    }
    throw StatementError(state ? state : "", message, lost);
}

void PgConnection::requireConnection()
{
    // The flag is tested before the pointer: inside a transaction a missing connection is an
    // error, not a reason to reconnect.
    if (!m_inTransaction)
        connectIfNeeded();
    else if (!m_connection)
        throw StatementError(std::string(), "the connection to " + m_shownAddress + " was lost", true);
}

PgResult PgConnection::exec(const std::string& sql)
{
    requireConnection();
    return check(PQexec(m_connection, sql.c_str()));
}

PgResult PgConnection::exec(const std::string& sql, const std::vector<Parameter>& parameters,
                            bool binaryResult)
{
    requireConnection();
    std::vector<const char*> values;
    values.reserve(parameters.size());
    // The pointers borrow from the caller's parameters, which outlive the call. A missing value
    // becomes a null pointer, hence SQL NULL, while an empty string stays an empty text.
    for (const Parameter& parameter : parameters)
        values.push_back(parameter ? parameter->c_str() : nullptr);
    return check(PQexecParams(m_connection, sql.c_str(), static_cast<int>(values.size()), nullptr,
                              values.data(), nullptr, nullptr, binaryResult ? 1 : 0));
}

void PgConnection::copyOut(const std::string& sql, const std::function<void(std::string_view)>& take)
{
    requireConnection();
    pg_result* started = PQexec(m_connection, sql.c_str());
    if (PQresultStatus(started) != PGRES_COPY_OUT) {
        // A failed statement throws here; one that succeeded without being a COPY has its result
        // freed, and `take` is never called.
        check(started);
        return;
    }
    PQclear(started);
    for (;;) {
        char* buffer = nullptr;
        const int size = PQgetCopyData(m_connection, &buffer, 0);
        // Both the end of the data (-1) and an error (-2) leave the loop; the result fetched after
        // it tells which it was, and check() throws for the error.
        if (size < 0)
            break;
        struct Freed {
            char* p;
            ~Freed() { PQfreemem(p); }
        } freed{buffer};
        // The piece is freed after each round, even when `take` throws, so `take` must copy
        // whatever it keeps.
        take(std::string_view(buffer, std::size_t(size)));
    }
    check(PQgetResult(m_connection));
    // The COPY's own end: no further result may stand between it and the next statement.
    while (pg_result* rest = PQgetResult(m_connection))
        PQclear(rest);
}

void PgConnection::begin()
{
    connectIfNeeded();
    exec("BEGIN");
    // Set only once BEGIN has succeeded, so a failed BEGIN leaves the object outside a
    // transaction.
    m_inTransaction = true;
}

PgResult PgConnection::begin(const std::string& options, const std::string& firstStatements)
{
    connectIfNeeded();
    // One exchange with the server: the statements after BEGIN run inside the transaction; when
    // one fails, the transaction is rolled back here.
    m_inTransaction = true;
    try {
        return check(PQexec(m_connection, ("BEGIN " + options + "; " + firstStatements).c_str()));
    } catch (...) {
        rollback();
        throw;
    }
}

void PgConnection::commit()
{
    // Still inside the transaction while COMMIT runs: on a connection made anew it would answer
    // "no transaction", as if it had succeeded.
    try {
        exec("COMMIT");
    } catch (...) {
        m_inTransaction = false;
        throw;
    }
    m_inTransaction = false;
}

void PgConnection::rollback() noexcept
{
    // A failure of ROLLBACK itself is ignored. On a lost connection nothing is sent and only the
    // flag is cleared, which lets the next statement reconnect.
    if (m_connection && PQstatus(m_connection) == CONNECTION_OK)
        PQclear(PQexec(m_connection, "ROLLBACK"));
    m_inTransaction = false;
}

} // namespace database
