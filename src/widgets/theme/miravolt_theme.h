#pragma once

// The application's named colours for the theme in force at a widget. Made whenever a colour
// is needed and never kept: the getters read the theme data it was made with, the workstation
// flag and the brand flag.

#include "widgets/theme/theme_data.h"

class QWidget;

namespace widgets {

class MiravoltTheme {
public:
    explicit MiravoltTheme(ThemeData theme) : m_theme(std::move(theme)) {}

    // For the theme in force at `widget` (null: the installed theme).
    static MiravoltTheme of(const QWidget *widget);

    const ThemeData &theme() const { return m_theme; }

    QColor focusedTextColor() const;
    QColor fillBackgroundColor() const;
    QColor disabledColor() const;
    QColor hoveredItemColor() const;
    QColor selectedBackgroundColor() const;
    QColor hoveredBackgroundColor() const;
    QColor highlightedListItemColor() const;
    QColor mutedListItemColor() const;
    QColor listItemColor() const;
    QColor tableRowColor() const;
    QColor mutedTableRowColor() const;
    QColor actionTaskRowColor() const;
    QColor readOnlyFormFieldTextColor() const;
    QColor readOnlyBackgroundColor() const;
    QColor blurredTextColor() const;
    QColor newStyledGridHeaderBackgroundColor() const;
    QColor newStyledGridHeaderTextColor() const;
    QColor borderColor() const;
    QColor modalColor() const;
    QColor secondaryTabFillColor() const;
    QColor secondaryTabBorderColor() const;
    QColor miravoltBlueColor() const;
    QColor tertiaryCommonButtonHoverColor() const;
    QColor iconTertiaryColor() const;
    QColor greyBackgroundForFavouriteAndRecent() const;
    QColor newAppbarIconColor() const;
    QColor newAppbarTextColor() const;
    QColor newAppbarBackgroundColor() const;

    static VisualDensity listTileVisualDensity() { return VisualDensity{0, -4}; }
    static QColor disabledForwardBackwardArrowColor() { return QColor::fromRgba(0x80FFFFFF); }
    static QColor tabBarDividerColor() { return QColor::fromRgba(0x4D9E9E9E); }

private:
    ThemeData m_theme;
};

// The theme's body-medium style at 60 % opacity, weight 400: the header lines of the
// environment dialog and warning.
TextStyle headerTheme(const QWidget *widget);

} // namespace widgets
