/*
 * Builds the commands that delete, edit, copy, move and turn into a query the filter of the
 * current page. Each factory joins an availability test over the caller's filter with a prepare
 * coroutine, which reads the filter from the page's selection source and asks the user where a
 * choice is needed. Delete, copy and create query hand their finished command to the given send
 * function; move calls the API itself, and edit only opens the builder page. Copy, move and create
 * query end by reloading the trees and reopening the builder, delete by tidying trees, tabs and
 * pins. Steps that wait hold the context in a QPointer, since the page may close meanwhile.
 */
#include "commands/filter_view_commands.h"

#include "commands/command_dependencies.h"
#include "commands/copy_move_support.h"
#include "commands/filter_reopen.h"
#include "commands/filter_view_support.h"
#include "commands/record_command_spec.h"

#include "api/helpers/financial_utilities.h"
#include "api/helpers/info_notification.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "api/signin/session_roles.h"
#include "api/signin/session_store.h"
#include "api/view_service_client.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "meta/runtime/provider.h"
#include "meta/settings/unknown_error_notification.h"
#include "query/context_query.h"
#include "query/view_manager_dependencies.h"
#include "record/controller_seams.h"

#include "miravolt_software/api_v4/shared_types.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QPointer>
#include <QString>

#include <algorithm>
#include <exception>

namespace commands {

namespace filter_view_detail {

using google::protobuf::Empty;
using miravolt_api::ChangeSetResult;
using miravolt_api::CopyMoveFilterCommand;
using miravolt_api::DeleteFilterCommand;

// Empty without a session or without its summary. The owner tests and the user name put into a
// copy or a new query come from here.
std::string signedInUser()
{
    const std::optional<api::MiravoltApiSession> &session = api::sessionStore().model().apiSession();
    return session && session->summary() ? session->summary()->applicationusername() : std::string();
}

// A filter names its context as text, so the context is first turned into an object type, and that
// type is tested.
bool financialContext(const miravolt_api::Filter &filter)
{
    return api::isTypeFinancialUtility(query::ContextQuery::selectObjectTypeForContext(filter.context()));
}

// The owner test of copy, delete and create query: the owner ignoring letter case.
bool ownsIgnoringCase(const miravolt_api::Filter &filter)
{
    return QString::fromStdString(filter.owner()).compare(QString::fromStdString(signedInUser()), Qt::CaseInsensitive) == 0;
}

// No filter when the context is null or already gone, when it has no selection source, or when
// that source has no current filter. Callers can therefore pass a guarded pointer after a wait.
std::optional<miravolt_api::Filter> pageFilter(QObject *context)
{
    record::SelectionSource *selection = context ? meta::find<record::SelectionSource>(context) : nullptr;
    return selection ? selection->currentFilter() : std::nullopt;
}

miravolt_api::ObjectKey filterKey(std::int32_t id)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = id});
}

// After a deletion: the filter leaves the cached trees, its tabs close, its pin goes.
void tidyAfterDeletion(QObject *context, const std::optional<miravolt_api::Filter> &filter)
{
    const std::int32_t id = filter ? filter->filterid() : 0;
    const miravolt_api::ObjectKey key = filterKey(id);
    const query::ViewManagerDependencies &views = query::ViewManagerDependencies::current();
    views.removeDeletedFilter(id);
    const std::string keyText = meta::objectKeyString(key);
    // A tab may be labelled with the filter's key text or with its bare id. The key text is used
    // when an open tab bears it, else the id: for filter 12 without such a tab, the tabs labelled
    // "12" are closed.
    const std::vector<std::string> labels = CommandDependencies::current().openTabLabels(context);
    const bool tabByKey = std::find(labels.begin(), labels.end(), keyText) != labels.end();
    views.removeTabsByLabel(QString::fromStdString(tabByKey ? keyText : std::to_string(id)));
    views.forgetPinned(meta::RecordKey(meta::RecordType::Object, key));
}

