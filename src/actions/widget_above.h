#pragma once

// The widget a dialog of this library is shown over: the context itself when it is a widget,
// else the first widget above it (a page's context object is a child of its page); null when
// there is none.

#include <QWidget>

namespace actions {

inline QWidget *widgetAbove(QObject *context)
{
    for (QObject *at = context; at; at = at->parent())
        if (auto *widget = qobject_cast<QWidget *>(at))
            return widget;
    return nullptr;
}

} // namespace actions
