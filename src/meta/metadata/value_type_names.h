#pragma once

#include "miravolt_software/api_v4/enums.pb.h"

#include <string_view>

namespace meta {

// The first ValueType, in declaration order, whose name equals the text, or whose name
// without "ValueType_" does ("Int32", "ValueType_Int32"); exact and case-sensitive.
// ValueType_Unknown when none matches.
miravolt_api::ValueType parseValueType(std::string_view text);

// The same for ObjectAttributeParameterType ("CodeListName" or its full name), in value
// order; ObjectAttributeParameterType_Unknown when none matches.
miravolt_api::ObjectAttributeParameterType parseObjectAttributeParameterType(std::string_view text);

} // namespace meta
