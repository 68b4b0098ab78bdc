/*
 * Builds four commands that work on filters from a financial tool. Each is a spec whose
 * createAtOnce makes an ObjectKey and whose prepare step does the whole job: the prepare functions
 * leave their SendFunction unused, so nothing goes through the form's send. New and edit open the
 * filter builder page, while copy and delete call the view service and await its answer. Copy,
 * edit and delete take their key from the caller record's FilterObjectKey, while new takes the
 * caller's own record key.
 */
#include "commands/financial_filter_commands.h"

#include "commands/command_store.h"
#include "commands/financial_tool_fields.h"
#include "commands/record_command_spec.h"

#include "api/helpers/info_notification.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "api/signin/session_store.h"
#include "api/view_service_client.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "meta/settings/unknown_error_notification.h"
#include "query/context_query.h"
#include "query/view_editor_controller.h"
#include "query/view_manager_dependencies.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QString>

namespace commands {

namespace financial_filter_detail {

using google::protobuf::Empty;
using miravolt_api::ObjectKey;
using miravolt_api::ObjectType;

// The types that copy, edit and delete attach to. newFilterForFinancialTools extends its own copy
// with ObjectType_Filter, so the shared static list stays as it is.
const std::vector<ObjectType> &filterTypes()
{
    static const std::vector<ObjectType> types = {
        miravolt_api::ObjectType_ExpiryDateCalculator, miravolt_api::ObjectType_ReplacementCostModification,
        miravolt_api::ObjectType_BatchValuation,       miravolt_api::ObjectType_BatchIndexation,
        miravolt_api::ObjectType_BatchDepreciation,    miravolt_api::ObjectType_PostTransactions};
    return types;
}

// None without a session and also for a session that holds no summary. prepareNew then passes an
// empty owner, and prepareCopy leaves the user name unset.
std::optional<std::string> signedInUser()
{
    const std::optional<api::MiravoltApiSession> &session = api::sessionStore().model().apiSession();
    if (!session || !session->summary())
        return std::nullopt;
    return session->summary()->applicationusername();
}

// False when the caller carries no filter. The new-filter command uses this both for its caption
// and as its test for multiple selection.
bool isQueryFilter(const CallerParameters &caller)
{
    return caller.filter && caller.filter->filtertype() == miravolt_api::QueryBuilderFilter;
}

// Tests the kind of the value and not its id: a key with id 0 still enables the command, and
// prepareCopy and prepareEdit then return without doing anything.
bool holdsFilterKey(const CallerParameters &caller)
{
    return financial_fields::objectKeyOf(caller.record["FilterObjectKey"]).has_value();
}

// An empty string means that the type has no list context. prepareNew tests for that and looks for
// another one.
std::string listContext(ObjectType type)
{
    return query::ContextQuery::selectContextForObjectType(type).value_or(std::string());
}

// The default key has id 0, so a missing filter reaches the prepare steps as an id that copy and
// edit turn away.
ObjectKey chosenFilter(const meta::RecordKey &, const CallerParameters &caller)
{
    return financial_fields::objectKeyOf(caller.record["FilterObjectKey"]).value_or(ObjectKey());
}

void postUnknownError(const meta::FailurePtr &error)
{
    meta::sendNotification(meta::UnknownErrorNotification::of(error));
}

// The context comes from the tool's type first and from the filter in the surrounding builder
// second. For a type without a list context and a builder filter whose context is "X", the page
// opens on "X". A query filter skips this fallback and may open with an empty context.
QCoro::Task<void> prepareNew(QObject *context, FormState form, SendFunction)
{
    std::string viewContext = listContext(commandOf<ObjectKey>(form).objecttype());
    query::ViewEditorController *builder = context ? meta::find<query::ViewEditorController>(context) : nullptr;
    const std::optional<miravolt_api::Filter> filter = builder ? std::optional(builder->filter) : std::nullopt;
    const bool queryFilter = filter && filter->filtertype() == miravolt_api::QueryBuilderFilter;
    // Only a filter that is no query needs a context here. When neither the type nor the builder's
    // filter gives one, the user is told and no page opens.
    if (!queryFilter && viewContext.empty()) {
        if (!filter || filter->context().empty()) {
            api::sendInfoNotification({QStringLiteral("Invalid context"), true});
            co_return;
        }
        viewContext = filter->context();
    }
    // The new filter takes over the type of the filter in the builder, so a query leads to a new
    // query. Without one it becomes a user view.
    const miravolt_api::FilterType type = filter ? filter->filtertype() : miravolt_api::FilterType_UserView;
    query::ViewManagerDependencies::current().showFilterBuilderPage(query::FilterBuilderRoute{
        .context = viewContext,
        .owner = signedInUser().value_or(std::string()),
        .filterId = 0,
        .filterType = type,
        .title = type == miravolt_api::QueryBuilderFilter ? "New Query" : "New Filter",
    });
}

QCoro::Task<void> prepareCopy(QObject *, FormState form, SendFunction)
{
    const ObjectKey key = commandOf<ObjectKey>(form);
    // Protobuf reads an unset id as 0, so this also ends the run for a key without an integer id.
    if (key.int32value() <= 0)
        co_return;
    miravolt_api::CopyMoveFilterCommand command;
    *command.mutable_objectkey() = key;
    if (const std::optional<std::string> user = signedInUser())
        command.set_username(*user);
    // The lambda captures the command by value, so the call has its own copy while this coroutine
    // is suspended.
    QCoro::Task<meta::Result<miravolt_api::ChangeSetResult>> copying =
        api::currentApiClient().call([command](const api::Api &api) { return api.view().copyFilterCommand(command); });
    const meta::Result<miravolt_api::ChangeSetResult> copied = co_await std::move(copying);
    if (copied.isFailure()) {
        postUnknownError(copied.error());
        co_return;
    }
    // Success is announced only when the answer names a record with a positive id. An answer
    // without one ends silently.
    if (copied.value() && copied.value()->has_objectkey() && copied.value()->objectkey().int32value() > 0)
        api::sendInfoNotification({QStringLiteral("Copy created successfully")});
}

// The chosen key carries two facts: its object type selects the list context, and its id names the
// filter. The route's key is rebuilt as a filter key, so id 42 gives filterId 42 and
// {ObjectType_Filter, 42}.
QCoro::Task<void> prepareEdit(QObject *, FormState form, SendFunction)
{
    const ObjectKey key = commandOf<ObjectKey>(form);
    if (key.int32value() <= 0)
        co_return;
    query::ViewManagerDependencies::current().showFilterBuilderPage(query::FilterBuilderRoute{
        .context = listContext(key.objecttype()),
        .filterId = key.int32value(),
        .objectKey = meta::objectKeyFor(miravolt_api::ObjectType_Filter, {.id = key.int32value()}),
    });
}

// Sent without a question, as the tools' forms have always done.
QCoro::Task<void> prepareDelete(QObject *, FormState form, SendFunction)
{
    miravolt_api::DeleteFilterCommand command;
    command.set_filterid(commandOf<ObjectKey>(form).int32value());
    QCoro::Task<meta::Result<Empty>> deleting =
        api::currentApiClient().call([command](const api::Api &api) { return api.view().deleteFilter(command); });
    const meta::Result<Empty> deleted = co_await std::move(deleting);
    if (deleted.isFailure()) {
        postUnknownError(deleted.error());
        co_return;
    }
    // Reached only after the server has deleted the filter; a failure returns above and leaves
    // state and pin alone. Both steps use the form's record key, not the id of the deleted filter.
    QCoro::Task<void> clearing = commandStore().clearRecordState(form.recordKey());
    co_await std::move(clearing);
    commandStore().forgetPinned(form.recordKey());
}

// The version gate of new, copy and edit. Delete has its own, with a lower minimum.
bool supportsFilters(const CallerParameters &)
{
    return api::equalOrNewerThanApiVersion("4.4.2");
}

} // namespace financial_filter_detail

RecordCommandPtr newFilterForFinancialTools()
{
    using namespace financial_filter_detail;
    // A copy, because the list is shared by the other commands.
    std::vector<ObjectType> types = filterTypes();
    types.push_back(miravolt_api::ObjectType_Filter);
    return makeRecordCommand(RecordCommandSpec<ObjectKey, Empty>{
        .caption = "New Filter",
        .objectTypes = types,
        .id = "new_filter",
        .createAtOnce = [](const meta::RecordKey &, const CallerParameters &caller) -> ObjectKey {
            // The object type of this key is what prepareNew looks up the list context with.
            return caller.recordKey.objectKey();
        },
        .prepareCommand = prepareNew,
        .icon = {.materialName = "add_box"},
        .commandSupportsMultipleSelection = isQueryFilter,
        .commandAvailable = supportsFilters,
        .dynamicCaption = [](const CallerParameters &caller) -> std::optional<std::string> {
            // Follows the filter the caller carries, whereas the page title set in prepareNew
            // follows the filter of the builder found above the context.
            return std::string(isQueryFilter(caller) ? "New Query" : "New Filter");
        },
    });
}

RecordCommandPtr copyFilterForFinancialUtilitiesCommand()
{
    using namespace financial_filter_detail;
    return makeRecordCommand(RecordCommandSpec<ObjectKey, Empty>{
        .caption = "Copy Filter",
        .objectTypes = filterTypes(),
        .id = "copy_filter",
        .createAtOnce = chosenFilter,
        .prepareCommand = prepareCopy,
        .icon = {.materialName = "filter"},
        .commandAvailable = supportsFilters,
        .commandEnabled = holdsFilterKey,
    });
}

RecordCommandPtr editFilterForFinancialUtilitiesCommand()
{
    using namespace financial_filter_detail;
    return makeRecordCommand(RecordCommandSpec<ObjectKey, Empty>{
        .caption = "Edit Filter",
        .objectTypes = filterTypes(),
        .id = "edit_filter",
        .createAtOnce = chosenFilter,
        .prepareCommand = prepareEdit,
        .icon = {.materialName = "edit"},
        .commandAvailable = supportsFilters,
        .commandEnabled = holdsFilterKey,
    });
}

RecordCommandPtr deleteFilterForFinancialUtilitiesCommand()
{
    using namespace financial_filter_detail;
    return makeRecordCommand(RecordCommandSpec<ObjectKey, Empty>{
        .caption = "Delete Filter",
        .objectTypes = filterTypes(),
        .id = "delete_filter",
        .createAtOnce = chosenFilter,
        .prepareCommand = prepareDelete,
        .icon = {.materialName = "delete_forever"},
        .commandAvailable = [](const CallerParameters &) {
            // Both conditions must hold: an API version of 4.3.10 or newer, and features in
            // development switched off.
            return api::equalOrNewerThanApiVersion("4.3.10") && !api::sessionStore().model().enableFeaturesInDevelopment();
        },
        .commandEnabled = holdsFilterKey,
    });
}

} // namespace commands
