/*
 * Runs a copy in either direction between a program folder and a database, picked by the command
 * word, with the two arguments handed on in the order typed. The database call returns the text
 * for standard output; a StoreError becomes one line on standard error.
 */
#include "tools/DatabaseCommands.h"

#include "database/TableCopy.h"
#include "store/StoreError.h"
#include "tools/ToolOutput.h"

#include <string>

namespace tools {

bool isDatabaseCommand(std::string_view command)
{
    return command == "migrate" || command == "unload";
}

int runDatabaseCommand(int argc, char** argv, int (*usageError)(std::string_view problem))
{
    const std::string_view command = argv[1];
    // Anything but migrate runs as unload, so a caller asks isDatabaseCommand first.
    const bool migrating = command == "migrate";
    if (argc != 4)
        return usageError(migrating ? "migrate takes DIR and URL" : "unload takes URL and DIR");
    try {
        const std::string said = migrating ? database::migrateFolder(argv[2], argv[3])
                                           : database::unloadDatabase(argv[2], argv[3]);
        writeOut(stdout, said);
        return ExitOk;
    } catch (const store::StoreError& error) {
        // The address is never repeated: it may hold a password, which is refused.
        std::string message = "quillon-tables: " + std::string(command) + ": ";
        if (!error.file().empty())
            message += error.file() + ": ";
        writeOut(stderr, message + error.problem() + "\n");
        return ExitRefused;
    }
}

} // namespace tools
