/*
 * Turns a drawing or a removal on an item into the GeographyData message that takes the place of
 * its geometry. Each add method reads the item's text, has an editor merge the new shape into it,
 * and hands the combined text to updateItemGeography, which settles the pin flag and the centroid.
 * Removal ends the same way once its early exits for pins, points and empty texts are passed. The
 * item itself is left unchanged, and exceptions from the editors and the packing pass through to
 * the caller.
 */
#include "map/editing/geometry_editor_facade.h"

#include "map/editing/free_shape_editor.h"
#include "map/editing/geometry_collection_editor.h"
#include "map/editing/line_editor.h"
#include "map/editing/polygon_editor.h"
#include "map/editing/wkt_patterns.h"

#include <optional>
#include <stdexcept>

namespace map {

namespace {

std::string existingText(const MappedItem &item)
{
    const miravolt_api::GeographyData &data = item.geographyData();
    return data.has_wkt() ? data.wkt().value() : std::string();
}

// The message carries flags only, no text and no position. With `pin` false the pin field is left
// unset.
miravolt_api::GeographyData markedForDeletion(bool pin)
{
    miravolt_api::GeographyData data;
    if (pin)
        data.set_pin(true);
    data.set_shoulddelete(true);
    return data;
}

} // namespace

miravolt_api::GeographyData GeometryEditorFacade::addLineToItem(const MappedItem &item, const meta::LatLng &pos,
                                                                const LatLngList &points, bool editSelected) const
{
    return updateItemGeography(item, pos, LineEditor::mergeOrEditLine(existingText(item), points, editSelected), false);
}

miravolt_api::GeographyData GeometryEditorFacade::addPolygonToItem(const MappedItem &item, const meta::LatLng &pos,
                                                                   const LatLngList &points) const
{
    return updateItemGeography(item, pos, PolygonEditor::mergeOrEdit(existingText(item), points), false);
}

miravolt_api::GeographyData GeometryEditorFacade::addFreeShapeToItem(const MappedItem &item, const meta::LatLng &pos,
                                                                     const std::string &wkt, bool drawNew) const
{
    // With `drawNew` the merge gets no existing text at all; an item without a text still passes
    // an empty string.
    const std::optional<std::string> existing = drawNew ? std::nullopt : std::optional(existingText(item));
    return updateItemGeography(item, pos, FreeShapeEditor::merge(existing, wkt), false);
}

miravolt_api::GeographyData GeometryEditorFacade::removeSelectedGeometryFromExisting(const MappedItem &item,
                                                                                     const LatLngList &points,
                                                                                     const meta::LatLng &pos) const
{
    if (item.pin())
        return markedForDeletion(true);
    const std::string existing = existingText(item);
    if (existing.empty())
        return item.geographyData();
    // Serves the tests of the kind only: trimming keeps leading blanks from hiding the prefix, and
    // the removal below still gets `existing` as it was written.
    const std::string upper = patterns::upperCased(patterns::trimmed(existing));
    if (upper.starts_with("POINT"))
        return markedForDeletion(true);
    const WktGeometry selected = GeometryCollectionEditor::wrapSelectedGeometry(points, upper);
    const std::string text = GeometryCollectionEditor::removeSelectedGeometry(existing, selected);
    if (text.empty())
        return markedForDeletion(false);
    return updateItemGeography(item, pos, text, false);
}

miravolt_api::GeographyData GeometryEditorFacade::updateItemGeography(const MappedItem &item, const meta::LatLng &pos,
                                                                      const std::string &wkt, bool pin) const
{
    // Without a space find gives npos and min takes the whole text. "POINT (145 -37)" gives
    // "POINT" and forces a pin whatever the caller passed; a line or polygon keeps the caller's
    // flag.
    const std::string kind = patterns::upperCased(wkt.substr(0, std::min(wkt.find(' '), wkt.size())));
    if (kind == "POINT" || kind == "MULTIPOINT")
        pin = true;
    miravolt_api::GeographyData data;
    data.set_pin(pin);
    data.set_latitude(pos.latitude);
    data.set_longitude(pos.longitude);
    data.mutable_wkt()->set_value(wkt);
    // The item is built only to check the text and work out its centroid; just its geography is
    // returned.
    const std::optional<MappedItem> packed =
        MappedItem::validCentroid(std::move(data), -1, item.objectKey(), item.subtitles(), item.title());
    if (!packed)
        throw std::logic_error("Failed to create valid MappedItem with updated geometry");
    return packed->geographyData();
}

} // namespace map
