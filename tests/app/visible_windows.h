#pragma once

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace end_to_end_testing {

// The application's visible windows (the main window, its dialogs, menus and tips), as
// QApplication::topLevelWidgets() filtered by isVisible() answers them, in another order.
// topLevelWidgets() looks at every widget of the application, which the waits' conditions did
// many times a second; a visible window has a platform window of its own, and there are few.
inline QWidgetList visibleWindows()
{
    QWidgetList windows;
    for (QWindow *handle : QGuiApplication::topLevelWindows())
        if (handle->handle())
            if (QWidget *window = QWidget::find(handle->winId()); window && window->isWindow() && window->isVisible() &&
                                                                 window->windowType() != Qt::Desktop)
                windows << window;
    return windows;
}

} // namespace end_to_end_testing
