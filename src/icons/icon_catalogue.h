#pragma once

// The icon catalogue: every glyph of the Fluent icon set, one definition per glyph, design
// size and style. All regular definitions come first, then all filled ones, each half in title
// order ("add_12_regular", "add_16_regular", … "add_circle_12_regular").

#include "icons/icon_definition.h"

#include <string_view>
#include <vector>

namespace icons {

// The font families of the two styles and the package both fonts are registered under.
inline constexpr std::string_view fluentRegularFamily = "FluentSystemIcons-Regular";
inline constexpr std::string_view fluentFilledFamily = "FluentSystemIcons-Filled";
inline constexpr std::string_view fluentPackage = "miravolt_fluent_icons";

using IconCatalogue = std::vector<IconDefinition>;

// The list, made at its first read (on the UI thread) and the same list for every later read.
const IconCatalogue &iconCatalogue();

// Whether the catalogue was compiled from the project's sample of the set (whose code points are
// placeholders) rather than from the published table.
bool iconCatalogueIsSample();

} // namespace icons
