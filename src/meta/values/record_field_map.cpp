/*
 * Implements an immutable map that keeps insertion order and looks names up by hash. The entries
 * and their index are built together once and then shared by copies of the map, so copying costs
 * only a shared pointer.
 */
#include "meta/values/record_field_map.h"

#include "meta/values/value.h"

#include <unordered_map>

namespace meta {

// The index maps each name to its position in entries. Names are unique and both members have the
// same size; nothing may reorder or remove entries without rebuilding the index.
struct RecordFieldMap::Data {
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t> index;
};

RecordFieldMap::RecordFieldMap() : m_data(std::make_shared<const Data>()) {}

RecordFieldMap::RecordFieldMap(std::vector<Entry> entries)
{
    auto data = std::make_shared<Data>();
    for (auto &entry : entries) {
        const auto found = data->index.find(entry.first);
        if (found != data->index.end()) {
            // A repeated name keeps its first position and takes the later value: a=1, b=2, a=3
            // becomes a=3, b=2.
            data->entries[found->second].second = std::move(entry.second);
            continue;
        }
        // The index is filled before the push: the size is then still the new entry's position,
        // and the name has not been moved away yet.
        data->index.emplace(entry.first, data->entries.size());
        data->entries.push_back(std::move(entry));
    }
    m_data = std::move(data);
}

RecordFieldMap::RecordFieldMap(std::initializer_list<Entry> entries)
    : RecordFieldMap(std::vector<Entry>(entries))
{
}

std::shared_ptr<const Value> RecordFieldMap::operator[](const std::string &name) const
{
    const auto found = m_data->index.find(name);
    return found == m_data->index.end() ? nullptr : m_data->entries[found->second].second;
}

bool RecordFieldMap::containsKey(const std::string &name) const { return m_data->index.count(name) > 0; }

std::vector<std::string> RecordFieldMap::keys() const
{
    std::vector<std::string> names;
    names.reserve(m_data->entries.size());
    for (const auto &entry : m_data->entries)
        names.push_back(entry.first);
    return names;
}

std::size_t RecordFieldMap::size() const { return m_data->entries.size(); }

// The reference stays valid only while some map sharing this data is alive.
const std::vector<RecordFieldMap::Entry> &RecordFieldMap::entries() const { return m_data->entries; }

bool operator==(const RecordFieldMap &a, const RecordFieldMap &b)
{
    if (a.m_data == b.m_data)
        return true;
    // With equal sizes and unique names, finding each name of a in b is enough; no check the other
    // way is needed. Order does not matter.
    if (a.size() != b.size())
        return false;
    for (const auto &[name, value] : a.entries()) {
        if (!b.containsKey(name))
            return false;
        const auto other = b[name];
        if (!value || !other) {
            if (value != other)
                return false;
            continue;
        }
        if (!(*value == *other))
            return false;
    }
    return true;
}

} // namespace meta
