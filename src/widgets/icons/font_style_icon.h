#pragma once

// Icons described by a font style: a JSON text under the key "FontStyle".

#include "widgets/icons/icon_spec.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QString>

#include <optional>

namespace widgets {

// The FontStyle of the JSON text; none for text that is not JSON, a missing "FontStyle",
// "Size" or "FontPackage", or a value of the wrong kind. A missing code point counts as 0;
// "Color" keeps the text form of whatever stands there.
std::optional<miravolt_api::FontStyle> parseFontStyle(const QString &json);

// "asset_disposed", "defect_completed" and "action_completed" give the image of that name;
// any other name nothing.
IconSpec parseMiravoltIcon(const QString &lowerCaseName, std::optional<int> size);

// The colour of a colour text: an integer, decimal or hexadecimal with "0x", holding alpha,
// red, green and blue from the highest byte down; none for any other text.
std::optional<QColor> parseColorText(const QString &text);

// The icon of a font-style text at `size`; Kind::None for nothing.
IconSpec parseIconData(const QString &text, std::optional<int> size);

} // namespace widgets
