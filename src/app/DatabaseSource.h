#pragma once

// The run's tables in a PostgreSQL database in place of the table files: chosen once at
// start-up by --db URL, or else by Url= in section [Database] of UserDefault.ini. The address
// holds no password (it comes from ~/.pgpass or the server's own authentication); one that does
// is refused, and never repeated in a message.

#include <QString>

#include <optional>

namespace app {

// The database address of this run: the command line's, else the settings file's; empty when the
// tables are the files.
QString databaseAddress(const std::optional<QString>& commandLineUrl);

// Makes Db() read and save the tables in the database at `url` for the rest of the run, Db()
// made anew after CloseStore() too. False, with the problem in Chinese, for an address that
// holds a password or cannot be read; the server is not asked yet (the first table read
// connects, and a server that cannot be reached is told there).
bool useDatabase(const QString& url, QString* problem);

// Back to the table files beside the program for the rest of the run.
void useTableFiles();

// The database the tables are in, as messages name it (no password); empty on the files.
QString databaseInUse();

} // namespace app
