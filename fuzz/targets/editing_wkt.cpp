// The well-known text of a record's location as the geometry editing reads it: cut into the
// editing model's parts, split, hit-tested and written back, and edited through the editors (a
// part removed, a line, a ring and a free shape merged in). The editors' clear errors are
// exceptions derived from std::exception (an unsupported kind, a point the pattern does not
// match, a text GEOS cannot read, a refused merge); any other way out is a fault.
#include "map/editing/free_shape_editor.h"
#include "map/editing/geometry_collection_editor.h"
#include "map/editing/geometry_editor_facade.h"
#include "map/editing/line_editor.h"
#include "map/editing/polygon_editor.h"

#include "meta/keys/object_key.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace {

template <typename Step>
void guarded(Step step)
{
    try {
        step();
    } catch (const std::exception &) {
        // an editor's clear error
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<map::WktGeometry> parts;
    guarded([&] { parts = map::GeometryCollectionEditor::flattenGeometries(map::GeometryCollectionEditor::extractGeometries(text)); });
    const meta::LatLng tap{-37, 145};
    for (const map::WktGeometry &part : parts) {
        guarded([&] { (void)map::GeometryCollectionEditor::isPointInGeometry(tap, part); });
        guarded([&] { (void)map::GeometryCollectionEditor::extractGeometries(map::GeometryCollectionEditor::_geometryToWkt(part)); });
    }

    miravolt_api::GeographyData location;
    location.mutable_wkt()->set_value(text);
    const map::MappedItem item(location, -1, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}), {}, "Asset 3");
    const map::GeometryEditorFacade facade;
    for (const map::WktGeometry &part : parts) {
        if (const auto *points = std::get_if<map::LatLngList>(&part.coordinates))
            guarded([&] { (void)facade.removeSelectedGeometryFromExisting(item, *points, tap); });
    }
    const map::LatLngList line{{-37, 145}, {-38, 146}};
    const map::LatLngList ring{{-37, 145}, {-37, 146}, {-38, 146}};
    guarded([&] { (void)facade.addLineToItem(item, tap, line, false); });
    guarded([&] { (void)facade.addLineToItem(item, tap, line, true); });
    guarded([&] { (void)facade.addPolygonToItem(item, tap, ring); });
    guarded([&] { (void)facade.addFreeShapeToItem(item, tap, "MULTILINESTRING ((145 -37, 146 -38))", false); });
    guarded([&] { (void)map::FreeShapeEditor::merge(std::nullopt, text); });
    return 0;
}
