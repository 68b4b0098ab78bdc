/*
 * Guards a type-erased message so that its payload is either null or of the descriptor given at
 * creation. The constructor, and through it each update, throws on a mismatch, whereas asPayload
 * turns a mismatch down quietly.
 */
#include "meta/values/object_value.h"

#include <stdexcept>

namespace meta {

namespace {
WireMessage checked(WireMessage value, const google::protobuf::Descriptor *type)
{
    // Descriptors are compared by address, not by name. A null payload passes with whatever type
    // is given.
    if (value && value->GetDescriptor() != type)
        throw std::invalid_argument("ObjectValue: a " + value->GetDescriptor()->full_name() + " is not a "
            + (type ? type->full_name() : std::string("message")));
    return value;
}
} // namespace

ObjectValue::ObjectValue(WireMessage value, const google::protobuf::Descriptor *type,
    std::optional<ValueAttributes> attributes)
    : ValueOf(checked(std::move(value), type), miravolt_api::ValueType_Unknown, ValueClass::object, attributes),
      m_type(type)
{
}

std::shared_ptr<const ObjectValue> ObjectValue::updated(WireMessage value) const
{
    return std::make_shared<const ObjectValue>(std::move(value), m_type, attributes());
}

std::optional<ObjectValue::Stored> ObjectValue::asPayload(const LooseValue &input) const
{
    if (const auto *message = std::get_if<WireMessage>(&input)) {
        // A null message is turned down too, so it does not count as an empty payload here.
        if (*message && (*message)->GetDescriptor() == m_type)
            return *message;
    }
    return std::nullopt;
}

} // namespace meta
