#pragma once

// A zip archive (an .xlsx package) opened for reading whole entries into memory. An entry
// whose unzipped size passes MaxEntryBytes is refused before any of it is inflated, and one
// that inflates to more or less than it declares is refused as damaged, so a small crafted
// file can neither fill the memory nor hand back half an entry.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct zip;

namespace spreadsheet {

// An entry's bytes, not terminated; pugixml parses them in place.
struct ZipEntry {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

class ZipArchive {
public:
    static constexpr std::uint64_t MaxEntryBytes = std::uint64_t(1) << 30; // 1 GB

    // Throws ReadError, naming `path`, when the file is not a zip archive.
    explicit ZipArchive(const QString& path);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Entry names are compared without regard to case, as the package format asks.
    bool contains(const std::string& name) const;
    // Throws ReadError when the entry is missing, too large or damaged.
    ZipEntry read(const std::string& name) const;
    // The same entry a piece at a time, each piece handed to `consume` as it is inflated, so that
    // a large part is never held whole. The same checks: a damaged entry is refused, also after
    // some of it has been handed on.
    void readInPieces(const std::string& name,
                      const std::function<void(const char* bytes, std::size_t size)>& consume) const;

    const QString& path() const { return m_path; }

private:
    struct OpenEntry;
    OpenEntry open(const std::string& name) const;

    QString m_path;
    zip* m_archive = nullptr;
};

} // namespace spreadsheet
