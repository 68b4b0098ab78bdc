#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace meta {

class Change;
using ChangePtr = std::shared_ptr<const Change>;

// Field name to pending change, in the order the names were first added. Setting a name
// already present keeps its place.
class ChangeMap {
public:
    using Entry = std::pair<std::string, ChangePtr>;

    ChangeMap() = default;
    ChangeMap(std::initializer_list<Entry> entries);

    void set(const std::string &name, ChangePtr change);
    ChangePtr operator[](const std::string &name) const; // null when absent
    bool contains(const std::string &name) const { return m_index.count(name) != 0; }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const std::vector<Entry> &entries() const { return m_entries; }
    std::vector<std::string> names() const;

private:
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, std::size_t> m_index;
};

} // namespace meta
