/*
 * Runs the toolbar and node actions of the two trees, one for views and one for queries, over a
 * shared hierarchy focus. The free functions read that focus to find the node to act on and write
 * it when a node is focused. ViewTreeActions then takes the focused key, derives a context, an
 * owner or a filter id from it, and either opens a page through the hooks or sends a command to
 * the server. Which tree is meant is settled before the first suspension, and the hooks are
 * fetched again after a server call, so nothing held across that wait is relied on.
 */
#include "query/view_tree_actions.h"

#include "api/signin/current_api_client.h"
#include "api/signin/session_roles.h"
#include "api/signin/session_store.h"
#include "api/view_service_client.h"
#include "meta/keys/object_key.h"
#include "meta/keys/record_key.h"
#include "meta/log/console.h"
#include "meta/settings/unknown_error_notification.h"
#include "query/view_manager_dependencies.h"
#include "query/view_manager_rules.h"
#include "record/current_object.h"

#include <QString>

namespace query {

using miravolt_api::ObjectKey;

namespace {

void makeCurrent(const ObjectKey &key)
{
    record::currentHierarchyFocus().setCurrentForHierarchy(meta::RecordKey(meta::RecordType::Object, key));
}

// Goes through QString because std::string has no trim; whitespace inside the text stays.
std::string trimmedName(const std::string &text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

ObjectKey filterKey(std::int32_t id)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = id});
}

// Empty without a session or without its summary, so callers may get an empty name.
std::string applicationUsername()
{
    const std::optional<api::MiravoltApiSession> &session = api::sessionStore().model().apiSession();
    return session && session->summary() ? session->summary()->applicationusername() : std::string();
}

// Passes the owner as the record's starting data; an empty owner is passed on as it is.
void createMapView(const std::string &owner)
{
    ViewManagerDependencies::current().runRecordCommand(RecordCommandCall{
        .id = "new_map_view",
        .caption = "New Map View",
        .recordKey = meta::RecordKey(meta::RecordType::Command, meta::objectKeyFor(miravolt_api::ObjectType_MapView),
                                     std::nullopt, std::nullopt, "new_map_view"),
        .record = {{"owner", owner}},
    });
}

// The calls, not coroutines: each keeps its own copy of the message.
QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> sendCriterionFilterUpdate(miravolt_api::CriterionFilter filter)
{
    return api::currentApiClient().call(
        [filter](const api::Api &api) { return api.view().updateCriterionFilter(filter); });
}

QCoro::Task<meta::Result<google::protobuf::Empty>> deleteFilter(miravolt_api::DeleteFilterCommand command)
{
    return api::currentApiClient().call([command](const api::Api &api) { return api.view().deleteFilter(command); });
}

QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> copyOrMoveFilter(miravolt_api::CopyMoveFilterCommand command,
                                                                          bool copying)
{
    return api::currentApiClient().call([command, copying](const api::Api &api) {
        return copying ? api.view().copyFilterCommand(command) : api.view().moveFilterCommand(command);
    });
}

// Compares the serialized bytes, so a key counts as the root only when all its set fields agree,
// not just its type and id. A type that has no root key has no root node here.
bool isRoot(const ObjectKey &key)
{
    const std::optional<ObjectKey> root = meta::rootObjectKeyForType(key.objecttype());
    return root && root->SerializeAsString() == key.SerializeAsString();
}

} // namespace

ObjectKey initialTreeSelection(miravolt_api::ObjectType panelType)
{
    if (const std::optional<meta::RecordKey> last = record::currentHierarchyFocus().lastByType(panelType))
        return last->objectKey();
    // The "/" key stands in only when the type has no root key of its own, so the tree gets a
    // selection in every case.
    return meta::rootObjectKeyForType(panelType).value_or(meta::objectKeyFor(panelType, {.stringValue = "/"}));
}

ObjectKey focusedTreeKey(miravolt_api::ObjectType panelType)
{
    if (const std::optional<meta::RecordKey> last = record::currentHierarchyFocus().lastByType(panelType))
        return last->objectKey();
    // Unlike the initial selection, this fallback can be a key of another type, which is why
    // newItem checks the object type when it finds no context.
    return record::currentHierarchyFocus().current().objectKey();
}

void focusTreeNode(const ObjectKey &key, bool existingItem)
{
    // A node that is not an existing item leaves the focus alone, so the key focusedTreeKey reads
    // does not change.
    if (existingItem)
        makeCurrent(key);
}

