#pragma once

// The fixed shades the inputs draw with (the theme's named colours come from
// widgets::MiravoltTheme), and the label row and icons from the widgets library.

#include <QColor>
#include <QRgb>

#include <QString>

class QLabel;
class QWidget;

namespace form::theme {

inline constexpr QRgb dropDownArrowColor = qRgba(0, 0, 0, 222);
inline constexpr QRgb inputBorderLineColor = qRgba(0, 0, 0, 31); // black at 12 %
inline constexpr QRgb inputBackgroundColor = 0xFFFFFFFF;
inline constexpr QRgb errorTextColor = 0xFFF44336; // red
inline constexpr QRgb hintTextColor = 0xFF9E9E9E;  // grey
inline constexpr QRgb snackBarTextColor = 0xFFFFFFFF;
inline constexpr QRgb grey100 = 0xFFF5F5F5;
inline constexpr QRgb grey200 = 0xFFEEEEEE;
inline constexpr QRgb grey300 = 0xFFE0E0E0;
inline constexpr QRgb grey500 = 0xFF9E9E9E;
inline constexpr QRgb grey700 = 0xFF616161;

// The label row of a form field (widgets::FormFieldItemLabel): bold, " *" when required.
QWidget *formFieldItemLabel(const QString &text, bool required = false, QWidget *parent = nullptr);

// The Material icon of `name`, 18 pixels, in `colour`; object name "icon_<name>".
QWidget *iconLabel(const QString &name, const QColor &colour, QWidget *parent = nullptr);

} // namespace form::theme

