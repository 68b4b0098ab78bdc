#pragma once

// The looks of the client's buttons by kind and interaction state, decided without a display.

#include "widgets/theme/theme_data.h"

#include <QColor>
#include <QMargins>

#include <optional>

namespace widgets {

enum class ButtonType { primary, secondary, tertiary };

struct ButtonState {
    bool disabled = false;
    bool pressed = false;
    bool hovered = false;
    bool focused = false;
};

struct ButtonLook {
    QColor background;
    QColor label;
    // Drawn 1 pixel inside the outline; none without a border.
    std::optional<QColor> border;
    bool bold = false;
    int elevation = 0;
    bool operator==(const ButtonLook &) const = default;
};

// The text buttons: the first matching state wins (primary: disabled, pressed, hovered,
// focused; secondary: disabled, pressed, focused, hovered; tertiary: hovered).
ButtonLook buttonLook(ButtonType type, ButtonState state);

// Outer spacing: 10 above, right and below (and left for the tertiary kind).
QMargins buttonMargins(ButtonType type);

inline constexpr int buttonMinimumWidth = 100;
inline constexpr int buttonMinimumHeight = 38;
inline constexpr int buttonRadius = 4;
inline constexpr int buttonPadding = 10;
inline constexpr int focusRingDistance = 2;
inline constexpr int focusRingRadius = 5;
inline constexpr QRgb focusRingColor = 0xFF000000;

// The older framed text button, framed only with the desktop layout: its border colour
// (a callback given or not); none when not framed.
std::optional<QColor> buildButtonBorder(bool framed, bool hasCallback, const QColor &disabledColor);

// The tall filled button: the given colour in every state, else (hovered) the scheme's
// secondary colour under the new brand and 0xFF2E71A0 under the old one, else the primary.
QColor primaryButtonBackground(const ThemeData &theme, bool hovered, bool newBrand, const std::optional<QColor> &color);

struct RoundButtonLook {
    QColor fill;
    QColor icon;
    // Shadow colour; invalid for none.
    QColor shadow;
    bool operator==(const RoundButtonLook &) const = default;
};

// The round icon button of the new brand: filled with a shadow and the hover colour while
// hovered and not muted.
RoundButtonLook tertiaryCommonLook(bool hovered, bool muted, const QColor &iconColor, const QColor &hoverColor);

} // namespace widgets
