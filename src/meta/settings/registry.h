#pragma once

// A constant, ordered list of factories whose products carry a text id. The first look-up
// calls every factory once, in order, and indexes the products by id; the registry then
// hands out the very objects the factories built, for the rest of the run.

#include "meta/settings/id.h"

#include <concepts>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace meta {

template <typename E>
    requires std::derived_from<E, Id>
class Registry {
public:
    using Product = std::shared_ptr<const E>;
    using Factory = Product (*)();

    explicit Registry(std::vector<Factory> factories) : m_factories(std::move(factories)) {}
    Registry(std::initializer_list<Factory> factories) : m_factories(factories) {}
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    // The product whose id is `id` (with duplicate ids, the later one); null when none.
    Product operator[](const std::string &id) const
    {
        const State &state = this->state();
        auto it = state.index.find(id);
        return it == state.index.end() ? nullptr : state.items[it->second];
    }

    template <typename Test>
    Product firstWhere(Test &&test) const
    {
        for (const Product &item : state().items) {
            if (test(*item))
                return item;
        }
        return nullptr;
    }

    template <typename Test>
    std::vector<Product> where(Test &&test) const
    {
        std::vector<Product> out;
        for (const Product &item : state().items) {
            if (test(*item))
                out.push_back(item);
        }
        return out;
    }

    // Every product, in factory order.
    const std::vector<Product> &items() const { return state().items; }
    std::size_t size() const { return state().items.size(); }

private:
    struct State {
        std::unordered_map<std::string, std::size_t> index;
        std::vector<Product> items;
    };

    const State &state() const
    {
        if (!m_state) {
            // Built completely before it is kept: a factory that throws leaves no state.
            auto built = std::make_unique<State>();
            for (Factory factory : m_factories) {
                Product product = factory();
                built->index[product->id()] = built->items.size();
                built->items.push_back(std::move(product));
            }
            m_state = std::move(built);
        }
        return *m_state;
    }

    std::vector<Factory> m_factories;
    mutable std::unique_ptr<State> m_state;
};

// The first element of `items`, or the first that passes `test`; absent when none does.
template <typename Range, typename Test>
auto firstOrNull(const Range &items, Test &&test) -> std::optional<std::decay_t<decltype(*std::begin(items))>>
{
    for (const auto &item : items) {
        if (test(item))
            return item;
    }
    return std::nullopt;
}

template <typename Range>
auto firstOrNull(const Range &items) -> std::optional<std::decay_t<decltype(*std::begin(items))>>
{
    for (const auto &item : items)
        return item;
    return std::nullopt;
}

} // namespace meta
