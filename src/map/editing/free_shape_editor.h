#pragma once

// Free-hand shapes: the drawn shape repaired, then added to the record's geometry as further
// members.

#include <optional>
#include <string>

namespace map {

class FreeShapeEditor {
public:
    // The drawn shape (`wkt`; the control panel hands in its strokes as one multi line string)
    // repaired: a polygon or multi polygon replaced by its buffer at distance 0, anything else
    // as read. Without an existing text (none or empty) the repaired shape's text; otherwise
    // the single members of the existing geometry followed by those of the shape, empty ones
    // dropped: one gives its text, several "GEOMETRYCOLLECTION (" + the texts + ")". An
    // existing text that cannot be read, reads as nothing or would make the result invalid
    // never blocks the shape, which then stands alone. Written in the library form.
    //
    // Throws std::invalid_argument: "Invalid geometry" for a shape that reads as nothing or as
    // an empty geometry, "Invalid polygon geometry" for a polygon whose buffer is empty or
    // invalid, "Invalid merged geometry: …" for a shape GEOS finds invalid.
    static std::string merge(const std::optional<std::string> &existing, const std::string &wkt);
};

} // namespace map
