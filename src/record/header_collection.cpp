#include "record/header_collection.h"

#include "meta/future/clear_session_cache.h"
#include "meta/runtime/store.h"
#include "wire/forms/message_equality.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

namespace record {

namespace {

std::size_t keyHash(const miravolt_api::ObjectKey &key)
{
    return wire::messageHash(key);
}

// Empties the global collection when the session cache is cleared.
class HeaderCollectionSubscription final : public meta::StoreBase {
public:
    explicit HeaderCollectionSubscription(InMemoryHeaderCollection &collection)
    {
        onConditional(meta::clearSessionCache, [&collection] {
            collection.clear();
            return false;
        });
    }
};

} // namespace

std::optional<miravolt_api::ObjectHeader> InMemoryHeaderCollection::get(const miravolt_api::ObjectKey &key) const
{
    const auto list = m_lists.find(key.objecttype());
    if (list == m_lists.end())
        return std::nullopt;
    const auto bucket = list->second.index.find(keyHash(key));
    if (bucket == list->second.index.end())
        return std::nullopt;
    for (std::size_t position : bucket->second) {
        const miravolt_api::ObjectHeader &header = list->second.headers[position];
        if (wire::messagesEqual(header.objectkey(), key))
            return header;
    }
    return std::nullopt;
}

void InMemoryHeaderCollection::put(const miravolt_api::ObjectHeader &header)
{
    const miravolt_api::ObjectKey &key = header.objectkey();
    TypeList &list = m_lists[key.objecttype()];
    std::vector<std::size_t> &bucket = list.index[keyHash(key)];
    for (std::size_t position : bucket) {
        if (wire::messagesEqual(list.headers[position].objectkey(), key)) {
            list.headers[position] = header;
            return;
        }
    }
    bucket.push_back(list.headers.size());
    list.headers.push_back(header);
}

std::vector<miravolt_api::ObjectHeader> InMemoryHeaderCollection::headersOfType(miravolt_api::ObjectType type) const
{
    const auto list = m_lists.find(type);
    return list == m_lists.end() ? std::vector<miravolt_api::ObjectHeader>() : list->second.headers;
}

std::size_t InMemoryHeaderCollection::size() const
{
    std::size_t count = 0;
    for (const auto &[type, list] : m_lists)
        count += list.headers.size();
    return count;
}

InMemoryHeaderCollection &headerCollection()
{
    static InMemoryHeaderCollection collection;
    // Lives for the run, as the collection does.
    static HeaderCollectionSubscription *subscription = new HeaderCollectionSubscription(collection);
    (void)subscription;
    return collection;
}

} // namespace record
