/*
 * Turns a description of an icon into a ViewBuilder, a callable that makes the icon widget once it
 * is given a parent. The factories capture their arguments by value, so a builder can be kept and
 * run after the call that made it. fixedTabIcon picks one of these builders for a tab of the page
 * itself and gives an empty builder for a tab that brings its own icon, so a caller has to test
 * the result before running it.
 */
#include "pages/tab_icons.h"

#include "icons/miravolt_icon.h"
#include "icons/miravolt_icon_for_object_type.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/icons/icon_spec.h"
#include "widgets/icons/object_type_icon.h"

namespace pages {

namespace {

// The accent of the general and settings tabs.
const QColor tabBlue = QColor::fromRgba(0xFF2196F3);

// Material glyphs the shared name table does not hold.
constexpr char32_t accountBalanceGlyph = 0xe84f;
constexpr char32_t timerGlyph = 0xe425;
constexpr char32_t settingsGlyph = 0xe8b8;
// The attribute set's list glyph of Font Awesome 4.7 (the build's font lacks the later one).
constexpr char32_t attributeListGlyph = 0xf022;

// The object-type icon of the type alone, as the page's own form tabs show it.
ViewBuilder typeIconOf(miravolt_api::ObjectType type)
{
    // No size is passed here, unlike in objectTypeIconOf, so a change of tabIconSize does not
    // reach this icon.
    return [type](QWidget *parent) -> QWidget * { return new icons::MiravoltIconForObjectType(type, parent); };
}

} // namespace

ViewBuilder glyphIconOf(widgets::Glyph glyph, QColor colour)
{
    return [glyph, colour](QWidget *parent) -> QWidget * {
        return new widgets::GlyphIcon(glyph, tabIconSize, colour, parent);
    };
}

ViewBuilder materialIconOf(const char *name, QColor colour)
{
    // The glyph is looked up once, when the builder is made, and not each time a widget is built.
    return glyphIconOf(widgets::materialIcon(QString::fromLatin1(name)), colour);
}

ViewBuilder imageIconOf(const char *asset)
{
    // Copied into a QString first, so that the builder does not hold on to the caller's pointer.
    const QString path = QString::fromLatin1(asset);
    return [path](QWidget *parent) {
        widgets::IconSpec spec;
        spec.kind = widgets::IconSpec::Kind::Image;
        spec.asset = path;
        spec.size = tabIconSize;
        return widgets::iconWidget(spec, parent);
    };
}

ViewBuilder objectTypeIconOf(miravolt_api::ObjectType type)
{
    return [type](QWidget *parent) -> QWidget * {
        return new widgets::ObjectTypeIcon(type, {.size = tabIconSize}, parent);
    };
}

ViewBuilder fixedTabIcon(TabIcon icon)
{
    using widgets::Glyph;
    using widgets::IconFont;
    switch (icon) {
    case TabIcon::Information:
        return materialIconOf("info", tabBlue);
    case TabIcon::AttributeSet:
        return glyphIconOf(widgets::fontAwesomeGlyph(attributeListGlyph), tabBlue);
    case TabIcon::Completed:
        return [](QWidget *parent) -> QWidget * {
            return new icons::MiravoltIcon(icons::images::actionCompleted, std::nullopt, parent);
        };
    case TabIcon::Valuation:
        return glyphIconOf(Glyph{IconFont::Material, accountBalanceGlyph});
    case TabIcon::Inspection:
        return typeIconOf(miravolt_api::ObjectType_AssetInspection);
    case TabIcon::WorkOrder:
        return typeIconOf(miravolt_api::ObjectType_Action);
    case TabIcon::Request:
        return typeIconOf(miravolt_api::ObjectType_Request);
    case TabIcon::Timer:
        return glyphIconOf(Glyph{IconFont::Material, timerGlyph});
    case TabIcon::Settings:
        return glyphIconOf(Glyph{IconFont::Material, settingsGlyph}, tabBlue);
    case TabIcon::Given:
        // Leaves the switch for the empty builder. Without a default label, a compiler can warn
        // about a new TabIcon that has no case.
        break;
    }
    return {};
}

} // namespace pages
