#pragma once

#include "miravolt_software/api_v4/enums.pb.h"

#include <optional>
#include <string_view>

namespace meta {

// The object type a "foreign_table" of an object document names ("tblAsset" gives
// ObjectType_Asset, "tblFilter" the expiry date calculator); none for any other table.
std::optional<miravolt_api::ObjectType> objectTypeOfForeignTable(std::string_view table);

} // namespace meta
