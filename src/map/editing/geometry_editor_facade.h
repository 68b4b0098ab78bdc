#pragma once

// The entry the editing layer edits a record's geometry through: it reads the focused item's
// text, asks the right editor for the combined text and packs the result into the location
// message the record stores.

#include "map/editing/wkt_geometry.h"
#include "map/geometry/mapped_item.h"

#include <string>

namespace map {

class GeometryEditorFacade {
public:
    // The item's text with the line through `points` (LineEditor::mergeOrEditLine).
    miravolt_api::GeographyData addLineToItem(const MappedItem &item, const meta::LatLng &pos, const LatLngList &points,
                                              bool editSelected) const;
    // The item's text with the ring through `points` (PolygonEditor::mergeOrEdit).
    miravolt_api::GeographyData addPolygonToItem(const MappedItem &item, const meta::LatLng &pos,
                                                 const LatLngList &points) const;
    // The drawn shape appended to the item's text, or alone with `drawNew`
    // (FreeShapeEditor::merge).
    miravolt_api::GeographyData addFreeShapeToItem(const MappedItem &item, const meta::LatLng &pos,
                                                   const std::string &wkt, bool drawNew) const;
    // The item's geography without the part whose points are `points`, by the first rule
    // that applies: a pin, or a text starting "POINT", is marked for deletion (`pin` and
    // `ShouldDelete`); an empty text is left as it is; a text left empty is only marked
    // `ShouldDelete`; any other is packed.
    miravolt_api::GeographyData removeSelectedGeometryFromExisting(const MappedItem &item, const LatLngList &points,
                                                                   const meta::LatLng &pos) const;
    // The text packed: `pin` when its first word is "POINT" or "MULTIPOINT" ("POINT(145 -37)"
    // has none), the latitude and longitude of `pos` until the item made of it replaces them
    // by the centroid of the text. Throws std::logic_error ("Failed to create valid MappedItem
    // with updated geometry") when that item has no valid centroid.
    miravolt_api::GeographyData updateItemGeography(const MappedItem &item, const meta::LatLng &pos,
                                                    const std::string &wkt, bool pin) const;
};

} // namespace map
