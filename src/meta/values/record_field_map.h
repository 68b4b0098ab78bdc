#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace meta {

class Value;

// The fields of one record: a read-only map from field name to value, in insertion order.
class RecordFieldMap {
public:
    using Entry = std::pair<std::string, std::shared_ptr<const Value>>;

    RecordFieldMap();
    RecordFieldMap(std::vector<Entry> entries); // a later entry of the same name wins
    RecordFieldMap(std::initializer_list<Entry> entries);

    // The value of a field; null when the map has no such field.
    std::shared_ptr<const Value> operator[](const std::string &name) const;
    bool containsKey(const std::string &name) const;
    std::vector<std::string> keys() const;
    std::size_t size() const;
    const std::vector<Entry> &entries() const;

    // Same field names, and for each name value a == value b (or both null).
    friend bool operator==(const RecordFieldMap &a, const RecordFieldMap &b);

private:
    struct Data;
    std::shared_ptr<const Data> m_data;
};

} // namespace meta