void chooseTreeNode(const ObjectKey &key)
{
    if (isRoot(key))
        ViewManagerDependencies::current().showSnackBar(selectViewText);
}

bool treeNodeSelectable(const ObjectKey &key)
{
    return !isRoot(key);
}

QString treeTabTitle(miravolt_api::ObjectType panelType)
{
    return panelType == miravolt_api::ObjectType_Query ? QStringLiteral("Query") : QStringLiteral("View Manager");
}

// The views tree opens an empty builder and leaves saving to it. The queries tree first stores a
// query called "New Query" on the server, because its builder is opened on the id that the server
// returns. The key is taken by value so that it lives as long as the suspended coroutine.
QCoro::Task<void> ViewTreeActions::newItem(ObjectKey focused) const
{
    const ViewManagerDependencies &dependencies = ViewManagerDependencies::current();
    makeCurrent(focused);
    const std::string context = trimmedName(meta::getContextFromStringPath(focused));
    const std::string owner = extractOwnerValue(meta::objectKeyString(focused));
    if (!queries()) {
        if (context.empty())
            co_return;
        if (context == "MapViews")
            createMapView(owner);
        else
            dependencies.showFilterBuilderPage({.context = context, .owner = owner});
        co_return;
    }
    // A query may be made without a context when the focused key is itself of the Query type; any
    // other key without a context ends the action before anything is sent.
    if (context.empty() && focused.objecttype() != miravolt_api::ObjectType_Query)
        co_return;
    // A key text with "{owner:Jane}" makes the query Jane's; without the tag it goes to the
    // signed-in user. The views tree passes the bare tag value instead, even when it is empty.
    const std::string queryOwner = owner.empty() ? applicationUsername() : owner;
    miravolt_api::CriterionFilter filter;
    filter.mutable_filter()->set_filtername("New Query");
    filter.mutable_filter()->set_owner(queryOwner);
    filter.mutable_filter()->set_filtertype(miravolt_api::QueryBuilderFilter);
    const meta::Result<miravolt_api::ChangeSetResult> result = co_await sendCriterionFilterUpdate(filter);
    // Both tests are needed: a call can succeed and still carry no change set, and the new id is
    // read from that change set.
    if (result.isFailure() || !result.value())
        co_return;
    const std::int32_t id = result.value()->objectkey().int32value();
    if (context == "MapViews") {
        createMapView(queryOwner);
        co_return;
    }
    ViewManagerDependencies::current().showFilterBuilderPage({.context = context,
                                                              .filterId = id,
                                                              .objectKey = filterKey(id),
                                                              .filterType = miravolt_api::QueryBuilderFilter});
}

void ViewTreeActions::edit(const ObjectKey &focused, const ObjectDialog &showObjectInDialog) const
{
    // Nodes without a positive filter id cannot be edited. They are turned away before
    // makeCurrent, so the focus stays where it was.
    const auto id = std::int32_t(meta::getValidFilterId(focused));
    if (id <= 0)
        return;
    makeCurrent(focused);
    const std::string context = meta::getContextFromStringPath(focused);
    // For a node under "MapViews" the same number is used as a map view id, and the page opens in
    // the caller's dialog. Without a dialog callback only the focus changes.
    if (context == "MapViews") {
        if (showObjectInDialog)
            showObjectInDialog(meta::objectKeyFor(miravolt_api::ObjectType_MapView, {.id = id}));
        return;
    }
    // The filter type is set for queries alone; for views the route keeps its default.
    FilterBuilderRoute route{.context = context, .filterId = id, .objectKey = filterKey(id)};
    if (queries())
        route.filterType = miravolt_api::QueryBuilderFilter;
    ViewManagerDependencies::current().showFilterBuilderPage(route);
}