// Asks first, then deletes on the server, and only after a success tidies the client. The filter
// is read after the answer, through the guarded pointer, so the deletion concerns the filter that
// is current at that moment.
QCoro::Task<void> prepareDelete(QObject *context, FormState form, SendFunction send)
{
    const QPointer<QObject> guarded = context;
    // The Yes button writes into this local by reference; it lives in the coroutine's frame while
    // the dialog is awaited. It starts as false, so No, or a dialog that ends without a button,
    // deletes nothing.
    bool confirmed = false;
    MessageDialogRequest question{"Are you sure you want to delete the view?",
                                  {{"Yes", [&confirmed] { confirmed = true; }}, {"No", [] {}}},
                                  true};
    QCoro::Task<void> asking = CommandDependencies::current().displayOptions(context, std::move(question));
    co_await std::move(asking);
    if (!confirmed)
        co_return;
    const std::optional<miravolt_api::Filter> filter = pageFilter(guarded.data());
    DeleteFilterCommand command;
    command.set_filterid(filter ? filter->filterid() : 0);
    QCoro::Task<SendResult> sending = send(form.update(std::make_shared<const DeleteFilterCommand>(command)));
    const SendResult result = co_await std::move(sending);
    if (result.isFailure()) {
        meta::UnknownErrorNotification notification = meta::UnknownErrorNotification::of(result.error());
        // Set for a failed deletion only; the errors of copy and move go through postUnknownError,
        // which leaves this flag as it was built.
        notification.alwaysShow = true;
        meta::sendNotification(notification);
        co_return;
    }
    // The server has already deleted the filter here. An exception while tidying is shown as a
    // notification instead of leaving the coroutine, and the deletion stands.
    try {
        tidyAfterDeletion(guarded.data(), filter);
    } catch (const std::exception &error) {
        api::sendInfoNotification({QString::fromUtf8(error.what()), true});
    }
}

// Only navigates: the form and the send function are unused. There is no wait in here, so the
// context needs no guard. A filter without a context is left alone, because the builder's route is
// made from it.
QCoro::Task<void> prepareEdit(QObject *context, FormState, SendFunction)
{
    const std::optional<miravolt_api::Filter> filter = pageFilter(context);
    if (!filter || filter->context().empty())
        co_return;
    query::ViewManagerDependencies::current().showFilterBuilderPage(query::FilterBuilderRoute{
        .context = filter->context(),
        .filterId = filter->filterid(),
        .objectKey = filterKey(filter->filterid()),
        // The tab names the view edited, not a new filter.
        .title = filter->filtername().empty() ? std::nullopt : std::optional<std::string>(filter->filtername()),
    });
}

// The saved filter that copy, move and create query act on.
bool savedFilterOfNoFinancialTool(const CallerParameters &caller, const char *version)
{
    // The filter's presence is tested first, which guards the dereferences that follow. Callers
    // rely on this too: after a true answer they use `*caller.filter` without testing it again. An
    // id of 0 or below does not count as saved.
    return caller.filter && api::equalOrNewerThanApiVersion(version) && caller.filter->filterid() > 0 &&
           !financialContext(*caller.filter);
}

void postUnknownError(const meta::FailurePtr &error)
{
    meta::sendNotification(meta::UnknownErrorNotification::of(error));
}

// The user or group an administrator picks in the user hierarchy; none without a choice.
QCoro::Task<std::optional<miravolt_api::ObjectKey>> pickUserOrGroup(QObject *context, std::string title)
{
    // The browser starts at the user root, the key of type User with id 0. The selection carries
    // the type alone, with no id set.
    HierarchyBrowserRequest request;
    request.root = meta::objectKeyFor(miravolt_api::ObjectType_User, {.id = 0});
    request.selected.set_objecttype(miravolt_api::ObjectType_User);
    request.title = std::move(title);
    QCoro::Task<std::optional<miravolt_api::ObjectHeader>> browsing =
        CommandDependencies::current().showHierarchyBrowser(context, std::move(request));
    const std::optional<miravolt_api::ObjectHeader> picked = co_await std::move(browsing);
    if (!picked)
        co_return std::nullopt;
    // The whole key is passed on, not just its id, because setDestination also needs the key's
    // string value to tell a user from a group.
    co_return picked->objectkey();
}

