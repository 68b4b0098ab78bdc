#include "widgets/theme/theme_scope.h"

#include "widgets/observable_values.h"

#include <QHash>
#include <QWidget>

#include <optional>

namespace widgets {

namespace {

std::optional<ThemeData> &installedThemeScope()
{
    static std::optional<ThemeData> theme;
    return theme;
}

// The application theme made for the brand flag and the font size in force, kept while neither
// changes: with no theme installed every look-up would make the whole theme again (its colour
// scheme from the brand blue), and a form looks it up for each of its hundreds of labels.
const ThemeData &themeOfBrandAndFontSize()
{
    struct Made {
        bool newBrand = false;
        int bodySize = 0;
        ThemeData theme;
    };
    static std::optional<Made> made;
    const bool newBrand = newBrandThemeActive().value();
    const int bodySize = themeBodySize();
    if (!made || made->newBrand != newBrand || made->bodySize != bodySize)
        made = Made{newBrand, bodySize, createTheme(newBrand)};
    return made->theme;
}

class ThemeOverride;

// The overrides by the widget whose subtree they theme. Looking a widget up here is cheap,
// unlike searching its children (a form's row box has hundreds).
QHash<const QWidget *, ThemeOverride *> &overrides()
{
    static QHash<const QWidget *, ThemeOverride *> byOwner;
    return byOwner;
}

// The theme a subtree overrides, kept as a child object of the subtree's root.
class ThemeOverride final : public QObject {
public:
    ThemeOverride(QWidget *owner, ThemeData theme) : QObject(owner), m_owner(owner), m_theme(std::move(theme))
    {
        setObjectName(QStringLiteral("miravoltThemeOverride"));
        overrides().insert(owner, this);
    }
    ~ThemeOverride() override { overrides().remove(m_owner); }
    ThemeOverride(const ThemeOverride &) = delete;
    ThemeOverride &operator=(const ThemeOverride &) = delete;
    const ThemeData &theme() const { return m_theme; }
    void setTheme(const ThemeData &theme) { m_theme = theme; }

private:
    const QWidget *m_owner;
    ThemeData m_theme;
};

ThemeOverride *overrideOf(const QWidget *widget) { return overrides().value(widget); }

} // namespace

ThemeData installedTheme()
{
    if (installedThemeScope())
        return *installedThemeScope();
    return themeOfBrandAndFontSize();
}

void setInstalledTheme(const ThemeData &theme)
{
    installedThemeScope() = theme;
}

void clearInstalledTheme()
{
    installedThemeScope().reset();
}

ThemeData themeAt(const QWidget *widget)
{
    if (overrides().isEmpty())
        return installedTheme();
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
