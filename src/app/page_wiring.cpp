#include "app/page_wiring.h"

#include "lists/list_dependencies.h"
#include "lists/object_list_page.h"
#include "pages/context_tool_page.h"
#include "pages/find_tool.h"
#include "pages/find_tool_header_view.h"
#include "pages/object_page_route.h"
#include "pages/recent_items.h"
#include "pages/stash_view.h"
#include "query/pages/view_manager.h"
#include "shell/models/home_tabs.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "shell/views/shell_hooks.h"

namespace app {

void installPages()
{
    shell::PageFactories pages;
    pages.objectPage = pages::buildObjectPage;
    pages.objectListPage = [](QWidget *, const shell::PageFactories::ListPageArguments &arguments) -> QWidget * {
        return lists::buildObjectListPage(arguments.query, arguments.title.toStdString(), arguments.filterMode,
                                          arguments.userViewContext, arguments.showTotalCount);
    };
    pages.homeTabPage = [](QWidget *context, shell::HomeTabKind kind) -> QWidget * {
        if (kind == shell::HomeTabKind::Views)
            return new query::ViewManager;
        if (kind == shell::HomeTabKind::RecentItems)
            return new pages::RecentItems;
        if (kind == shell::HomeTabKind::Find)
            return new pages::FindTool;
        return shell::PageFactories::standIns().homeTabPage(context, kind);
    };
    pages.namedPage = [](QWidget *context, const shell::PageFactories::NamedPageArguments &arguments) -> QWidget * {
        if (arguments.page == QStringLiteral("ContextToolPage"))
            return new pages::ContextToolPage;
        if (arguments.page == QStringLiteral("StashPage"))
            return new pages::StashPage;
        return shell::PageFactories::standIns().namedPage(context, arguments);
    };
    shell::PageFactories::install(std::move(pages));

    // The header's find box opens its lists from the home view while that is shown.
    shell::ShellHooks hooks = shell::ShellHooks::current();
    hooks.findToolHeaderView = [](QWidget *parent, QWidget *homeContext) -> QWidget * {
        return new pages::FindToolHeaderView(homeContext, parent);
    };
    shell::ShellHooks::install(std::move(hooks));

    lists::ListDependencies lists;
    lists.showObject = [](QWidget *context, const std::string &title, const meta::RecordKey &key) {
        std::optional<QString> shownTitle;
        if (!title.empty())
            shownTitle = QString::fromStdString(title);
        shell::runDetached(shell::Routes::showObject(context, shownTitle, key));
    };
    lists.showList = [](QWidget *context, const lists::ShowListRequest &request) {
        shell::Routes::ListOptions options;
        options.map = request.map;
        options.objectTypeList = request.objectTypes;
        options.userViewContext = request.viewContext;
        std::optional<QString> title;
        if (!request.title.empty())
            title = QString::fromStdString(request.title);
        shell::runDetached(shell::Routes::showList(context, title, request.query, std::move(options)));
    };
    lists::ListDependencies::install(std::move(lists));
}

} // namespace app
