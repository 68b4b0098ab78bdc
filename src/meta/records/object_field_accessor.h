#pragma once

#include "meta/records/field_state.h"
#include "meta/values/object_value.h"

#include <google/protobuf/descriptor.h>

#include <memory>
#include <string>

namespace meta {

// The field state of the first field item of the controller's loaded form description that
// is named `fieldName` and whose value holds a message of `type`. Throws
// std::invalid_argument when there is none (also while the description is not loaded).
std::unique_ptr<FieldState> lookupObjectFieldState(const std::shared_ptr<RecordController> &controller,
                                                   const std::string &fieldName,
                                                   const google::protobuf::Descriptor &type);

// Typed access for custom inputs to a form field that holds a wire message of type M. The
// field state is looked up once, at construction.
template <typename M>
class ObjectFieldAccessor {
public:
    // Throws std::invalid_argument when the form has no such field holding an M.
    ObjectFieldAccessor(const std::shared_ptr<RecordController> &controller, const std::string &fieldName)
        : m_state(lookupObjectFieldState(controller, fieldName, *M::descriptor()))
    {
    }

    FieldState &fieldState() const { return *m_state; }

    // The field's current message, the stored one read as an object value; null when the
    // current value holds none (a cleared field).
    std::shared_ptr<const M> value() const
    {
        const ValuePtr current = m_state->getCurrentValue([](const ValuePtr &stored) -> ValuePtr {
            if (const auto message = messageOf(stored))
                return ObjectValue::of<M>(message);
            return nullptr;
        });
        return messageOf(current);
    }

    void update(std::shared_ptr<const M> message)
    {
        m_state->performUpdate(makeUpdate(ObjectValue::of<M>(std::move(message))));
    }

private:
    static std::shared_ptr<const M> messageOf(const ValuePtr &value)
    {
        if (!value)
            return nullptr;
        const LooseValue payload = value->loosePayload();
        const auto *message = std::get_if<WireMessage>(&payload);
        return message ? std::dynamic_pointer_cast<const M>(*message) : nullptr;
    }

    std::unique_ptr<FieldState> m_state;
};

} // namespace meta
