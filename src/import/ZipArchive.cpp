/*
 * Reads zip entries through libzip, whole or in pieces. Both ways start in open, which finds the
 * entry, checks its declared size and begins inflating it. They then loop until the declared size
 * has arrived and try one more byte to test the end. The archive handle lives from constructor to
 * destructor, and failures leave through refuseFile.
 */
#include "import/ZipArchive.h"

#include "import/ReadError.h"

#include <QFile>

#include <zip.h>

#include <algorithm>

namespace spreadsheet {

namespace {

QString openProblem(int code)
{
    switch (code) {
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        return QStringLiteral("无法打开或读取该文件");
    case ZIP_ER_MEMORY:
        return QStringLiteral("内存不足");
    default: // not a zip archive, a truncated one, or one whose directory contradicts itself
        return QStringLiteral("不是有效的 .xlsx 工作簿(文件已损坏或不是 Excel 2007 及以后的格式)");
    }
}

QString entryText(const std::string& name)
{
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

ZipArchive::ZipArchive(const QString& path) : m_path(path)
{
    int code = ZIP_ER_OK;
    m_archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    // A refusal here leaves the constructor by exception, so the destructor does not run; zip_open
    // gave null, and there is no handle to release.
    if (!m_archive)
        refuseFile(path, openProblem(code));
}

ZipArchive::~ZipArchive()
{
    // Discarding closes the archive without writing anything back.
    zip_discard(m_archive);
}

bool ZipArchive::contains(const std::string& name) const
{
    return zip_name_locate(m_archive, name.c_str(), ZIP_FL_NOCASE) >= 0;
}

// An entry being inflated. Its file is closed when the struct is destroyed, also when an exception
// passes, and the message for damage is prepared once for all the checks.
struct ZipArchive::OpenEntry {
    std::unique_ptr<zip_file_t, FileCloser> file;
    std::size_t size = 0;
    QString damaged;
};

ZipArchive::OpenEntry ZipArchive::open(const std::string& name) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(m_archive, name.c_str(), ZIP_FL_NOCASE, &stat) != 0)
        refuseFile(m_path, QStringLiteral("工作簿中缺少 %1").arg(entryText(name)));
    OpenEntry entry;
    entry.damaged = QStringLiteral("工作簿中的 %1 已损坏").arg(entryText(name));
    // libzip marks in stat.valid which fields it has filled in; size and index mean nothing
    // without their marks.
    if (!(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_INDEX))
        refuseFile(m_path, entry.damaged);
    // Tested on the 64-bit value, before the cast below could cut it short where size_t is
    // narrower.
    if (stat.size > MaxEntryBytes)
        refuseFile(m_path, QStringLiteral("工作簿中的 %1 解压后超过 1 GB,不予读取").arg(entryText(name)));
    entry.file.reset(zip_fopen_index(m_archive, stat.index, 0));
    if (!entry.file)
        refuseFile(m_path, entry.damaged);
    entry.size = std::size_t(stat.size);
    return entry;
}

ZipEntry ZipArchive::read(const std::string& name) const
{
    const OpenEntry open = this->open(name);
    ZipEntry entry;
    entry.size = open.size;
    // With nothrow, a failed allocation comes back as null and can be refused with a message
    // naming the entry.
    entry.bytes.reset(new (std::nothrow) char[entry.size + 1]);
    if (!entry.bytes)
        refuseFile(m_path, QStringLiteral("内存不足,无法读取工作簿中的 %1").arg(entryText(name)));
    std::size_t filled = 0;
    while (filled < entry.size) {
        const zip_int64_t got = zip_fread(open.file.get(), entry.bytes.get() + filled, entry.size - filled);
        // Zero here means the entry ended before its declared size, and a negative value means the
        // read failed.
        if (got <= 0)
            refuseFile(m_path, open.damaged);
        filled += std::size_t(got);
    }
    // The read past the declared end is where libzip checks the CRC, and where an entry that
    // inflates to more than it declares shows itself.
    char beyond = 0;
    if (zip_fread(open.file.get(), &beyond, 1) != 0)
        refuseFile(m_path, open.damaged);
    return entry;
}

void ZipArchive::readInPieces(const std::string& name,
                              const std::function<void(const char* bytes, std::size_t size)>& consume) const
{
    constexpr std::size_t PieceBytes = std::size_t(1) << 20;
    const OpenEntry open = this->open(name);
    std::unique_ptr<char[]> piece(new char[PieceBytes]);
    std::size_t filled = 0;
    while (filled < open.size) {
        // The minimum keeps the last request within the declared size: an entry of 2.5 MiB is
        // asked for as 1, 1 and 0.5 MiB when each read is filled.
        const zip_int64_t got =
            zip_fread(open.file.get(), piece.get(), std::min(PieceBytes, open.size - filled));
        if (got <= 0)
            refuseFile(m_path, open.damaged);
        filled += std::size_t(got);
        consume(piece.get(), std::size_t(got));
    }
    // This check follows the last piece, so the consumer may already hold every declared byte of
    // an entry that is refused here.
    char beyond = 0;
    if (zip_fread(open.file.get(), &beyond, 1) != 0)
        refuseFile(m_path, open.damaged);
}

} // namespace spreadsheet
