/*
 * Answers which folder the program's files are looked up in, as text ending in a slash. A folder
 * set through setProgramFolder is kept in one process-wide string and wins while it is non-empty;
 * otherwise the executable's folder, worked out on first request and then cached, is given. The
 * chosen string has no lock, so it has to be set before other threads ask for the folder.
 */
#include "store/AppPath.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace store {

namespace {

std::string& chosenFolder()
{
    static std::string folder;
    return folder;
}

std::string withTrailingSlash(std::string folder)
{
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
        folder.push_back('/');
    return folder;
}

std::filesystem::path executablePath()
{
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // A result equal to the buffer size means the path was cut off, so the buffer doubles and
        // the call is repeated.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
#else
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
#endif
}

// The executable does not move while the program runs, so its folder is looked up once.
const std::string& ownFolder()
{
    static const std::string folder = [] {
        std::filesystem::path exe = executablePath();
        std::error_code error;
        // Without an executable path the current folder stands in; if that fails too, the empty
        // text becomes "./" below.
        std::filesystem::path dir = exe.empty() ? std::filesystem::current_path(error) : exe.parent_path();
        const std::u8string utf8 = dir.generic_u8string();
        std::string text(utf8.begin(), utf8.end());
        return withTrailingSlash(text.empty() ? std::string(".") : std::move(text));
    }();
    return folder;
}

} // namespace

std::string AppPath()
{
    const std::string& folder = chosenFolder();
    return folder.empty() ? ownFolder() : folder;
}

void setProgramFolder(const std::string& folder)
{
    chosenFolder() = folder.empty() ? std::string() : withTrailingSlash(folder);
}

std::string executableFolder() { return ownFolder(); }

} // namespace store
