/*
 * Builds the map item for a caller's record by fetching a location, then a title from the rule of
 * the record's type, and gives up with no item as soon as either is lacking.
 */
#include "map/geometry/directions.h"

#include "record/object_summary.h"
#include "record/record_command_view.h"

#include <variant>

namespace map {

namespace {

// The location held by a field value; none for anything else.
std::shared_ptr<const miravolt_api::GeographyData> locationIn(const meta::LooseValue &value)
{
    if (const auto *message = std::get_if<meta::WireMessage>(&value))
        return std::dynamic_pointer_cast<const miravolt_api::GeographyData>(*message);
    // The cast above also yields null for a message of another type, so callers test just one
    // result.
    return nullptr;
}

} // namespace

std::optional<MappedItem> getMappedItemFromCallerParameters(const record::CallerParameters &parameters)
{
    meta::LooseValue value = parameters.record["GeographyData"];
    // Only an unset first field leads to the second: a value there that is no location ends in no
    // item.
    if (std::holds_alternative<std::monostate>(value))
        value = parameters.record["LocationCoordinates"];
    const std::shared_ptr<const miravolt_api::GeographyData> location = locationIn(value);
    if (!location)
        return std::nullopt;
    const miravolt_api::ObjectKey &key = parameters.recordKey.objectKey();
    const auto &titles = record::getTitleFromRecord();
    const auto rule = titles.find(key.objecttype());
    if (rule == titles.end())
        return std::nullopt;
    std::optional<std::string> title = rule->second(parameters.record);
    if (!title)
        return std::nullopt;
    return MappedItem(*location, -1, key, {}, std::move(*title));
}

} // namespace map
