/*
 * Builds complete theme values from the settings, the brand flag and fixed colours.
 * themeForSettings first chooses between the Material Design 2 and the Miravolt theme, then the
 * brand setting chooses the variant. The builders fill in a base or a generated colour scheme
 * first and override single roles afterwards, so the order of these assignments matters. The brand
 * setting and the flag newBrandThemeActive are read separately, and createTheme depends on both.
 */
#include "widgets/theme/theme_data.h"

#include "widgets/observable_values.h"

#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"

#include <algorithm>
#include <cmath>

namespace widgets {

namespace {

QColor colorOf(QRgb value)
{
    return QColor::fromRgba(value);
}

// The colour of `seed`'s hue at lightness `tone` (0 black … 100 white), with the saturation
// scaled by `chroma`.
QColor tone(QColor seed, int tone, double chroma = 1.0)
{
    // A grey seed has no hue and reports a negative one, which is replaced by 0; its saturation is
    // 0, so the result is still grey. The lightness of the seed is dropped: 0xFF3366FF has hue
    // 225° and full saturation, and at tone 40 it becomes about 0xFF0033CC. `tone` must stay
    // within 0 to 100, the range fromHslF accepts, and the result is opaque whatever the seed's
    // alpha.
    float h = 0, s = 0, l = 0, a = 0;
    seed.toHsl().getHslF(&h, &s, &l, &a);
    QColor c = QColor::fromHslF(h < 0 ? 0 : h, std::clamp(s * chroma, 0.0, 1.0), tone / 100.0);
    c.setAlpha(255);
    return c;
}

// The logo of the app bars and the default organisation picture of a brand.
void setBrandAssets(ThemeData &t, bool newBrand)
{
    t.logoAsset = newBrand ? QStringLiteral("images/miravolt-logo-new.svg") : QStringLiteral("images/miravolt-logo-white.svg");
    t.organisationAvatarAsset =
        newBrand ? QStringLiteral("images/organisation_avatar_new.jpg") : QStringLiteral("images/organisation_avatar.jpg");
}

bool themeSettingOn(meta::SettingFactory<bool> setting)
{
    return meta::getSetting(setting).value_or(false);
}

} // namespace

QColor brandBlue()
{
    return colorOf(newBrandThemeActive().value() ? newBrandBlue : oldBrandBlue);
}

ColorScheme schemeFromSeed(QColor seed)
{
    ColorScheme s;
    // Each colour and its "on" partner get tones far apart to keep text readable: 40 with 100, 90
    // with 10.
    s.primary = tone(seed, 40);
    s.onPrimary = tone(seed, 100);
    s.primaryContainer = tone(seed, 90);
    s.onPrimaryContainer = tone(seed, 10);
    s.secondary = tone(seed, 40, 0.35);
    s.onSecondary = tone(seed, 100);
    // Turns the hue by a sixth of the circle, with fmod wrapping it past the end: 225° gives 285°,
    // 330° gives 30°. Saturation is fixed at 0.4 and does not follow the seed.
    s.tertiary = tone(QColor::fromHslF(std::fmod(seed.toHsl().hslHueF() + 1.0 / 6.0, 1.0), 0.4, 0.5), 40);
    s.surface = tone(seed, 99, 0.05);
    s.onSurface = tone(seed, 10, 0.05);
    s.surfaceTint = s.primary;
    s.outline = tone(seed, 50, 0.1);
    s.error = colorOf(0xFFB3261E);
    s.onError = colorOf(0xFFFFFFFF);
    return s;
}

int themeBodySize()
{
    // lround rounds halves away from zero, so 14.5 gives 15; without a stored value the size is
    // 14.
    return int(std::lround(meta::getSetting(&meta::explorerFontSize).value_or(14.0)));
}

ThemeData createTheme(bool newBrand)
{
    const QColor b = brandBlue();
    ThemeData t;
    t.useMaterial3 = true;
    t.scaffoldBackground = colorOf(0xFFFFFFFF);
    // Must come before the role overrides below, since it replaces the whole scheme. Roles not
    // overridden, such as onSurface, stay derived from the seed.
    t.colorScheme = schemeFromSeed(b);
    t.colorScheme.primary = b;
    t.colorScheme.primaryContainer = colorOf(0x00000000);
    t.colorScheme.surfaceTint = colorOf(0x00000000);
    t.colorScheme.secondary = newBrand ? colorOf(0xFF000ACC) : b;
    t.colorScheme.tertiary = newBrand ? colorOf(0xFF000066) : b;
    // Copied after the override, so it is the exact brand blue and not the generated tone 40.
    t.primaryColor = t.colorScheme.primary;
    t.disabledColor = colorOf(0xDD000000);
    t.buttonRadius = 4;
    t.popupMenu = {colorOf(0xFFFFFFFF), 4};
    t.card = {colorOf(0xFFFFFFFF), 4};
    t.floatingActionButton = {colorOf(0xFF2196F3), 40};
    // Zero thickness and transparent colours hide the scrollbars; the installer passes this
    // thickness on as the scrollbar extent. applyThemeOverrides brings them back at thickness 12.
    t.scrollbar = ScrollbarTheme{.thumbAlwaysVisible = false, .thickness = 0, .radius = 0,
                                 .thumb = colorOf(0x00000000), .trackBorder = colorOf(0x00000000)};
    t.dialog = {colorOf(0xFFFFFFFF), 4};
    t.dialogActionsPadding = QMargins(0, 0, 0, 5);
    t.datePicker = {colorOf(0xFFFFFFFF), 5};
    t.datePickerHeaderBackground = b;
    t.datePickerHeaderText = colorOf(0xFFFFFFFF);
    t.timePicker = {colorOf(0xFFFFFFFF), 5};

    const QColor text = t.colorScheme.onSurface;
    const int bodySize = themeBodySize();
    // Only this style follows the font-size setting; the other sizes are fixed.
    t.bodyMedium = TextStyle{bodySize, 400, text};
    t.titleLarge = TextStyle{22, 400, text};
    t.titleMedium = TextStyle{16, 400, text};
    t.titleSmall = TextStyle{14, 500, text};
    t.bodyLarge = TextStyle{16, 400, text};
    t.bodySmall = TextStyle{12, 400, text};
    t.labelLarge = TextStyle{14, 500, text};
    t.labelMedium = TextStyle{12, 400, text};
    t.labelSmall = TextStyle{11, 400, text};

    t.appBar = AppBarTheme{.background = b,
                           .elevation = 7,
                           .shadow = colorOf(0x8A000000),
                           .iconColor = colorOf(0xFFFFFFFF),
                           .iconSize = 20,
                           .toolbarHeight = 46,
                           .title = TextStyle{20, 600, colorOf(0xFFFFFFFF)}};
    t.drawer = DrawerTheme{.background = b, .elevation = 5, .shadow = colorOf(0xDD000000), .squareCorners = true};
    t.tabsAlignedStart = true;
    t.listTileDensity = VisualDensity{0, -4};
    t.iconSize = 20;

    setBrandAssets(t, newBrandThemeActive().value());
    return t;
}

ThemeData getMiravoltThemData()
{
    return createTheme(themeSettingOn(&meta::changeToNewBrandTheme));
}

namespace {

// Material Design 2 defaults: the 2018 type scale and a plain app bar in the primary colour.
ThemeData material2Base(QColor primary, bool newBrand)
{
    // Whatever is not assigned here keeps its ThemeData default, such as the toolbar height of 56
    // and the body text size of 14, so the font-size setting has no effect on these themes. The
    // text styles give no colour and are therefore black.
    ThemeData t;
    t.useMaterial3 = false;
    t.primaryColor = primary;
    t.appBar.background = primary;
    t.datePickerHeaderBackground = primary;
    t.titleLarge = TextStyle{20, 500};
    t.titleMedium = TextStyle{16, 400};
    t.titleSmall = TextStyle{14, 500};
    t.labelSmall = TextStyle{10, 400};
    // The default light scheme of Material Design 2.
    t.colorScheme = ColorScheme{.primary = colorOf(0xFF6200EE),
                                .onPrimary = colorOf(0xFFFFFFFF),
                                .primaryContainer = colorOf(0xFF6200EE),
                                .onPrimaryContainer = colorOf(0xFFFFFFFF),
                                .secondary = colorOf(0xFF03DAC6),
                                .onSecondary = colorOf(0xFF000000),
                                .tertiary = std::nullopt,
                                .surface = colorOf(0xFFFFFFFF),
                                .onSurface = colorOf(0xFF000000),
                                .surfaceTint = colorOf(0xFF6200EE),
                                .outline = colorOf(0xFF737373),
                                .error = colorOf(0xFFB00020),
                                .onError = colorOf(0xFFFFFFFF)};
    setBrandAssets(t, newBrand);
    return t;
}

ThemeData material2NewTheme()
{
    ThemeData t = material2Base(colorOf(newBrandBlue), true);
    // Discards the scheme set by the base, then overrides roles of the generated one.
    t.colorScheme = schemeFromSeed(colorOf(newBrandBlue));
    t.colorScheme.primary = colorOf(newBrandBlue);
    t.colorScheme.primaryContainer = colorOf(newBrandBlue);
    t.colorScheme.secondary = colorOf(0xFF000ACC);
    t.colorScheme.tertiary = colorOf(0xFF000066);
    t.listTileDensity = VisualDensity{0, -4};
    return t;
}

const ThemeData &material2OldTheme()
{
    // Can be kept for good because it is built from constants alone and reads no setting or flag.
    static const ThemeData theme = material2Base(colorOf(oldBrandBlue), false);
    return theme;
}

} // namespace

ThemeData getMaterial2ThemData()
{
    // The result is a copy in both cases, so a caller may change it without touching the shared
    // old theme.
    return themeSettingOn(&meta::changeToNewBrandTheme) ? material2NewTheme() : material2OldTheme();
}

ThemeData themeForSettings()
{
    return themeSettingOn(&meta::showMaterial2UI) ? getMaterial2ThemData() : getMiravoltThemData();
}

} // namespace widgets
