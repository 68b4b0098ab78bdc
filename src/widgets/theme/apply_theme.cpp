/*
 * Wraps a child in a container widget whose theme is a changed copy of the one themeAt gives for
 * the parent. applyThemeOverrides or withBlueHover makes the copy, which then goes to
 * overrideTheme and into a style sheet generated from the same values, so the two must be given
 * the same theme. The child joins the container last, through a layout that adds no space of its
 * own.
 */
#include "widgets/theme/apply_theme.h"

#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_scope.h"
#include "widgets/theme/theme_style_sheet.h"

#include <QVBoxLayout>

namespace widgets {

namespace {

// The container must not have a layout yet, since this one is installed on it; addWidget makes the
// container the child's parent and so its owner.
void adopt(QWidget *container, QWidget *child)
{
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
}

} // namespace

ThemeData applyThemeOverrides(ThemeData theme, bool hideScrollBarTheme)
{
    // Holds its own copy of the theme, which keeps it usable after the move on the next line.
    const MiravoltTheme named(theme);
    theme = withBlueHover(std::move(theme));
    theme.splashColor = QColor::fromRgba(0x00000000);
    theme.highlightColor = QColor::fromRgba(0xFFCDE8FF);
    // When skipped, the scrollbar values of the incoming theme stay as they were.
    if (!hideScrollBarTheme)
        theme.scrollbar = ScrollbarTheme{.thumbAlwaysVisible = true,
                                         .thickness = 12,
                                         .radius = 7,
                                         .thumb = QColor::fromRgba(0xFFBDBDBD),
                                         .trackBorder = QColor::fromRgba(0xFFBDBDBD),
                                         .crossAxisMargin = 0,
                                         .mainAxisMargin = 0,
                                         .interactive = true};
    // An earlier table theme keeps only its row weight; without one the weight is the TextStyle
    // default, 400.
    DataTableTheme table = theme.dataTable.value_or(DataTableTheme{});
    table.rowText = TextStyle{14, table.rowText.weight, named.focusedTextColor()};
    table.headingText = TextStyle{15, 600, named.blurredTextColor()};
    table.horizontalMargin = 0;
    table.columnSpacing = 0;
    theme.dataTable = table;
    return theme;
}

QWidget *applyTheme(QWidget *child, bool hideScrollBarTheme, QWidget *parent)
{
    return applyTheme([child](QWidget *) { return child; }, hideScrollBarTheme, parent);
}

QWidget *applyTheme(const std::function<QWidget *(QWidget *container)> &make, bool hideScrollBarTheme, QWidget *parent)
{
    auto *container = new QWidget(parent);
    container->setObjectName(QStringLiteral("applyTheme"));
    const ThemeData theme = applyThemeOverrides(themeAt(parent), hideScrollBarTheme);
    overrideTheme(container, theme);
    QString css = hoverStyleSheet(theme) + dataTableStyleSheet(theme);
    if (!hideScrollBarTheme)
        css += scrollbarStyleSheet(theme.scrollbar);
    // Set before `make` runs, so the child is built in a container that already has its theme and
    // sheet.
    container->setStyleSheet(css);
    adopt(container, make(container));
    return container;
}

ThemeData withBlueHover(ThemeData theme)
{
    theme.hoverColor = MiravoltTheme(theme).hoveredItemColor();
    return theme;
}

WithBlueHoverTheme::WithBlueHoverTheme(QWidget *child, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("withBlueHoverTheme"));
    const ThemeData theme = withBlueHover(themeAt(parent));
    overrideTheme(this, theme);
    setStyleSheet(hoverStyleSheet(theme));
    adopt(this, child);
}

} // namespace widgets

#include "moc_apply_theme.cpp"
