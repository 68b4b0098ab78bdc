/*
 * Maps text to enumeration values by searching the protobuf descriptors. Each parser builds its
 * list of values once, on its first call, and both share one search that takes the first match.
 * The order of the list therefore decides when several names fit.
 */
#include "meta/metadata/value_type_names.h"

#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <vector>

namespace meta {

namespace {

// The number of the first value (in the given order) whose name, in full or without the
// prefix, equals the text; `fallback` when none does.
int findByName(std::vector<const google::protobuf::EnumValueDescriptor *> values, std::size_t prefixLength,
               std::string_view text, int fallback)
{
    for (const auto *value : values) {
        const std::string &name = value->name();
        // The size test keeps substr within the name. With a prefix length of 10,
        // "ValueType_Int32" is compared as "Int32".
        if (name == text || (name.size() >= prefixLength && std::string_view(name).substr(prefixLength) == text))
            return value->number();
    }
    return fallback;
}

std::vector<const google::protobuf::EnumValueDescriptor *> declared(const google::protobuf::EnumDescriptor *d)
{
    std::vector<const google::protobuf::EnumValueDescriptor *> values;
    for (int i = 0; i < d->value_count(); ++i)
        values.push_back(d->value(i));
    return values;
}

} // namespace

miravolt_api::ValueType parseValueType(std::string_view text)
{
    static const auto values = declared(miravolt_api::ValueType_descriptor());
    // The 10 must stay equal to the length of "ValueType_", or short names stop matching.
    return static_cast<miravolt_api::ValueType>(findByName(values, 10, text, miravolt_api::ValueType_Unknown));
}

miravolt_api::ObjectAttributeParameterType parseObjectAttributeParameterType(std::string_view text)
{
    static const auto values = [] {
        auto list = declared(miravolt_api::ObjectAttributeParameterType_descriptor());
        // The stable sort keeps declaration order among values that share a number.
        std::stable_sort(list.begin(), list.end(),
                         [](const auto *a, const auto *b) { return a->number() < b->number(); });
        return list;
    }();
    return static_cast<miravolt_api::ObjectAttributeParameterType>(
        findByName(values, 29, text, miravolt_api::ObjectAttributeParameterType_Unknown));
}

} // namespace meta
