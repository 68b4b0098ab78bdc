/*
 * Stores a mark as a dynamic property set to true and finds it by climbing the parent chain.
 */
#include "widgets/widget_marks.h"

#include <QVariant>
#include <QWidget>

namespace widgets {

void setMark(QWidget *widget, const char *mark)
{
    widget->setProperty(mark, true);
}

bool insideMarked(const QWidget *widget, const char *mark)
{
    // A property that was never set reads as false, as does a null widget.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w->property(mark).toBool())
            return true;
    return false;
}

} // namespace widgets
