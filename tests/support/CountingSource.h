#pragma once

// The table files as Db reads and saves them, with a count of each table's reads and saves
// beside, so that a test can see how often a window read a table, and a step of the test run
// right after a read (another run saving just then). Db's source while a CountedTables lives.
// Header only; the store.

#include "store/FileTableSource.h"
#include "store/clsCurrentDb.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace testsupport {

class CountingSource : public store::TableSource {
public:
    std::unique_ptr<store::Recordset> read(const std::string& table) override
    {
        ++m_reads[table];
        std::unique_ptr<store::Recordset> read = m_files.read(table);
        if (m_afterRead && table == m_afterReadOf) {
            const std::function<void()> step = std::move(m_afterRead);
            m_afterRead = nullptr;
            step();
        }
        return read;
    }
    store::SaveResult save(const std::string& table, const store::TableChanges& changes,
                           const store::WholeTableCheck& check) override
    {
        ++m_saves[table];
        return m_files.save(table, changes, check);
    }

    int reads(const std::string& table) const { return countOf(m_reads, table); }
    int saves(const std::string& table) const { return countOf(m_saves, table); }
    // Runs `step` once, right after the next read of the table.
    void afterNextRead(const std::string& table, std::function<void()> step)
    {
        m_afterReadOf = table;
        m_afterRead = std::move(step);
    }

private:
    static int countOf(const std::map<std::string, int>& counts, const std::string& table)
    {
        const auto found = counts.find(table);
        return found == counts.end() ? 0 : found->second;
    }

    store::FileTableSource m_files;
    std::map<std::string, int> m_reads;
    std::map<std::string, int> m_saves;
    std::string m_afterReadOf;
    std::function<void()> m_afterRead;
};

// Makes a counting source Db's source while it lives; the run's own source again afterwards.
class CountedTables {
public:
    CountedTables()
    {
        auto source = std::make_unique<CountingSource>();
        m_source = source.get();
        store::Db().setSource(std::move(source));
    }
    ~CountedTables() { store::Db().setSource(nullptr); }
    CountedTables(const CountedTables&) = delete;
    CountedTables& operator=(const CountedTables&) = delete;

    CountingSource* operator->() const { return m_source; }

private:
    CountingSource* m_source = nullptr; // owned by Db
};

} // namespace testsupport
