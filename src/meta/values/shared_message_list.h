#pragma once

#include <google/protobuf/repeated_ptr_field.h>

#include <memory>
#include <vector>

namespace meta {

// A list message whose elements are the given messages themselves, not copies: building it
// costs a pointer per element, so a list that differs from the last one in one element is
// made by sharing every other element with it. The elements are never changed while shared
// (a changed element is a new message), and they live as long as the list. Reading, copying
// and sending the list work as on any other; comparing two lists that share elements skips
// those (wireMessagesEqual).
template <typename List, typename Item>
std::shared_ptr<const List> listSharingElements(std::vector<std::shared_ptr<const Item>> items,
                                                google::protobuf::RepeatedPtrField<Item> *(List::*field)())
{
    auto list = std::make_unique<List>();
    google::protobuf::RepeatedPtrField<Item> &repeated = *((*list).*field)();
    repeated.Reserve(int(items.size()));
    for (const std::shared_ptr<const Item> &item : items)
        repeated.UnsafeArenaAddAllocated(const_cast<Item *>(item.get()));
    // The list owns none of its elements: they are taken back out before it goes.
    return std::shared_ptr<const List>(list.release(), [items = std::move(items), field](List *owned) {
        google::protobuf::RepeatedPtrField<Item> &held = *(owned->*field)();
        while (!held.empty())
            held.UnsafeArenaReleaseLast();
        delete owned;
    });
}

} // namespace meta
