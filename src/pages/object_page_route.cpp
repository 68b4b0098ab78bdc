/*
 * Turns the route table's arguments into an `ObjectPage` and keeps the one installed function that
 * supplies the resource library's tabs.
 */
#include "pages/object_page_route.h"

#include "pages/object_page.h"

namespace pages {

namespace {

ResourceLibraryTabs &installedResourceLibraryTabs()
{
    static ResourceLibraryTabs tabs;
    return tabs;
}

// Both conditions count: a resource without vertical tabs, or another record with them, is given
// no library tabs here.
bool isResourceLibraryPage(const shell::PageFactories::ObjectPageArguments &arguments)
{
    return arguments.isVerticalTab && arguments.recordKey.objectKey().objecttype() == miravolt_api::ObjectType_Resource;
}

} // namespace

QWidget *buildObjectPage(QWidget *context, const shell::PageFactories::ObjectPageArguments &arguments)
{
    ObjectPageArguments page{arguments.recordKey};
    if (arguments.view)
        page.view = arguments.view->toStdString();
    page.isNewAction = arguments.isNewAction;
    page.isVerticalTab = arguments.isVerticalTab;
    page.shouldSendEmailWhenActionIsCreatedFromNewDefect = arguments.shouldSendEmailWhenActionIsCreatedFromNewDefect;
    page.initialSource = arguments.newItem;
    page.resourceLibraryFor = arguments.resourceLibraryFor;
    // Calling an empty `std::function` throws, so it is tested first; without one the list stays
    // empty and the page falls back to the record's own tabs.
    if (isResourceLibraryPage(arguments) && installedResourceLibraryTabs())
        page.objectTabBuilderData = installedResourceLibraryTabs()(arguments.resourceLibraryFor);
    (void)context;
    // Made in its tab's place when opened in a desktop tab, else out of the window.
    return new ObjectPage(std::move(page), shell::takeNewTabPlace());
}

void setResourceLibraryTabs(ResourceLibraryTabs tabs)
{
    installedResourceLibraryTabs() = std::move(tabs);
}

} // namespace pages
