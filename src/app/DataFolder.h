#pragma once

// The folder that holds the tables and UserDefault.ini. Without the --data option it is the
// executable's own folder. An installed program whose folder its users cannot write is
// started with --data DIR (the desktop launcher passes a per-user folder); a new or empty
// data folder is then filled with the tables shipped beside the executable.

#include <QString>
#include <QStringList>

#include <optional>

namespace app {

// The folder named by "--data DIR" or "--data=DIR" among the program's arguments (the first
// is the executable); no value without the option. `error` is set when the option is given
// without a folder.
std::optional<QString> dataFolderArgument(const QStringList& arguments, QString* error);

// Makes the folder when it does not exist and, when it holds none of the five tables, copies
// in those shipped in `shippedFolder`; a table already there is never replaced. Then points
// the program folder (AppPath) at it. False, with a message in Chinese, when the folder
// cannot be made or filled.
bool useDataFolder(const QString& folder, const QString& shippedFolder, QString* problem);

} // namespace app
