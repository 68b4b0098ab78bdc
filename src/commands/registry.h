#pragma once

// A registry of items that have an id (the record commands, the field commands), made from a
// list of factories without arguments. On first use it calls every factory once, in list
// order, and keeps the items in that order. `where` and `firstWhere` answer the items that
// pass a test in list order; `[]` answers the item an index from id to position names, where a
// later item of an id takes the entry of an earlier one. A registry may also stand over items
// built before (the fixed rows a registry function keeps), which it then shares.
//
// Copies of a registry share its factories and, once built, its items. Single-threaded.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace commands {

// The id of an item, or of the item a pointer names.
template <typename T>
const std::string &registryItemId(const T &item)
{
    if constexpr (requires { item->id(); })
        return item->id();
    else
        return item.id();
}

template <typename T>
class Registry {
public:
    using Factory = std::function<T()>;
    using Items = std::vector<T>;

    // No items.
    Registry() = default;
    explicit Registry(std::vector<Factory> factories)
        : m_pending(std::make_shared<Pending>(Pending{std::move(factories), nullptr}))
    {
    }
    // Over items built already.
    Registry(std::initializer_list<T> items) : m_items(std::make_shared<const Items>(items)) {}
    static Registry over(std::shared_ptr<const Items> items)
    {
        Registry registry;
        registry.m_items = std::move(items);
        return registry;
    }

    // The items in list order; the first call of any member builds them.
    const Items &items() const { return *sharedItems(); }
    std::shared_ptr<const Items> sharedItems() const
    {
        if (m_items)
            return m_items;
        if (!m_pending)
            return emptyItems();
        if (!m_pending->items) {
            auto built = std::make_shared<Items>();
            built->reserve(m_pending->factories.size());
            for (const Factory &factory : m_pending->factories)
                built->push_back(factory());
            m_pending->items = std::move(built);
            m_pending->factories.clear();
        }
        return m_pending->items;
    }

    typename Items::const_iterator begin() const { return items().begin(); }
    typename Items::const_iterator end() const { return items().end(); }
    std::size_t size() const { return items().size(); }
    bool empty() const { return items().empty(); }

    template <typename Pass>
    Items where(Pass &&test) const
    {
        Items passing;
        for (const T &item : items())
            if (test(item))
                passing.push_back(item);
        return passing;
    }

    template <typename Pass>
    std::optional<T> firstWhere(Pass &&test) const
    {
        for (const T &item : items())
            if (test(item))
                return item;
        return std::nullopt;
    }

    // The item the id index names: the last one of that id.
    std::optional<T> operator[](const std::string &id) const
    {
        const Items &all = items();
        for (auto at = all.rbegin(); at != all.rend(); ++at)
            if (registryItemId(*at) == id)
                return *at;
        return std::nullopt;
    }

private:
    struct Pending {
        std::vector<Factory> factories;
        std::shared_ptr<const Items> items;
    };

    static const std::shared_ptr<const Items> &emptyItems()
    {
        static const std::shared_ptr<const Items> none = std::make_shared<const Items>();
        return none;
    }

    std::shared_ptr<const Items> m_items;
    std::shared_ptr<Pending> m_pending;
};

} // namespace commands
