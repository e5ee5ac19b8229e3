#include "store/clsCurrentDb.h"

#include "store/AppPath.h"
#include "store/FileTableSource.h"
#include "store/StoreError.h"

namespace store {

namespace {

std::unique_ptr<clsCurrentDb>& sharedDb()
{
    static std::unique_ptr<clsCurrentDb> db;
    return db;
}

SourceFactory& sourceFactory()
{
    static SourceFactory factory;
    return factory;
}

std::unique_ptr<TableSource> runSource()
{
    if (const SourceFactory& factory = sourceFactory())
        return factory();
    return std::make_unique<FileTableSource>();
}

// A table name is one file name: nothing in it may lead out of the program folder.
void requireTableName(const std::string& table)
{
    const bool refused = table.empty() || table == "." || table == ".." ||
                         table.find_first_of(std::string_view("/\\:\0", 4)) != std::string::npos;
    if (refused)
        throw StoreError(ErrorKind::Unreadable, table, "not a table name");
}

} // namespace

std::string tablePath(const std::string& table)
{
    requireTableName(table);
    return AppPath() + table + ".xml";
}

clsCurrentDb::clsCurrentDb() : m_source(runSource()) {}

clsCurrentDb::~clsCurrentDb() = default;

std::unique_ptr<Recordset> clsCurrentDb::OpenXMl(const std::string& table) const
{
    return m_source->read(table);
}

void clsCurrentDb::setSource(std::unique_ptr<TableSource> source)
{
    m_source = source ? std::move(source) : runSource();
}

TableSource& clsCurrentDb::source() const
{
    return *m_source;
}

void setSourceFactory(SourceFactory factory)
{
    sourceFactory() = std::move(factory);
    if (const std::unique_ptr<clsCurrentDb>& db = sharedDb())
        db->setSource(nullptr);
}

clsCurrentDb& Db()
{
    std::unique_ptr<clsCurrentDb>& db = sharedDb();
    if (!db)
        db = std::make_unique<clsCurrentDb>();
    return *db;
}

void CloseStore()
{
    sharedDb().reset();
}

} // namespace store
