#include "app/page_wiring.h"

#include "lists/list_dependencies.h"
#include "lists/object_list_page.h"
#include "pages/object_page_route.h"
#include "pages/recent_items.h"
#include "query/pages/filter_builder_page.h"
#include "query/pages/view_hierarchy_panel.h"
#include "query/pages/view_manager.h"
#include "shell/models/home_tabs.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"

namespace app {

void installPages()
{
    shell::PageFactories pages;
    pages.objectPage = pages::buildObjectPage;
    pages.objectListPage = [](QWidget *, const shell::PageFactories::ListPageArguments &arguments) -> QWidget * {
        return lists::buildObjectListPage(arguments.query, arguments.title.toStdString(), arguments.filterMode,
                                          arguments.userViewContext, arguments.showTotalCount);
    };
    pages.filterBuilderPage = [](QWidget *, const QString &viewContext, int filterId, const QString &owner,
                                 miravolt_api::FilterType filterType) -> QWidget * {
        return new query::FilterBuilderPage(viewContext.toStdString(), filterId, owner.toStdString(), filterType);
    };
    pages.homeTabPage = [](QWidget *context, shell::HomeTabKind kind) -> QWidget * {
        if (kind == shell::HomeTabKind::Views)
            return new query::ViewManager;
        if (kind == shell::HomeTabKind::RecentItems)
            return new pages::RecentItems;
        return shell::PageFactories::standIns().homeTabPage(context, kind);
    };
    // The drawer's view manager and the views and queries trees; the other panels keep their
    // stand-ins until their screens land.
    pages.drawerPanel = [](QWidget *context, const shell::PageFactories::DrawerPanelArguments &arguments) -> QWidget * {
        if (arguments.panel == QLatin1String("ViewManager"))
            return new query::ViewManager;
        if (arguments.panel == QLatin1String("ViewManagerHierarchy"))
            return query::viewManagerHierarchy();
        if (arguments.panel == QLatin1String("QueriesHierarchy"))
            return query::queriesHierarchy();
        return shell::PageFactories::standIns().drawerPanel(context, arguments);
    };
    shell::PageFactories::install(std::move(pages));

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
