/*
 * Maps a button's kind and state to colours and spacing with pure functions that keep no state, so
 * painting code can call them at any time. The order of the conditions decides which state wins
 * when several are set at once.
 */
#include "widgets/buttons/button_look.h"

namespace widgets {

namespace {

QColor argb(QRgb v)
{
    return QColor::fromRgba(v);
}

} // namespace

ButtonLook buttonLook(ButtonType type, ButtonState s)
{
    const QColor disabledFill = argb(0xFFE6E6E6);
    const QColor disabledLabel = argb(0xFFB3B3B3);
    switch (type) {
    case ButtonType::primary: {
        // A button both pressed and hovered gets 0xFF00134D, since pressed is tested first.
        QColor bg = s.disabled  ? disabledFill
                    : s.pressed ? argb(0xFF00134D)
                    : s.hovered ? argb(0xFF000ACC)
                    : s.focused ? argb(0xFF000066)
                                : argb(0xFF3366FF);
        return ButtonLook{bg, s.disabled ? disabledLabel : argb(0xFFFFFFFF),
                          s.disabled ? disabledFill : argb(0xFF3366FF), true, 0};
    }
    case ButtonType::secondary: {
        // Focus comes before hover here, unlike the primary kind: with both set the fill is
        // 0xFF99B2FF, not 0xFFCCD9FF.
        QColor bg = s.disabled  ? disabledFill
                    : s.pressed ? argb(0xFF668CFF)
                    : s.focused ? argb(0xFF99B2FF)
                    : s.hovered ? argb(0xFFCCD9FF)
                                : argb(0xFFE0E8FF);
        return ButtonLook{bg, s.disabled ? disabledLabel : argb(0xFF000066),
                          s.disabled ? disabledFill : argb(0xFF000ACC), false, 0};
    }
    case ButtonType::tertiary: {
        // Disabled cancels the hover look, so fill, label and elevation all stay at rest. Pressed
        // and focused change nothing for this kind.
        const bool hovered = s.hovered && !s.disabled;
        return ButtonLook{hovered ? argb(0xFFF2F2F2) : argb(0x00000000),
                          s.disabled ? disabledLabel : hovered ? argb(0xFF000066) : argb(0xFF000000), std::nullopt, false,
                          hovered ? 5 : 0};
    }
    }
    // Reached only by a value outside the enumerators.
    return {};
}

QMargins buttonMargins(ButtonType type)
{
    return type == ButtonType::tertiary ? QMargins(10, 10, 10, 10) : QMargins(0, 10, 10, 10);
}

std::optional<QColor> buildButtonBorder(bool framed, bool hasCallback, const QColor &disabledColor)
{
    if (!framed)
        return std::nullopt;
    return hasCallback ? argb(0xFF9E9E9E) : disabledColor;
}

QColor primaryButtonBackground(const ThemeData &theme, bool hovered, bool newBrand, const std::optional<QColor> &color)
{
    // A given colour also switches off the hover change.
    if (color)
        return *color;
    if (hovered)
        return newBrand ? theme.colorScheme.secondary : argb(0xFF2E71A0);
    return theme.primaryColor;
}

RoundButtonLook tertiaryCommonLook(bool hovered, bool muted, const QColor &iconColor, const QColor &hoverColor)
{
    if (hovered && !muted)
        return RoundButtonLook{argb(0xFFF2F2F2), hoverColor, argb(0x40000000)};
    // The invalid shadow colour means that no shadow is drawn, and the zero alpha that there is no
    // fill.
    return RoundButtonLook{argb(0x00000000), iconColor, QColor()};
}

} // namespace widgets
