#include "widgets/theme/theme_scope.h"

#include "widgets/observable_values.h"

#include <QWidget>

#include <optional>

namespace widgets {

namespace {

std::optional<ThemeData> &installed()
{
    static std::optional<ThemeData> theme;
    return theme;
}

// The theme a subtree overrides, kept as a child object of the subtree's root.
class ThemeOverride final : public QObject {
public:
    ThemeOverride(QWidget *owner, ThemeData theme) : QObject(owner), m_theme(std::move(theme))
    {
        setObjectName(QStringLiteral("miravoltThemeOverride"));
    }
    const ThemeData &theme() const { return m_theme; }
    void setTheme(const ThemeData &theme) { m_theme = theme; }

private:
    ThemeData m_theme;
};

ThemeOverride *overrideOf(const QWidget *widget)
{
    for (QObject *child : widget->children())
        if (auto *o = dynamic_cast<ThemeOverride *>(child))
            return o;
    return nullptr;
}

} // namespace

ThemeData installedTheme()
{
    if (installed())
        return *installed();
    return createTheme(newBrandThemeActive().value());
}

void setInstalledTheme(const ThemeData &theme)
{
    installed() = theme;
}

void clearInstalledTheme()
{
    installed().reset();
}

ThemeData themeAt(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (ThemeOverride *o = overrideOf(w))
            return o->theme();
    return installedTheme();
}

void overrideTheme(QWidget *widget, const ThemeData &theme)
{
    if (ThemeOverride *o = overrideOf(widget))
        o->setTheme(theme);
    else
        new ThemeOverride(widget, theme);
}

} // namespace widgets
