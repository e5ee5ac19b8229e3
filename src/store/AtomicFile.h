#pragma once

// Replacing a file so that it is never seen half written: the bytes go to a new file in the
// same folder, which is flushed to disk and then renamed over the target. Used for the table
// files and the settings file.

#include <string>
#include <string_view>

namespace store {

// Writes `bytes` to `path` atomically. A file already at `path` keeps its permissions. On any
// failure the old file stays as it was, no temporary file is left behind, and StoreError
// (ErrorKind::WriteRefused) names the file and the system's reason.
void writeFileAtomically(const std::string& path, std::string_view bytes);

} // namespace store
