#pragma once

// Drops the absent elements of a sequence or stream, keeping the order of the others.

#include <QCoroAsyncGenerator>

#include <optional>
#include <ranges>
#include <utility>

namespace meta {

// A lazy view of the present elements of `range` (of std::optional, pointers or anything
// testable and dereferenceable), as the elements themselves.
template <std::ranges::viewable_range R>
auto filterOutNull(R &&range)
{
    return std::views::all(std::forward<R>(range)) | std::views::filter([](const auto &element) { return bool(element); }) |
           std::views::transform([](auto &&element) -> decltype(auto) { return *element; });
}

// The present events of `stream`, in their order.
template <typename T>
QCoro::AsyncGenerator<T> filterOutNull(QCoro::AsyncGenerator<std::optional<T>> stream)
{
    auto it = co_await stream.begin();
    while (it != stream.end()) {
        if (std::optional<T> &event = *it)
            co_yield std::move(*event);
        co_await ++it;
    }
}

} // namespace meta