// Sets the picked node as the destination: a user below "users", a group below "groups",
// neither otherwise. False when the node has no id.
bool setDestination(CopyMoveFilterCommand &command, const miravolt_api::ObjectKey &node)
{
    // An id of 0 means that the node cannot be a destination. It is refused before the command is
    // touched, and copy and move then end without sending.
    const std::int32_t id = std::int32_t(meta::getValidFilterId(node));
    if (id == 0)
        return false;
    // Lower case makes the test ignore letter case. "users" is looked for first, so a path holding
    // both words counts as a user: id 7 below "Users" sets the user id to 7, id 7 below "Groups"
    // the group id.
    const QString path = QString::fromStdString(node.stringvalue()).toLower();
    if (path.contains(QStringLiteral("users")))
        command.set_userid(id);
    else if (path.contains(QStringLiteral("groups")))
        command.set_groupid(id);
    return true;
}

// After a copy, a move or a new query: the trees of `treeType` reload, the drawer refreshes,
// and the builder opens on `filterId`.
void reopenBuilder(QObject *context, miravolt_api::FilterType treeType, std::int32_t filterId,
                   const std::string &viewContext, miravolt_api::FilterType filterType)
{
    // Reopening comes last because it closes the current page. `treeType` chooses the trees to
    // reload and `filterType` the type the builder opens with; the context may be null by now if
    // the page went during a wait.
    const query::ViewManagerDependencies &views = query::ViewManagerDependencies::current();
    views.reloadViewManagerHierarchy(treeType);
    views.toggleRefresh();
    resetFilterAndReopen(context, filterId, viewContext, filterType);
}

// The id the builder opens after a copy or a new query. It is 0 when the result has no value,
// holds another message type or carries no object key.
std::int32_t resultId(const SendResult &result)
{
    const auto *changed = dynamic_cast<const ChangeSetResult *>(result.value() ? result.value()->get() : nullptr);
    return changed && changed->has_objectkey() ? changed->objectkey().int32value() : 0;
}

// An administrator picks the user or group that gets the copy; everyone else copies to their own
// user name. The filter is taken before the first wait and kept as a local value, so the later
// steps do not depend on the page still being there.
QCoro::Task<void> prepareCopy(QObject *context, FormState form, SendFunction send)
{
    const QPointer<QObject> guarded = context;
    const std::optional<miravolt_api::Filter> filter = pageFilter(context);
    if (!filter)
        co_return;
    CopyMoveFilterCommand command = commandOf<CopyMoveFilterCommand>(form);
    if (api::isApplicationAdmin()) {
        QCoro::Task<std::optional<miravolt_api::ObjectKey>> picking = pickUserOrGroup(context, "Copy To");
        // Closing the browser without a choice ends the copy before anything is sent.
        const std::optional<miravolt_api::ObjectKey> node = co_await std::move(picking);
        if (!node)
            co_return;
        *command.mutable_objectkey() = filterKey(filter->filterid());
        if (!setDestination(command, *node))
            co_return;
    } else {
        meta::consolePrint("User ID : " + signedInUser());
        // Without the administrator role there is no picker, so the destination goes by user name
        // and the user and group ids are not set here.
        command.set_username(signedInUser());
        *command.mutable_objectkey() = filterKey(filter->filterid());
    }
    QCoro::Task<SendResult> sending = send(form.update(std::make_shared<const CopyMoveFilterCommand>(command)));
    const SendResult result = co_await std::move(sending);
    if (result.isFailure()) {
        postUnknownError(result.error());
        co_return;
    }
    // Opens the copy by the id in the result, not the source filter; the view context and the type
    // are taken over from the source.
    reopenBuilder(guarded.data(), filter->filtertype(), resultId(result), filter->context(), filter->filtertype());
}

// Calls the API directly, because the command's spec has an Empty command and no send step;
// failures are therefore reported here. The role is not tested again, as the availability test
// offers the move to administrators only.
QCoro::Task<void> prepareMove(QObject *context, FormState, SendFunction)
{
    const QPointer<QObject> guarded = context;
    const std::optional<miravolt_api::Filter> filter = pageFilter(context);
    if (!filter)
        co_return;
    // Changes the browser's title alone: "Assign to" for a query builder filter, "Move To" for the
    // others. The command sent is built the same way for both.
    const bool query = filter->filtertype() == miravolt_api::QueryBuilderFilter;
    QCoro::Task<std::optional<miravolt_api::ObjectKey>> picking = pickUserOrGroup(context, query ? "Assign to" : "Move To");
    const std::optional<miravolt_api::ObjectKey> node = co_await std::move(picking);
    if (!node)
        co_return;
    CopyMoveFilterCommand command;
    *command.mutable_objectkey() = filterKey(filter->filterid());
    if (!setDestination(command, *node))
        co_return;
    QCoro::Task<meta::Result<ChangeSetResult>> moving =
        api::currentApiClient().call([command](const api::Api &api) { return api.view().moveFilterCommand(command); });
    const meta::Result<ChangeSetResult> moved = co_await std::move(moving);
    if (moved.isFailure()) {
        postUnknownError(moved.error());
        co_return;
    }
    // The moved filter is reopened under the id it already had, so the result's key is not read,
    // unlike after a copy.
    reopenBuilder(guarded.data(), filter->filtertype(), filter->filterid(), filter->context(), filter->filtertype());
}