QCoro::Task<void> ViewTreeActions::deleteItem(ObjectKey focused) const
{
    const ViewManagerDependencies &dependencies = ViewManagerDependencies::current();
    const auto id = std::int32_t(meta::getValidFilterId(focused));
    // Map views of the views tree are handed to a record command, whose filter carries just the
    // map view id, and the steps below are skipped. The queries tree sends DeleteFilter whatever
    // the context.
    if (!queries() && meta::getContextFromStringPath(focused) == "MapViews") {
        const ObjectKey mapView = meta::objectKeyFor(miravolt_api::ObjectType_MapView, {.id = id});
        miravolt_api::Filter filter;
        filter.set_mapviewid(id);
        dependencies.runRecordCommand(RecordCommandCall{.id = "delete_map_view",
                                                        .caption = "Delete",
                                                        .recordKey = meta::RecordKey(meta::RecordType::Object, mapView),
                                                        .filter = filter});
        co_return;
    }
    if (id == 0)
        co_return;
    miravolt_api::DeleteFilterCommand command;
    command.set_filterid(id);
    const meta::Result<google::protobuf::Empty> result = co_await deleteFilter(command);
    // Fetched anew because the wait above may have let other code run. The clean-up uses this copy
    // of the reference, not the one taken at the start.
    const ViewManagerDependencies &after = ViewManagerDependencies::current();
    if (result.isFailure()) {
        meta::sendNotification(meta::UnknownErrorNotification::of(result.error()));
        co_return;
    }
    // Tabs are matched by the id as text, so deleting filter 42 closes the tabs labelled "42".
    // These steps run only after the server has confirmed the delete; a failure returns above and
    // leaves tabs, lists and pins as they were.
    after.removeTabsByLabel(QString::number(id));
    after.removeDeletedFilter(id);
    after.toggleRefresh();
    after.forgetPinned(meta::RecordKey(meta::RecordType::Object, filterKey(id)));
}

QCoro::Task<void> ViewTreeActions::copy(ObjectKey focused, Picker pick) const
{
    return copyOrMove(std::move(focused), std::move(pick), true);
}

QCoro::Task<void> ViewTreeActions::move(ObjectKey focused, Picker pick) const
{
    return copyOrMove(std::move(focused), std::move(pick), false);
}

// Copy and move differ in the dialog title and in the service call, so both run through here. Key
// and picker are taken by value because they must outlive the waits for the picker and for the
// server.
QCoro::Task<void> ViewTreeActions::copyOrMove(ObjectKey focused, Picker pick, bool copying) const
{
    // Read once up front, so the steps after the waits do not touch this object again.
    const bool forQueries = queries();
    const std::string context = meta::getContextFromStringPath(focused);
    const auto id = std::int32_t(meta::getValidFilterId(focused));
    miravolt_api::CopyMoveFilterCommand command;
    *command.mutable_objectkey() = filterKey(id);
    command.set_context(context);
    // An administrator picks the user or group that receives the item. Anyone else gets no picker,
    // and the command names their own user.
    if (api::isApplicationAdmin()) {
        ViewManagerDependencies::current().clearUserHierarchy();
        const QString title = copying ? (forQueries ? QStringLiteral("Copy To") : QStringLiteral("Copy View To"))
                                      : (forQueries ? QStringLiteral("Assign To") : QStringLiteral("Move View To"));
        const std::optional<ObjectKey> target =
            co_await pick(meta::objectKeyFor(miravolt_api::ObjectType_User, {.id = 0}), title);
        // A cancelled picker and a node with id 0, such as the User root offered here, both end
        // the action with nothing sent.
        if (!target || meta::getValidFilterId(*target) == 0)
            co_return;
        // The kind of target is told from the key's text, lowered so that "Users" matches too.
        // Users are tested first, so a text holding both words sets the user id, and one command
        // never carries both ids.
        const QString text = QString::fromStdString(meta::objectKeyString(*target)).toLower();
        const auto targetId = std::int32_t(meta::getValidFilterId(*target));
        if (text.contains(QStringLiteral("users")))
            command.set_userid(targetId);
        else if (text.contains(QStringLiteral("groups")))
            command.set_groupid(targetId);
    } else {
        command.set_username(applicationUsername());
    }
    const meta::Result<miravolt_api::ChangeSetResult> result = co_await copyOrMoveFilter(command, copying);
    const ViewManagerDependencies &after = ViewManagerDependencies::current();
    if (result.isFailure()) {
        meta::sendNotification(meta::UnknownErrorNotification::of(result.error()));
        co_return;
    }
    after.showInformation(QStringLiteral("Success"));
    // The reload names the filter type of the tree that was acted on; it is reached only after a
    // successful call.
    after.reloadViewManagerHierarchy(forQueries ? miravolt_api::QueryBuilderFilter
                                                : miravolt_api::FilterType_UserView);
    after.toggleRefresh();
    if (forQueries) {
        // Gives 0 when the call succeeded without a change set.
        const std::int32_t newId = result.value() ? result.value()->objectkey().int32value() : 0;
        meta::consolePrint("NEW FILTER ID : " + std::to_string(newId));
    }
}

} // namespace query
