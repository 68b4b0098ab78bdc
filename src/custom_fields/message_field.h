#pragma once

// Reading and writing a form field that holds one wire message, for the inputs that keep a
// working copy of it and write the whole message back after every edit.

#include "meta/records/field_state.h"
#include "meta/values/object_value.h"

#include <memory>

namespace custom_fields {

// The field's current message (the stored value read as an object value); null when the
// field holds none.
template <typename M>
std::shared_ptr<const M> currentMessage(const meta::FieldState &state)
{
    const auto messageOf = [](const meta::ValuePtr &value) -> std::shared_ptr<const M> {
        if (!value)
            return nullptr;
        const meta::LooseValue payload = value->loosePayload();
        const auto *message = std::get_if<meta::WireMessage>(&payload);
        return message ? std::dynamic_pointer_cast<const M>(*message) : nullptr;
    };
    const meta::ValuePtr current = state.getCurrentValue([&](const meta::ValuePtr &stored) -> meta::ValuePtr {
        if (const auto message = messageOf(stored))
            return meta::ObjectValue::of<M>(message);
        return nullptr;
    });
    return messageOf(current);
}

// One Update of the field holding `message`.
template <typename M>
void writeMessage(meta::FieldState &state, std::shared_ptr<const M> message)
{
    state.performUpdate(meta::makeUpdate(meta::ObjectValue::of<M>(std::move(message))));
}

} // namespace custom_fields