QCoro::Task<void> prepareCreateQuery(QObject *context, FormState form, SendFunction send)
{
    const QPointer<QObject> guarded = context;
    const std::optional<miravolt_api::Filter> filter = pageFilter(context);
    if (!filter)
        co_return;
    // The form's command is taken rather than a new one, because the user name and the filter type
    // are filled in by createAtOnce. This step adds the flag and the key of the source view.
    CopyMoveFilterCommand command = commandOf<CopyMoveFilterCommand>(form);
    command.set_createqueryfromview(true);
    *command.mutable_objectkey() = filterKey(filter->filterid());
    QCoro::Task<SendResult> sending = send(form.update(std::make_shared<const CopyMoveFilterCommand>(command)));
    const SendResult result = co_await std::move(sending);
    if (result.isFailure())
        co_return;
    // The source is a user view but the outcome is a query, so the query trees are reloaded and
    // the builder opens with the query type instead of the source's own type.
    reopenBuilder(guarded.data(), miravolt_api::QueryBuilderFilter, resultId(result), filter->context(),
                  miravolt_api::QueryBuilderFilter);
}

// Serves both copy and create query; the createqueryfromview flag, set only by the latter, tells
// the two apart. The form is not needed, since the command carries everything.
QCoro::Task<meta::Result<ChangeSetResult>> sendCopy(FormState, CopyMoveFilterCommand command)
{
    // This is no coroutine: its parameters are gone once the task is returned. Capturing the
    // command by value gives the call a copy of its own for as long as it runs.
    return api::currentApiClient().call([command](const api::Api &api) { return api.view().copyFilterCommand(command); });
}

} // namespace filter_view_detail

// The command starts out empty, and prepareDelete fills in the id after the user has confirmed.
RecordCommandPtr deleteFilterViewCommand()
{
    using namespace filter_view_detail;
    return makeRecordCommand(RecordCommandSpec<DeleteFilterCommand, Empty>{
        .caption = "Delete",
        .objectTypes = {miravolt_api::ObjectType_Filter},
        .id = "delete_view",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> DeleteFilterCommand { return {}; },
        .prepareCommand = prepareDelete,
        .sendCommand = [](FormState, DeleteFilterCommand command) {
            // The command is captured by value, because this lambda has returned its task before
            // the call need be finished.
            return api::currentApiClient().call([command](const api::Api &api) { return api.view().deleteFilter(command); });
        },
        .icon = {.materialName = "delete_forever"},
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandAvailable = [](const CallerParameters &caller) {
            const std::optional<miravolt_api::Filter> &filter = caller.filter;
            // Offered from API 4.3.4 for a saved filter outside the financial tools, to its owner
            // or an administrator. Letter case does not matter for the owner: "PLANNER" may delete
            // a filter owned by "planner".
            return filter && api::equalOrNewerThanApiVersion("4.3.4") && filter->filterid() > 0 &&
                   !financialContext(*filter) && (ownsIgnoringCase(*filter) || api::isApplicationAdmin());
        },
    });
}

