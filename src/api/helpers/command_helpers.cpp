/*
 * Reads a record's permission value, which may be held in several forms, and decides whether it
 * allows editing.
 */
#include "api/helpers/command_helpers.h"

#include "miravolt_software/api_v4/enums.pb.h"

namespace api {

bool hasObjectEditPermission(const meta::Record &record)
{
    const meta::LooseValue value = record["Permission"];
    if (std::holds_alternative<std::monostate>(value))
        return true;
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return *number == miravolt_api::Permission_Edit;
    if (const auto *enumValue = std::get_if<meta::WireEnumValue>(&value))
        return enumValue->number() == miravolt_api::Permission_Edit;
    // A value of another type, such as text, refuses editing.
    return false;
}

} // namespace api
