#pragma once

// The stored settings of one control in a window definition: key-value pairs in the order
// they were written. Keys are looked up without regard to case, as the definitions hold
// them in lower case while the controls name them in mixed case.

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace app {

class PropertyBag {
public:
    using Entry = std::pair<QString, QVariant>;

    bool contains(const QString& key) const { return find(key) != nullptr; }

    // The stored value, or the default when the key is absent.
    QVariant read(const QString& key, const QVariant& defaultValue = {}) const
    {
        const Entry* entry = find(key);
        return entry ? entry->second : defaultValue;
    }

    // Replaces the value of a key already present (keeping its place), else appends it.
    void write(const QString& key, const QVariant& value)
    {
        for (Entry& entry : m_entries) {
            if (entry.first.compare(key, Qt::CaseInsensitive) == 0) {
                entry.second = value;
                return;
            }
        }
        m_entries.append({key, value});
    }

    const QList<Entry>& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

private:
    const Entry* find(const QString& key) const
    {
        for (const Entry& entry : m_entries) {
            if (entry.first.compare(key, Qt::CaseInsensitive) == 0) {
                return &entry;
            }
        }
        return nullptr;
    }

    QList<Entry> m_entries;
};

} // namespace app
