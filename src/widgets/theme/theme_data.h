#pragma once

// The application theme as one value: the colour scheme, the colours and metrics of bars,
// panels and pickers, the text styles (sizes in pixels) and the brand assets. The theme
// installer turns it into the application's palette, font, style sheet and metrics.

#include <QColor>
#include <QMargins>
#include <QString>

#include <optional>

namespace widgets {

struct TextStyle {
    int pixelSize = 14;
    int weight = 400;
    QColor color = QColor::fromRgba(0xFF000000);

    // The same style with another colour, weight or size.
    TextStyle withColor(QColor c) const { return {pixelSize, weight, c}; }
    TextStyle withWeight(int w) const { return {pixelSize, w, color}; }
    TextStyle withPixelSize(int s) const { return {s, weight, color}; }

    bool operator==(const TextStyle &) const = default;
};

struct VisualDensity {
    int horizontal = 0;
    int vertical = 0;
    bool operator==(const VisualDensity &) const = default;
};

struct ColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    // A scheme without a tertiary colour of its own uses the secondary one.
    std::optional<QColor> tertiary;
    QColor surface;
    QColor onSurface;
    QColor surfaceTint;
    QColor outline;
    QColor error;
    QColor onError;

    QColor tertiaryOrSecondary() const { return tertiary.value_or(secondary); }
    bool operator==(const ColorScheme &) const = default;
};

struct AppBarTheme {
    QColor background;
    int elevation = 4;
    QColor shadow = QColor::fromRgba(0xFF000000);
    QColor iconColor = QColor::fromRgba(0xFFFFFFFF);
    int iconSize = 24;
    int toolbarHeight = 56;
    TextStyle title{20, 500, QColor::fromRgba(0xFFFFFFFF)};
    bool operator==(const AppBarTheme &) const = default;
};

struct DrawerTheme {
    QColor background = QColor::fromRgba(0xFFFFFFFF);
    int elevation = 16;
    QColor shadow = QColor::fromRgba(0xFF000000);
    bool squareCorners = false;
    bool operator==(const DrawerTheme &) const = default;
};

struct ScrollbarTheme {
    bool thumbAlwaysVisible = false;
    int thickness = 8;
    int radius = 4;
    QColor thumb = QColor::fromRgba(0x66000000);
    QColor trackBorder = QColor::fromRgba(0x00000000);
    int crossAxisMargin = 0;
    int mainAxisMargin = 0;
    bool interactive = true;
    bool operator==(const ScrollbarTheme &) const = default;
};

struct DataTableTheme {
    TextStyle rowText;
    TextStyle headingText;
    int horizontalMargin = 24;
    int columnSpacing = 56;
    bool operator==(const DataTableTheme &) const = default;
};

struct PanelTheme {
    QColor background = QColor::fromRgba(0xFFFFFFFF);
    int radius = 4;
    bool operator==(const PanelTheme &) const = default;
};

struct ThemeData {
    bool useMaterial3 = true;
    QColor primaryColor;
    QColor scaffoldBackground = QColor::fromRgba(0xFFFFFFFF);
    QColor disabledColor = QColor::fromRgba(0x61000000);
    QColor hoverColor = QColor::fromRgba(0x0A000000);
    QColor splashColor = QColor::fromRgba(0x1F000000);
    QColor highlightColor = QColor::fromRgba(0x1F000000);
    ColorScheme colorScheme;

    AppBarTheme appBar;
    DrawerTheme drawer;
    PanelTheme card;
    PanelTheme dialog;
    QMargins dialogActionsPadding{8, 8, 8, 8};
    PanelTheme popupMenu;
    PanelTheme floatingActionButton{QColor::fromRgba(0xFF2196F3), 16};
    int buttonRadius = 4;
    PanelTheme datePicker;
    QColor datePickerHeaderBackground;
    QColor datePickerHeaderText = QColor::fromRgba(0xFFFFFFFF);
    PanelTheme timePicker;
    ScrollbarTheme scrollbar;
    // Set only under applyTheme; the platform's table look otherwise.
    std::optional<DataTableTheme> dataTable;
    bool tabsAlignedStart = false;

    TextStyle titleLarge{22, 400};
    TextStyle titleMedium{16, 500};
    TextStyle titleSmall{14, 500};
    TextStyle bodyLarge{16, 400};
    TextStyle bodyMedium{14, 400};
    TextStyle bodySmall{12, 400};
    TextStyle labelLarge{14, 500};
    TextStyle labelMedium{12, 500};
    TextStyle labelSmall{11, 500};

    VisualDensity listTileDensity;
    int iconSize = 24;

    QString logoAsset;
    QString organisationAvatarAsset;

    bool operator==(const ThemeData &) const = default;
};

// The brand blues.
inline constexpr QRgb oldBrandBlue = 0xFF215389;
inline constexpr QRgb newBrandBlue = 0xFF3366FF;

// The brand blue chosen by the brand flag in force.
QColor brandBlue();

// A light colour scheme generated from `seed` (tonal palettes); every role may be overridden
// afterwards.
ColorScheme schemeFromSeed(QColor seed);

// The application theme: the brand blue, logo and avatar follow the brand flag, the secondary
// and tertiary colours `newBrand`, the body text size themeBodySize().
ThemeData createTheme(bool newBrand);

// The font-size setting rounded to pixels: the size of the application theme's body text.
int themeBodySize();

// createTheme for the brand setting (a missing value counts as off).
ThemeData getMiravoltThemData();

// The plain Material Design 2 theme: the new one for the brand setting on (built on every
// read), the old one otherwise (built once).
ThemeData getMaterial2ThemData();

// The theme the application root installs: the Material Design 2 one with the setting
// "show_material_2_ui" on, the Miravolt one otherwise.
ThemeData themeForSettings();

} // namespace widgets
