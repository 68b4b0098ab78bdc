#pragma once

// objectTypeFromName lives with the object keys.
#include "meta/keys/object_key.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <string>
#include <string_view>

namespace meta {

struct ObjectTypeNameOptions {
    bool sentenceCase = false;
    bool snakeCase = false; // wins over sentenceCase
};

// The enumeration name without its "ObjectType_" prefix ("AssetType"); in snake case
// "asset_type", in sentence case "Asset type". Empty for a number the enumeration lacks.
std::string objectTypeName(miravolt_api::ObjectType type, ObjectTypeNameOptions options = {});


// The enumeration name of an object type, or its number when the enumeration lacks it.
std::string objectTypeLabel(miravolt_api::ObjectType type);

} // namespace meta
