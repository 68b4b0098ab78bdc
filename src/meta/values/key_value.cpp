/*
 * Keeps a wire ObjectKey as an immutable value and reads one out of loosely typed input. Coercion
 * first asks for the key an AnyValue carries and leaves the remaining input to the base's common
 * coercion. An update builds a new value that takes over the present attributes.
 */
#include "meta/values/key_value.h"

#include "meta/keys/object_key.h"

namespace meta {

KeyValue::KeyValue(std::shared_ptr<const miravolt_api::ObjectKey> value, std::optional<ValueAttributes> attributes)
    : ValueOf(std::move(value), miravolt_api::ValueType_ObjectKey, ValueClass::value, attributes)
{
}

std::shared_ptr<const KeyValue> KeyValue::updated(std::shared_ptr<const miravolt_api::ObjectKey> value) const
{
    return std::make_shared<const KeyValue>(std::move(value), attributes());
}

std::shared_ptr<const miravolt_api::ObjectKey> objectKeyOfAnyValue(const LooseValue &input)
{
    if (const auto *any = wireMessageOf<miravolt_api::AnyValue>(input)) {
        // The wrapper is tried first. When it is set but its inner key is not, protobuf returns a
        // default ObjectKey, so the result is an empty key and not null.
        if (any->has_nobjectkeyvalue())
            return std::make_shared<const miravolt_api::ObjectKey>(any->nobjectkeyvalue().value());
        if (any->has_objectkeyvalue())
            return std::make_shared<const miravolt_api::ObjectKey>(any->objectkeyvalue());
    }
    return nullptr;
}

ValuePtr KeyValue::coerceOrNull(const LooseValue &input) const
{
    if (auto key = objectKeyOfAnyValue(input))
        return updated(std::move(key));
    return coerceCommon(input);
}

bool KeyValue::isUnset() const { return !value() || isRootObjectKey(*value()); }

} // namespace meta
