#pragma once

// The cache of object headers: the interface, the in-memory collection and the one global
// collection that every header load fills.

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace record {

class HeaderCollection {
public:
    virtual ~HeaderCollection() = default;

    // The first header whose ObjectKey equals `key` (message equality); nothing when none.
    virtual std::optional<miravolt_api::ObjectHeader> get(const miravolt_api::ObjectKey &key) const = 0;
    // Replaces the first header whose ObjectKey equals the header's in place, else appends it.
    virtual void put(const miravolt_api::ObjectHeader &header) = 0;
};

// One list of headers per object type, in the order they were first put. An index by key
// beside each list keeps look-ups fast in large collections; it answers exactly what a scan
// of the list would.
class InMemoryHeaderCollection final : public HeaderCollection {
public:
    std::optional<miravolt_api::ObjectHeader> get(const miravolt_api::ObjectKey &key) const override;
    void put(const miravolt_api::ObjectHeader &header) override;

    // The headers of one type in list order.
    std::vector<miravolt_api::ObjectHeader> headersOfType(miravolt_api::ObjectType type) const;
    std::size_t size() const;
    void clear() { m_lists.clear(); }

private:
    struct TypeList {
        std::vector<miravolt_api::ObjectHeader> headers;
        // Key hash to the positions of the headers with that hash, in list order.
        std::unordered_map<std::size_t, std::vector<std::size_t>> index;
    };

    std::map<int, TypeList> m_lists;
};

// The one global collection, made empty on first use. It empties itself when the session
// cache is cleared, so that another user or database never sees these headers.
InMemoryHeaderCollection &headerCollection();

// What a header load hands back: the collection it filled.
struct HeaderCollectionRef {
    HeaderCollection *collection = nullptr;

    std::string toString() const { return "HeaderCollection"; }
    bool operator==(const HeaderCollectionRef &) const = default;
};

} // namespace record
