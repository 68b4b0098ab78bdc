/*
 * Holds the hooks that other screens install, each in a function-local static, and calls them for
 * the bars. The setters swap in the new hook and return the old one, so a caller can restore it;
 * an empty function uninstalls.
 */
#include "widgets/appbars/app_bar_hooks.h"

#include "widgets/widget_marks.h"

#include "meta/log/console.h"

#include <utility>

namespace widgets {

namespace {

// Shared by markObjectPage and insideObjectPage; both must use the same mark for the lookup to
// find the page.
const char *objectPageMark = "miravoltObjectPage";

PinnedItemDeactivator &deactivator()
{
    static PinnedItemDeactivator installed;
    return installed;
}

HomeOpener &homeOpener()
{
    static HomeOpener installed;
    return installed;
}

} // namespace

void setActivePinnedItemInactive()
{
    if (deactivator())
        deactivator()();
}

PinnedItemDeactivator setPinnedItemDeactivator(PinnedItemDeactivator next)
{
    return std::exchange(deactivator(), std::move(next));
}

void showHome(QWidget *context)
{
    if (homeOpener())
        homeOpener()(context);
    else
        meta::consolePrint("showHome: no home route installed");
}

HomeOpener setHomeOpener(HomeOpener opener)
{
    return std::exchange(homeOpener(), std::move(opener));
}

void markObjectPage(QWidget *page)
{
    setMark(page, objectPageMark);
}

bool insideObjectPage(const QWidget *widget)
{
    return insideMarked(widget, objectPageMark);
}

} // namespace widgets

#include "moc_app_bar_hooks.cpp"
