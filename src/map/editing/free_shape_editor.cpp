#include "map/editing/free_shape_editor.h"

#include "map/editing/editing_geos.h"
#include "map/geometry/geography.h"
#include "map/geometry/wkt_writer.h"

#include <exception>
#include <stdexcept>
#include <vector>

namespace map {

namespace {

bool isEmpty(const GEOSGeometry *geometry) { return GEOSisEmpty_r(geos::context(), geometry) != 0; }

bool isCollection(const GEOSGeometry *geometry)
{
    const int type = editing_geos::typeOf(geometry);
    return type == GEOS_MULTIPOINT || type == GEOS_MULTILINESTRING || type == GEOS_MULTIPOLYGON ||
           type == GEOS_GEOMETRYCOLLECTION;
}

// The drawn shape, repaired (_parseAndFix).
geos::SharedGeometry parseAndFix(const std::string &wkt)
{
    geos::SharedGeometry shape;
    try {
        shape = editing_geos::readOrNone(wkt);
    } catch (const GeometryError &) {
        // A text that cannot be read reads as nothing.
    }
    if (!shape || isEmpty(shape.get()))
        throw std::invalid_argument("Invalid geometry");
    const int type = editing_geos::typeOf(shape.get());
    if (type == GEOS_POLYGON || type == GEOS_MULTIPOLYGON) {
        geos::clearError();
        GEOSGeometry *buffered = GEOSBuffer_r(geos::context(), shape.get(), 0, 8);
        if (!buffered)
            throw std::invalid_argument("Invalid polygon geometry");
        geos::GeometryPtr repaired(buffered);
        if (isEmpty(repaired.get()) || GEOSisValid_r(geos::context(), repaired.get()) != 1)
            throw std::invalid_argument("Invalid polygon geometry");
        return geos::share(std::move(repaired));
    }
    return shape;
}

// The single members of a geometry, collections (the multi kinds too) opened to any depth;
// nothing for an empty one (_flatten).
void flattenInto(const GEOSGeometry *geometry, std::vector<const GEOSGeometry *> &members)
{
    if (isEmpty(geometry))
        return;
    if (!isCollection(geometry)) {
        members.push_back(geometry);
        return;
    }
    for (const GEOSGeometry *member : editing_geos::members(geometry))
        flattenInto(member, members);
}

// The existing geometry's members then the shape's, as one text; none when the existing text
// gives nothing to keep.
std::optional<std::string> appended(const std::string &existing, const GEOSGeometry *shape)
{
    const geos::SharedGeometry old = editing_geos::readOrNone(existing);
    if (!old || isEmpty(old.get()))
        return std::nullopt;
    std::vector<const GEOSGeometry *> members;
    flattenInto(old.get(), members);
    flattenInto(shape, members);
    std::vector<std::string> texts;
    std::vector<geos::GeometryPtr> kept;
    for (const GEOSGeometry *member : members) {
        std::string text = writeWkt(member);
        if (text.ends_with("EMPTY"))
            continue;
        texts.push_back(std::move(text));
        kept.push_back(editing_geos::clone(member));
    }
    if (texts.empty())
        return std::nullopt;
    // A member that makes the whole invalid belongs to the existing text: the shape was tested.
    editing_geos::requireValid(editing_geos::collection(GEOS_GEOMETRYCOLLECTION, std::move(kept)).get());
    if (texts.size() == 1)
        return texts.front();
    std::string text = "GEOMETRYCOLLECTION (";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += texts[i];
    }
    return text + ")";
}

} // namespace

std::string FreeShapeEditor::merge(const std::optional<std::string> &existing, const std::string &wkt)
{
    const geos::SharedGeometry shape = parseAndFix(wkt);
    editing_geos::requireValid(shape.get());
    const std::string shapeText = writeWkt(shape.get());
    if (!existing || existing->empty())
        return shapeText;
    try {
        if (std::optional<std::string> text = appended(*existing, shape.get()))
            return *text;
    } catch (const std::exception &) {
        // A broken existing text never blocks a valid new shape, which replaces it.
    }
    return shapeText;
}

} // namespace map
