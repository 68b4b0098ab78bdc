#pragma once

// The mapped item of the record on screen, for the record's directions.

#include "map/geometry/mapped_item.h"

#include <optional>

namespace record {
struct CallerParameters;
}

namespace map {

// The item of the caller's record: its location from the field "GeographyData", else
// "LocationCoordinates", titled by its type's title rule; group -1, no style, no subtitles.
// None when neither field holds a location or the type has no title.
std::optional<MappedItem> getMappedItemFromCallerParameters(const record::CallerParameters &parameters);

} // namespace map
