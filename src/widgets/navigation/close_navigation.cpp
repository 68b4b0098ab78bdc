/*
 * Decides what closing means for a widget: popping a route from its navigator or, in workstation
 * mode, closing the current tab when the widget's own route cannot go.
 */
#include "widgets/navigation/close_navigation.h"

#include "widgets/navigation/navigator.h"
#include "widgets/navigation/page_navigation.h"
#include "widgets/observable_values.h"

#include "meta/log/console.h"
#include "meta/runtime/provider.h"

#include <QWidget>

#include <exception>

namespace widgets {

bool isCurrentDialogShowing(const QWidget *context)
{
    const Navigator *navigator = Navigator::nearest(context);
    return navigator && navigator->isInTopRoute(context);
}

void handleCloseNavigation(QWidget *context)
{
    Navigator *navigator = Navigator::nearest(context);
    // Navigator::of makes a fallback when there is none, so the pointer is not null below.
    if (!navigator)
        navigator = Navigator::of(context);
    if (!workstationMode().value()) {
        if (navigator->canPop())
            navigator->pop();
        return;
    }
    try {
        PageNavigation *tabs = meta::find<PageNavigation>(context);
        // A context below the top route fails this test even if the navigator could pop; the tab
        // closes instead.
        if (isCurrentDialogShowing(context) && navigator->canPop()) {
            navigator->pop();
            return;
        }
        if (tabs)
            tabs->closeCurrentTab();
    } catch (const std::exception &) {
        if (navigator->canPop())
            navigator->pop();
        meta::consolePrint("Navigation Exception");
    }
}

} // namespace widgets
