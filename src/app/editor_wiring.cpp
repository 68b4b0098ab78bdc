/*
 * Connects the editors to the routes by copying the current page factories, changing members and
 * installing the copy; the list dependencies are changed the same way. The list and hierarchy page
 * factories wrap their predecessors and hand on requests they don't recognise, while the
 * controller factory is replaced outright. That controller factory makes the very type the
 * hierarchy page factory looks for, so the two must change together.
 */
#include "app/editor_wiring.h"

#include "explorers/code_editor_page.h"
#include "explorers/code_field_browser.h"
#include "explorers/mark_as_available_to_mobile.h"
#include "lists/list_dependencies.h"
#include "explorers/contractor_views.h"
#include "explorers/multi_hierarchy_controller.h"
#include "explorers/object_hierarchy_editor_view.h"
#include "explorers/object_list_editor_view.h"
#include "shell/models/routes.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace app {

void installEditors()
{
    shell::PageFactories pages = shell::PageFactories::current();
    pages.objectListEditorPage = [previous = pages.objectListEditorPage](
                                     QWidget *context, const shell::PageFactories::ObjectListEditorArguments &arguments) -> QWidget * {
        if (arguments.listPage == QLatin1String("CodeListPicker"))
            return new explorers::ObjectListEditorPage(
                [](QWidget *parent) -> QWidget * { return new explorers::CodeListPicker(parent); },
                [](QWidget *parent) -> QWidget * { return new explorers::CodeEditorDetails(parent); }, std::nullopt);
        if (arguments.listPage != QLatin1String("ContractorListPicker"))
            return previous(context, arguments);
        // The actions must exist before the page that they act on, so they share this slot, which
        // is filled once the page is constructed. QPointer becomes null when the page is
        // destroyed, and an action called after that does nothing.
        auto holder = std::make_shared<QPointer<QWidget>>();
        explorers::EditorActions actions;
        for (const auto &[caption, action] : arguments.actions)
            actions.emplace_back(caption, [holder, action = action] {
                if (*holder && action)
                    action(holder->data());
            });
        auto *page = new explorers::ObjectListEditorPage(
            [](QWidget *parent) -> QWidget * { return new explorers::ContractorListPicker(parent); }, {},
            std::move(actions));
        *holder = page;
        return page;
    };
    // No predecessor is kept: every object type gets a MultiHierarchyController.
    pages.hierarchyController = [](miravolt_api::ObjectType type) -> std::shared_ptr<shell::HierarchyEditorController> {
        return std::make_shared<explorers::MultiHierarchyController>(type);
    };
    pages.hierarchyEditorPage = [previous = pages.hierarchyEditorPage](
                                    QWidget *context, const shell::PageFactories::HierarchyEditorArguments &arguments) -> QWidget * {
        // The cast gives null for an empty pointer as well as for another controller class; both
        // cases go to the earlier factory.
        auto controller = std::dynamic_pointer_cast<explorers::MultiHierarchyController>(arguments.controller);
        if (!controller)
            return previous(context, arguments);
        std::vector<explorers::PopupButtonOptions> options;
        for (const auto &[caption, callback] : arguments.options)
            options.push_back({caption, callback});
        return new explorers::ObjectHierarchyEditorView(std::move(controller), std::move(options));
    };
    shell::PageFactories::install(std::move(pages));
    explorers::installContractorViews();
    // Every code input of a record form browses its list in the code-field browser.
    explorers::installCodeFieldBrowser();
    // The list of a saved view shows the view's mobile-view switch in its bar.
    lists::ListDependencies lists = lists::ListDependencies::current();
    // Builds a new switch for the given key on each call, without a parent, so the caller has to
    // place or own it.
    lists.mobileViewButton = [](const miravolt_api::ObjectKey &key) -> QWidget * {
        return new explorers::MarkAsAvailableToMobile(key);
    };
    lists::ListDependencies::install(std::move(lists));
}

} // namespace app
