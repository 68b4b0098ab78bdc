#pragma once

// The vocabulary of drawing that the map data source, the control panel and the editors
// share.

#include <optional>
#include <string>

namespace map {

// The kinds of geometry a user may draw, in the order the draw menu lists them.
enum class GeometryType { polygon, lineString, freeArea, point };

// edit: a drawing extends the existing geometry; createNew: it starts afresh; selectArea: a
// part of the existing geometry was picked by a long press.
enum class GeometryAction { none, edit, createNew, selectArea };

// What the map is drawing now.
enum class DrawingMode { none, polygon, line, freeArea, point, selectArea };

// polygon → polygon, lineString → line, freeArea → freeArea, point → point; none → none.
DrawingMode drawingModeFor(std::optional<GeometryType> type);

// "GeometryType.polygon", "GeometryAction.selectArea", "DrawingMode.freeArea".
std::string toString(GeometryType type);
std::string toString(GeometryAction action);
std::string toString(DrawingMode mode);

} // namespace map
