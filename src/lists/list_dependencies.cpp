/*
 * Holds the one process-wide set of callbacks through which lists reach the rest of the program.
 * Every set passed to install first goes through withDefaults, which fills the empty members, so
 * callers of current() can invoke any member without testing it. ScopedListDependencies swaps a
 * set in and puts the earlier one back when it is destroyed. Access is not synchronised, so
 * installing and reading belong on one thread.
 */
#include "lists/list_dependencies.h"

#include "lists/filter_and_search_tool_bar.h"
#include "lists/filter_conditions_popup.h"

#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "widgets/navigation/close_navigation.h"

#include <utility>

namespace lists {

namespace {

// Calling an empty std::function throws std::bad_function_call, so a member added to
// ListDependencies needs a default here as well. Members that build widgets may still return null,
// which their callers have to handle.
ListDependencies withDefaults(ListDependencies d)
{
    if (!d.showObject)
        d.showObject = [](QWidget *, const std::string &title, const meta::RecordKey &key) {
            meta::consolePrint("showObject " + key.toString() + " \"" + title + "\"");
        };
    if (!d.showList)
        d.showList = [](QWidget *, const ShowListRequest &request) {
            meta::consolePrint("showList " + request.query.toString() + (request.map ? " (map)" : ""));
        };
    if (!d.openOfflineObject)
        d.openOfflineObject = [](QWidget *, const miravolt_api::ObjectKey &key,
                                 const std::optional<miravolt_api::ObjectKey> &) {
            meta::consolePrint("openOfflineObject " + meta::objectKeyString(key));
        };
    if (!d.copyObjectLink)
        d.copyObjectLink = [](QWidget *, const miravolt_api::ObjectKey &key) {
            meta::consolePrint("copyObjectLink " + meta::objectKeyString(key));
        };
    if (!d.closeNavigation)
        d.closeNavigation = [](QWidget *context) { widgets::handleCloseNavigation(context); };
    if (!d.filterButton)
        d.filterButton = [](QWidget *, const query::ContextQuery &) -> QWidget * { return nullptr; };
    if (!d.taskPanel)
        d.taskPanel = [](QWidget *, int) -> QWidget * { return nullptr; };
    if (!d.mobileViewButton)
        d.mobileViewButton = [](const miravolt_api::ObjectKey &) -> QWidget * { return nullptr; };
    if (!d.favouriteButton)
        d.favouriteButton = [](const miravolt_api::ObjectKey &, const std::string &) -> QWidget * { return nullptr; };
    // Unlike the other widget builders, this default makes a real widget, owned by the parent it
    // is given.
    if (!d.toolBar)
        d.toolBar = [](QWidget *parent, const ToolBarArguments &arguments) -> QWidget * {
            return new FilterAndSearchToolBar(arguments, parent);
        };
    if (!d.fleetForecastDatePicker)
        d.fleetForecastDatePicker = [](QWidget *, std::function<void(query::ContextQuery)>) -> QWidget * {
            return nullptr;
        };
    if (!d.wideLayout)
        d.wideLayout = [](QWidget *, const WideLayoutArguments &) -> QWidget * { return nullptr; };
    if (!d.objectPage)
        d.objectPage = [](QWidget *, const meta::RecordKey &) -> QWidget * { return nullptr; };
    if (!d.cyclicActionDetails)
        d.cyclicActionDetails = [](QWidget *, const miravolt_api::GetCyclicActionDetailsResponse &,
                                   const miravolt_api::ObjectKey &asset, const std::vector<miravolt_api::ObjectKey> &,
                                   std::function<void()>) {
            meta::consolePrint("cyclicActionDetails " + meta::objectKeyString(asset));
        };
    // Returning false tells the caller that no command ran, so it can react to an unknown id.
    if (!d.runRecordCommand)
        d.runRecordCommand = [](QWidget *, const std::string &id, const std::string &, const meta::RecordKey &) {
            meta::consolePrint("no record command " + id);
            return false;
        };
    return d;
}

ListDependencies &installedListDependencies()
{
    // Built on the first call, so the defaults are in place even if nothing is ever installed, and
    // there is no dependence on the order in which static objects are initialised.
    static ListDependencies dependencies = withDefaults({});
    return dependencies;
}

} // namespace

const ListDependencies &ListDependencies::current()
{
    // The reference stays valid across installs, but the members behind it are replaced. Code that
    // must keep one particular callback should copy it.
    return installedListDependencies();
}

void ListDependencies::install(ListDependencies dependencies)
{
    // Nothing is merged with the set in force: installing a set with only showList filled puts
    // showObject back to its printing default.
    installedListDependencies() = withDefaults(std::move(dependencies));
}

// The initialiser copies the current set before the body replaces it; the other order would save
// the new set as the previous one.
ScopedListDependencies::ScopedListDependencies(ListDependencies dependencies)
    : m_previous(std::make_unique<ListDependencies>(installedListDependencies()))
{
    ListDependencies::install(std::move(dependencies));
}

ScopedListDependencies::~ScopedListDependencies()
{
    // The saved set already has its defaults, so it is moved back directly. Nested scopes must end
    // in reverse order of creation, as local variables do, or an outer set would be restored too
    // early.
    installedListDependencies() = std::move(*m_previous);
}

} // namespace lists