// Offered on the record types whose lists a view filters, not on the filter object itself. Command
// and result are Empty and there is no send step, as prepareEdit only opens a page.
RecordCommandPtr editFilterViewCommand()
{
    using namespace filter_view_detail;
    using namespace miravolt_api;
    return makeRecordCommand(RecordCommandSpec<Empty, Empty>{
        .caption = "Edit View",
        .objectTypes = {ObjectType_Asset, ObjectType_Action, ObjectType_Request, ObjectType_Defect,
                        ObjectType_AssetInspection, ObjectType_LogBook, ObjectType_AssetType, ObjectType_CyclicAction},
        .id = "edit_view",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> Empty { return {}; },
        .prepareCommand = prepareEdit,
        .icon = {.materialName = "edit"},
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandAvailable = [](const CallerParameters &caller) {
            const std::optional<miravolt_api::Filter> &filter = caller.filter;
            // The owner is compared exactly here, unlike in the other commands: "PLANNER" does not
            // match "planner". Neither the filter's id nor a financial context is tested.
            return filter && api::equalOrNewerThanApiVersion("4.3.4") &&
                   (filter->owner() == signedInUser() || api::isApplicationAdmin());
        },
    });
}

RecordCommandPtr copyFilterViewCommand()
{
    using namespace filter_view_detail;
    return makeRecordCommand(RecordCommandSpec<CopyMoveFilterCommand, ChangeSetResult>{
        .caption = "Copy",
        .objectTypes = {miravolt_api::ObjectType_Filter},
        .id = "copy_view",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> CopyMoveFilterCommand {
            // The cached user hierarchy is cleared as the command is created, before prepareCopy
            // can open the browser on it.
            query::ViewManagerDependencies::current().clearUserHierarchy();
            return {};
        },
        .prepareCommand = prepareCopy,
        .sendCommand = sendCopy,
        .icon = {.materialName = "content_copy"},
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandAvailable = [](const CallerParameters &caller) {
            // An owner may copy their own filter, an administrator also those of others.
            // prepareCopy asks for the same role again to choose between the browser and the
            // user's own name.
            return savedFilterOfNoFinancialTool(caller, "4.3.7") && (ownsIgnoringCase(*caller.filter) || api::isApplicationAdmin());
        },
    });
}

RecordCommandPtr moveFilterViewCommand()
{
    using namespace filter_view_detail;
    return makeRecordCommand(RecordCommandSpec<Empty, Empty>{
        .caption = "Move",
        .objectTypes = {miravolt_api::ObjectType_Filter},
        .id = "move_view",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> Empty {
            query::ViewManagerDependencies::current().clearUserHierarchy();
            return {};
        },
        .prepareCommand = prepareMove,
        .icon = copy_move::moveIcon(14),
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandAvailable = [](const CallerParameters &caller) {
            // Owning the filter is not enough for a move, unlike for a copy: only an administrator
            // may give it to another user or group.
            return savedFilterOfNoFinancialTool(caller, "4.3.7") && api::isApplicationAdmin();
        },
        .dynamicCaption = [](const CallerParameters &caller) -> std::optional<std::string> {
            // "Move" for a user view and also when there is no filter; a filter of another type
            // gets "Assign".
            return std::string(caller.filter && caller.filter->filtertype() != miravolt_api::FilterType_UserView ? "Assign" : "Move");
        },
    });
}

RecordCommandPtr createQueryFilterCommand()
{
    using namespace filter_view_detail;
    return makeRecordCommand(RecordCommandSpec<CopyMoveFilterCommand, ChangeSetResult>{
        .caption = "Create Query",
        .objectTypes = {miravolt_api::ObjectType_Filter},
        .id = "create_query",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &) -> CopyMoveFilterCommand {
            // Filled in ahead, because prepareCreateQuery sets neither of the two. The type is
            // that of the query to be made, not that of the view it comes from.
            CopyMoveFilterCommand command;
            command.set_username(signedInUser());
            command.set_filtertype(miravolt_api::QueryBuilderFilter);
            return command;
        },
        .prepareCommand = prepareCreateQuery,
        .sendCommand = sendCopy,
        .icon = {.materialName = "add_circle_outline"},
        .commandSupportsMultipleSelection = commandAlwaysMatches,
        .commandAvailable = [](const CallerParameters &caller) {
            // Only a user view can become a query, so a filter that already is one is not offered
            // this. The API must be 4.4.2 or newer, later than the 4.3.7 that copy and move ask
            // for.
            return savedFilterOfNoFinancialTool(caller, "4.4.2") &&
                   caller.filter->filtertype() == miravolt_api::FilterType_UserView &&
                   (ownsIgnoringCase(*caller.filter) || api::isApplicationAdmin());
        },
    });
}

} // namespace commands
