/*
 * Places the explorers in the home tabs, the drawer and the resource library, and gives the query
 * pages an action bar built from the explorers' own bar class. The tab and drawer factories wrap
 * the ones in force and pass on whatever they don't handle.
 */
#include "app/explorer_wiring.h"

#include "explorers/dynamic_explorer_action_bar.h"
#include "explorers/explorers.h"
#include "pages/object_page.h"
#include "pages/object_page_route.h"
#include "query/pages/pages_dependencies.h"
#include "shell/models/home_tabs.h"
#include "shell/models/routes.h"
#include "widgets/observable_values.h"

#include <utility>

namespace app {

namespace {

// The view manager's tree bar: its panel decides every entry's enabled flag from its own
// focus, so the bar is handed a stand-in focus with which every enabled entry acts.
QWidget *viewManagerExplorerBar(const std::vector<query::ActionBarButton> &buttons, QWidget *parent)
{
    // Converts each button into the entry form of the explorer bar, keeping the order. The enabled
    // flag is copied, so an entry keeps the state it had when the bar was built; a changed flag
    // needs a new bar.
    std::vector<explorers::ButtonData> entries;
    for (const query::ActionBarButton &button : buttons)
        entries.push_back(explorers::ButtonData{
            .label = button.label,
            .inlineButton = button.inlineButton,
            .enabled = [enabled = button.enabled] { return enabled; },
            .action = [action = button.action](QWidget *, const miravolt_api::ObjectHeader &, bool) {
                // The widget, header and flag passed by the bar are ignored, as the button's
                // action takes no arguments; an empty action makes the click do nothing.
                if (action)
                    action();
            },
        });
    miravolt_api::ObjectHeader standIn;
    standIn.mutable_objectkey()->set_int32value(1);
    // The theme value is read once, here, and handed over as a plain argument.
    auto *bar = new explorers::DynamicExplorerActionBar(std::move(entries), standIn, false,
                                                        widgets::newBrandThemeActive().value(), parent);
    bar->setObjectName(QStringLiteral("actionBar"));
    return bar;
}

} // namespace

void installExplorers()
{
    shell::PageFactories pages = shell::PageFactories::current();
    pages.homeTabPage = [previous = pages.homeTabPage](QWidget *context, shell::HomeTabKind kind) -> QWidget * {
        if (kind == shell::HomeTabKind::AssetExplorer)
            return new explorers::AssetExplorer;
        return previous(context, kind);
    };
    pages.drawerPanel = [previous = pages.drawerPanel](QWidget *context,
                                                       const shell::PageFactories::DrawerPanelArguments &arguments) -> QWidget * {
        if (arguments.panel == QLatin1String("AssetExplorer"))
            return new explorers::AssetExplorer;
        // Only this panel uses `arguments.option`; the other two are built without arguments.
        if (arguments.panel == QLatin1String("TypeExplorer"))
            return new explorers::TypeExplorer(false, arguments.option);
        if (arguments.panel == QLatin1String("AttributeSetHierarchy"))
            return new explorers::AttributeSetHierarchy;
        return previous(context, arguments);
    };
    shell::PageFactories::install(std::move(pages));

    pages::setResourceLibraryTabs(&explorers::ResourceLibraryTabList);

    // Starts from the current dependencies so that the members not set here keep their values.
    query::PagesDependencies dependencies = query::PagesDependencies::current();
    dependencies.actionBar = &viewManagerExplorerBar;
    query::PagesDependencies::install(std::move(dependencies));
}

} // namespace app
