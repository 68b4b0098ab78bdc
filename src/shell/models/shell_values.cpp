/*
 * Turns the tab view's display modes into text of the form type.value; a value outside the listed
 * cases gives the type name and a bare dot.
 */
#include "shell/models/shell_values.h"

namespace shell {

QString toString(CloseButtonVisibilityMode mode)
{
    switch (mode) {
    case CloseButtonVisibilityMode::always:
        return QStringLiteral("CloseButtonVisibilityMode.always");
    }
    return QStringLiteral("CloseButtonVisibilityMode.");
}

QString toString(TabWidthBehavior behavior)
{
    switch (behavior) {
    case TabWidthBehavior::equal:
        return QStringLiteral("TabWidthBehavior.equal");
    }
    return QStringLiteral("TabWidthBehavior.");
}

} // namespace shell
