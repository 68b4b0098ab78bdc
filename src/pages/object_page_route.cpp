#include "pages/object_page_route.h"

#include "pages/object_page.h"

namespace pages {

QWidget *buildObjectPage(QWidget *context, const shell::PageFactories::ObjectPageArguments &arguments)
{
    ObjectPageArguments page{arguments.recordKey};
    if (arguments.view)
        page.view = arguments.view->toStdString();
    page.isNewAction = arguments.isNewAction;
    page.isVerticalTab = arguments.isVerticalTab;
    page.shouldSendEmailWhenActionIsCreatedFromNewDefect = arguments.shouldSendEmailWhenActionIsCreatedFromNewDefect;
    page.initialSource = arguments.newItem;
    (void)context;
    return new ObjectPage(std::move(page));
}

} // namespace pages
