/*
 * Applies one theme value to the whole application through four Qt channels: style, palette, font
 * and style sheet. installTheme records the theme first, so lookups of the installed theme find
 * the new one while Qt restyles the widgets. The helpers only translate values and can be used
 * without installing anything.
 */
#include "widgets/theme/theme_installer.h"

#include "widgets/theme/theme_scope.h"
#include "widgets/theme/theme_style_sheet.h"

#include <QApplication>
#include <QStyleFactory>

namespace widgets {

// The proxy owns the Fusion style it wraps. The metrics are copied here, so a changed theme needs
// a new style object.
MiravoltStyle::MiravoltStyle(const ThemeData &theme)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_iconSize(theme.iconSize),
      m_scrollbarExtent(theme.scrollbar.thickness)
{
}

// The theme's metrics are the same for every widget that asks; other metrics come from Fusion.
int MiravoltStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_SmallIconSize:
    case PM_ButtonIconSize:
    case PM_ToolBarIconSize:
    case PM_ListViewIconSize:
    case PM_TabBarIconSize:
        return m_iconSize;
    case PM_ScrollBarExtent:
        return m_scrollbarExtent;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QPalette paletteFor(const ThemeData &t)
{
    QPalette p;
    const QColor text = t.colorScheme.onSurface;
    p.setColor(QPalette::Window, t.scaffoldBackground);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, t.scaffoldBackground);
    p.setColor(QPalette::AlternateBase, t.scaffoldBackground);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, t.scaffoldBackground);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, t.highlightColor);
    p.setColor(QPalette::HighlightedText, text);
    p.setColor(QPalette::ToolTipBase, t.scaffoldBackground);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, t.disabledColor);
    p.setColor(QPalette::Link, t.primaryColor);
    // Must follow the calls above: setColor without a group writes all groups, the disabled one
    // included.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, t.disabledColor);
    return p;
}

QFont fontFor(const ThemeData &t)
{
    // Starts from the current application font to keep its family.
    QFont f = QApplication::font();
    f.setPixelSize(t.bodyMedium.pixelSize);
    f.setWeight(QFont::Weight(t.bodyMedium.weight));
    return f;
}

void installTheme(const ThemeData &theme)
{
    setInstalledTheme(theme);
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    // Without a QApplication the theme is still recorded, but there is nothing to style.
    if (!app)
        return;
    // Qt takes ownership of the new style. The palette is set after it because a change of style
    // can reset the palette.
    QApplication::setStyle(new MiravoltStyle(theme));
    QApplication::setPalette(paletteFor(theme));
    QApplication::setFont(fontFor(theme));
    app->setStyleSheet(applicationStyleSheet(theme));
}

} // namespace widgets
