/*
 * Picks the icon for a relate or unrelate command: the direction decides the glyph, and direction
 * and object type together decide the colour.
 */
#include "commands/relation_icons.h"

namespace commands {

namespace {

// Alpha comes first, and FF means opaque.
constexpr std::uint32_t orange = 0xFFFF9800;
constexpr std::uint32_t green = 0xFF4CAF50;
constexpr std::uint32_t blue = 0xFF2196F3;
constexpr std::uint32_t red = 0xFFF44336;

std::uint32_t colourOf(bool relate, miravolt_api::ObjectType type)
{
    switch (type) {
    case miravolt_api::ObjectType_Action:
        return orange;
    case miravolt_api::ObjectType_Request:
        return green;
    default:
        // Actions and requests keep their colour both ways; a defect is red when relating and blue
        // when unrelating.
        return relate && type != miravolt_api::ObjectType_AssetInspection ? red : blue;
    }
}

} // namespace

meta::Icon relationIcon(bool relate, miravolt_api::ObjectType relatedType)
{
    return meta::Icon{
        .glyph = meta::IconGlyph{.codePoint = relate ? 0xF0C1 : 0xF127, .fontFamily = "FontAwesomeSolid"},
        .color = meta::Color::fromArgb(colourOf(relate, relatedType)),
        .size = 15,
    };
}

} // namespace commands
