/*
 * Picks the drawing mode for a kind of geometry and writes the three enumerations as qualified
 * names. Names are looked up by the numeric value of the enumerator, so each table must follow the
 * declaration order of its enum.
 */
#include "map/geometry/geometry_kinds.h"

#include <array>

namespace map {

namespace {

// The names in declaration order.
constexpr std::array<const char *, 4> geometryTypeNames{"polygon", "lineString", "freeArea", "point"};
constexpr std::array<const char *, 4> geometryActionNames{"none", "edit", "createNew", "selectArea"};
constexpr std::array<const char *, 6> drawingModeNames{"none", "polygon", "line", "freeArea", "point", "selectArea"};

// A value past the end of the table leaves the part after the dot empty: 4 cast to GeometryType
// gives "GeometryType.".
template <std::size_t N, typename Enum>
std::string qualifiedName(const char *type, const std::array<const char *, N> &names, Enum value)
{
    const auto index = static_cast<std::size_t>(value);
    return std::string(type) + "." + (index < N ? names[index] : "");
}

} // namespace

DrawingMode drawingModeFor(std::optional<GeometryType> type)
{
    if (!type)
        return DrawingMode::none;
    switch (*type) {
    case GeometryType::polygon:
        return DrawingMode::polygon;
    case GeometryType::lineString:
        return DrawingMode::line;
    case GeometryType::freeArea:
        return DrawingMode::freeArea;
    case GeometryType::point:
        return DrawingMode::point;
    }
    // Reached only by a value that is no enumerator; without a default label, compilers can warn
    // about an unhandled new kind.
    return DrawingMode::none;
}

std::string toString(GeometryType type)
{
    return qualifiedName("GeometryType", geometryTypeNames, type);
}

std::string toString(GeometryAction action)
{
    return qualifiedName("GeometryAction", geometryActionNames, action);
}

std::string toString(DrawingMode mode)
{
    return qualifiedName("DrawingMode", drawingModeNames, mode);
}

} // namespace map
