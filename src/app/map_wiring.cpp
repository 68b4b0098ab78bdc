#include "app/map_wiring.h"
#include "map/controls/map_hud.h"

#include "map/pages/map_view_filter_state.h"
#include "map/pages/map_view_page.h"
#include "map/pages/object_list_map_page.h"
#include "map/pages/object_map_for_record_controller.h"
#include "pages/dedicated_views.h"
#include "pages/page_record_controller.h"
#include "map/view/interactive_map.h"
#include "query/context_query.h"
#include "shell/models/home_tabs.h"
#include "shell/models/routes.h"

namespace app {

namespace {

std::optional<miravolt_api::ObjectType> listObjectType(const shell::PageFactories::ListPageArguments &arguments)
{
    if (arguments.objectTypeList.size() == 1)
        return arguments.objectTypeList.front();
    return arguments.query.objectTypeForContext();
}

} // namespace

void installInteractiveMaps()
{
    shell::PageFactories pages = shell::PageFactories::current();
    pages.mapViewPage = [](QWidget *, int mapViewId, widgets::ObservableFlag *notifyTabClosed) -> QWidget * {
        // The page's own list of map views, released with it.
        auto *state = new map::MapViewFilterState(mapViewId);
        auto *page = new map::MapViewPage(*state, mapViewId, notifyTabClosed);
        state->setParent(page);
        page->setObjectName(QStringLiteral("/mapview"));
        return page;
    };
    pages.listMapPage = [](QWidget *, const shell::PageFactories::ListPageArguments &arguments) -> QWidget * {
        return new map::ObjectListMapPage(arguments.query, arguments.title, listObjectType(arguments));
    };
    // The narrow home shell's map tab shows the map view opened last.
    pages.homeTabPage = [previous = pages.homeTabPage](QWidget *context, shell::HomeTabKind kind) -> QWidget * {
        if (kind == shell::HomeTabKind::Map) {
            auto *page = new map::MapViewPage(map::lastOpenedMapViewState(), 0, nullptr, false);
            page->setObjectName(shell::homeTabPageName(kind));
            return page;
        }
        return previous ? previous(context, kind) : shell::PageFactories::standIns().homeTabPage(context, kind);
    };
    shell::PageFactories::install(std::move(pages));
    // The map tab of assets, actions, defects and requests: the record's own geometry, with the
    // parent asset's layer where the page gives one.
    pages::registerDedicatedView(pages::dedicated_views::objectMap,
        [](const pages::DedicatedViewArguments &arguments, QWidget *parent) -> QWidget * {
            const auto *adapter = dynamic_cast<const pages::RecordControllerAdapter *>(arguments.controller);
            if (!adapter || !adapter->recordController())
                return pages::makeDedicatedView(std::string(pages::dedicated_views::objectMap) + " (no record)", arguments, parent);
            return new map::ObjectMapForRecordController(adapter->recordController(), arguments.parentQuery, parent);
        });
    // Every map shows the control panel over it once its controller is ready.
    map::InteractiveMap::setHudFactory(
        [](map::MapViewController &controller, QWidget *parent) { return new map::MapHUD(controller, parent); });
}

} // namespace app
