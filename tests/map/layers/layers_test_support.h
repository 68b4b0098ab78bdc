/*
 * Builds geographies, styles and prepared map items, so a test spells out just the values it cares
 * about. A WKT string or a pin becomes a geography, `item` joins it with an ItemSpec and prepares
 * the result, and `wktItem` does both steps for WKT. The functions and constants are inline
 * because more than one test file includes them.
 */
#pragma once

// What the tests of a map's composition share: items of every kind, styles, and the server's
// API version as the test sets it.

#include "map/geometry/mapped_item.h"
#include "meta/keys/object_key.h"
#include "meta/values/style_extensions.h"
#include "support/api_version_gate_scope.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace layers_testing {

inline miravolt_api::ObjectKey itemKey(miravolt_api::ObjectType type, int id)
{
    return meta::objectKeyFor(type, { .id = id });
}

inline miravolt_api::GeographyData wktLocation(const std::string &wkt)
{
    miravolt_api::GeographyData location;
    location.mutable_wkt()->set_value(wkt);
    return location;
}

inline miravolt_api::GeographyData pinLocation(double latitude, double longitude)
{
    miravolt_api::GeographyData location;
    location.set_latitude(latitude);
    location.set_longitude(longitude);
    location.set_pin(true);
    return location;
}

// The defaults give asset 1 in group 3 without a style, so `{ .id = 4 }` changes the id alone.
// Designated initialisers must keep the field order. Two specs of equal type and id give two items
// with one key.
struct ItemSpec {
    int id = 1;
    miravolt_api::ObjectType type = miravolt_api::ObjectType_Asset;
    int group = 3;
    std::optional<miravolt_api::Style> style;
    bool parent = false;
};

inline map::MappedItemPtr item(miravolt_api::GeographyData location, ItemSpec spec = {})
{
    map::MappedItemOptions options;
    options.style = spec.style;
    options.isParentAssetData = spec.parent;
    auto made = std::make_shared<const map::MappedItem>(std::move(location), spec.group, itemKey(spec.type, spec.id),
        std::vector<std::string> {}, "Item " + std::to_string(spec.id), options);
    made->prepare();
    return made;
}

inline map::MappedItemPtr wktItem(const std::string &wkt, ItemSpec spec = {})
{
    return item(wktLocation(wkt), spec);
}

// Points, lines and polygons around Melbourne (south and east).
inline const std::string kPoint = "POINT (144.96 -37.81)";
// WKT puts the longitude first, the reverse of pinLocation's arguments.
inline const std::string kLine = "LINESTRING (144.96 -37.81, 144.97 -37.82)";
// The ring repeats its first point to close, so three corners take four positions.
inline const std::string kPolygon = "POLYGON ((144.96 -37.81, 144.97 -37.81, 144.97 -37.82, 144.96 -37.81))";

inline miravolt_api::Style lineStyle(double width)
{
    miravolt_api::Style style;
    meta::StyleExtensions::strokeWidth(style, width);
    return style;
}

inline miravolt_api::Style shapeStyle(double opacity)
{
    miravolt_api::Style style;
    meta::StyleExtensions::shapeFillOpacity(style, opacity);
    return style;
}

using testing_support::GateScope;

} // namespace layers_testing
