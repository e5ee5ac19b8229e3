#pragma once

// One connection to a PostgreSQL server over libpq, for the database source of the tables.
//
// The address is a URL (postgresql://user@host/dbname, or a key=value list); the password comes
// from the user's ~/.pgpass or from the server's own authentication, never from the address, so
// an address that holds one is refused before anything is sent. Every statement with outside
// values goes through parameters (PQexecParams). A connection that the server dropped is made
// again at the next statement outside a transaction, so a caller works again once the server is
// back. Errors are StoreError: Unreadable when the server cannot be reached or a read fails,
// WriteRefused when a write fails; a statement's SQLSTATE is kept for the callers that retry.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace database {

// Why an address cannot be used, before any connection: a password in it, or no address that
// libpq can read. Nothing of the address is repeated in the text (it may hold a password).
enum class AddressProblem { None, HoldsPassword, Unreadable };
AddressProblem addressProblem(const std::string& url);

// The result of one statement; frees itself.
class PgResult {
public:
    explicit PgResult(pg_result* result) : m_result(result) {}
    ~PgResult();
    PgResult(PgResult&& other) noexcept : m_result(other.m_result) { other.m_result = nullptr; }
    PgResult& operator=(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    std::string_view text(int row, int column) const;
    // Rows that an UPDATE, DELETE or INSERT touched.
    long touched() const;

private:
    pg_result* m_result;
};

// A parameter of a statement, in PostgreSQL's text form; no value is SQL NULL.
using Parameter = std::optional<std::string>;

// The failure of one statement, with the server's SQLSTATE ("" when the connection failed).
class StatementError : public std::runtime_error {
public:
    StatementError(std::string sqlState, const std::string& message, bool connectionLost)
        : std::runtime_error(message), m_sqlState(std::move(sqlState)), m_connectionLost(connectionLost)
    {
    }
    const std::string& sqlState() const { return m_sqlState; }
    bool connectionLost() const { return m_connectionLost; }

private:
    std::string m_sqlState;
    bool m_connectionLost;
};

inline constexpr std::string_view UniqueViolation = "23505";

class PgConnection {
public:
    // Keeps the address; connects at the first statement. Throws StoreError(Unreadable) for an
    // address that addressProblem() refuses.
    explicit PgConnection(std::string url);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs one statement (no parameters: it may hold several); throws StatementError. Outside a
    // transaction a dropped connection is made again first; inside one it is not, so that no
    // statement of a lost transaction ever runs on its own.
    PgResult exec(const std::string& sql);
    // With `binaryResult`, every value comes in the server's binary form.
    PgResult exec(const std::string& sql, const std::vector<Parameter>& parameters,
                  bool binaryResult = false);

    // Runs COPY ... TO STDOUT and hands each piece of data the server sends (a row, in the
    // binary format; the first one after the file header) to `take`. Throws StatementError.
    void copyOut(const std::string& sql, const std::function<void(std::string_view)>& take);

    // A transaction: begin() connects first when needed. rollback() never throws (a lost
    // connection has rolled back already).
    void begin();
    // BEGIN with these options (ISOLATION LEVEL ...), and the transaction's first statements,
    // sent as one: the result of the last statement.
    PgResult begin(const std::string& options, const std::string& firstStatements);
    bool inTransaction() const { return m_inTransaction; }
    void commit();
    void rollback() noexcept;

    // A further connection to the same database, not connected yet.
    std::unique_ptr<PgConnection> another() const { return std::make_unique<PgConnection>(m_url); }

    // The address without any password, to name the database in messages.
    const std::string& shownAddress() const { return m_shownAddress; }

private:
    void connectIfNeeded();
    void requireConnection();
    PgResult check(pg_result* result);
    void drop();

    std::string m_url;
    std::string m_shownAddress;
    pg_conn* m_connection = nullptr;
    bool m_inTransaction = false;
};

} // namespace database
