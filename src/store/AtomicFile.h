#pragma once

// Replacing a file so that it is never seen half written: the bytes go to a new file in the
// same folder, which is flushed to disk and then renamed over the target. Used for the table
// files and the settings file.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace store {

// How a file that is not there yet is made.
struct NewFileAccess {
    mode_t mode = 0600;                   // its permissions, as they stand (the umask does not apply)
    uid_t owner = static_cast<uid_t>(-1); // its owner and group where the writer may give them;
    gid_t group = static_cast<gid_t>(-1); // -1 for the writer's own
};

// Writes `bytes` to `path` atomically. On any failure the old file stays as it was, no
// temporary file is left behind, and StoreError (ErrorKind::WriteRefused) names `path` and
// the system's reason.
//
// - A symbolic link (or a chain of them) is followed: the file it leads to is replaced beside
//   itself and the link stays.
// - A file already there keeps its permissions, and its owner and group where the process may
//   give them (root may; an ordinary user's save makes the file theirs). A new file gets
//   `newFile`, or else the permissions the umask allows. The new content is never readable by
//   more than that, also while it is written. A file whose status cannot be read (anything but
//   "no such file") is refused, never taken for a new one.
// - The temporary file is ".<name>.tmp-<pid>-<n>". Temporaries that killed saves left behind
//   (their process no longer runs) are removed by the next save of the same file.
// - The file system calls go through store/FileCalls.h.
void writeFileAtomically(const std::string& path, std::string_view bytes,
                         const std::optional<NewFileAccess>& newFile = std::nullopt);

// Writes bytes to the new file as they come. Throws StoreError(WriteRefused) when they cannot be
// written; the writer that gives them must let that pass.
using ByteSink = std::function<void(std::string_view bytes)>;

// The same for content that is written as it is made, so that it never stands whole in memory:
// `writeContent` is called once, with the sink that puts bytes in the new file. Whatever it
// throws (the sink's StoreError, or an error of its own when the content cannot be made) leaves
// the old file as it was and no temporary file behind, and goes on to the caller unchanged. The
// disk starts writing each piece as it comes, while the next is made; the flush before the rename
// waits for the rest.
void writeFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& writeContent,
                         const std::optional<NewFileAccess>& newFile = std::nullopt);

// For a writer that fills its own temporary file and renames it into place: a new, empty file
// beside `target`, named as writeFileAtomically names its temporaries and created exclusively
// with `mode` (less the umask), after the stale temporaries of the same target are removed.
// Returns the open descriptor and sets `tempPath`; -1 with errno set when none can be made.
int createTemporaryBeside(const std::string& target, mode_t mode, std::string& tempPath);

// Removes the temporaries that killed writes of `target` left beside it (their process no longer
// runs), as the next write of `target` does. Best effort.
void removeStaleTemporariesOf(const std::string& target);

// Makes a rename into the folder of `path` durable. Best effort: the content is already safe.
void syncFolderOf(const std::string& path);

} // namespace store
