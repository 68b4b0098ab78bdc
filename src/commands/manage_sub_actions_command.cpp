// Manage Sub Actions: a dialog over a master action that attaches other actions to it and
// detaches its sub-actions, and the widget-free state of that dialog.
#include "commands/command_dependencies.h"
#include "commands/record_command_spec.h"
#include "commands/sub_action_commands.h"

#include "api/action_service_client.h"
#include "api/helpers/info_notification.h"
#include "api/signin/current_api_client.h"
#include "api/view_service_client.h"
#include "query/context_query.h"
#include "record/lock_helper.h"
#include "record/object_state.h"
#include "record/record_store_access.h"
#include "record/record_value_reading.h"

#include "meta/future/future_value.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/loose_value.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <google/protobuf/empty.pb.h>

#include <QPointer>

#include <algorithm>
#include <exception>

namespace commands {

namespace manage_sub_actions_detail {

using miravolt_api::ObjectKey;

constexpr std::int64_t actionTypeMaster = 11;

// Accepts a plain integer or an enum value from the wire, because the same field may arrive in
// either form. Other types, and a missing value, give an empty optional.
std::optional<std::int64_t> integerOf(const meta::LooseValue &value)
{
    if (const auto *number = std::get_if<std::int64_t>(&value))
        return *number;
    if (const auto *member = std::get_if<meta::WireEnumValue>(&value))
        return member->number();
    return std::nullopt;
}

// An action without a readable "ActionType" is not a master, since an empty optional never equals
// a number.
bool isMasterAction(const CallerParameters &caller)
{
    return integerOf(caller.record["ActionType"]) == actionTypeMaster;
}

bool unlocked(const CallerParameters &caller)
{
    const std::shared_ptr<const record::ObjectRecordState> state = caller.getState();
    return !record::LockHelper(state ? state->lock() : nullptr).locked();
}

// The "AssetID" of the stored record of the master action; empty without one.
ObjectKey storedAssetKey(const ObjectKey &master)
{
    const meta::RecordKey key(meta::RecordType::Object, master, std::nullopt, std::nullopt, "");
    const auto state = record::ObjectRecordState::cast(record::recordStoreAccess().get(key));
    if (!state)
        return {};
    // The value may be a whole object key or a bare id. The key is tried first; an id such as 42
    // becomes an asset key with id 42, and anything else ends in the empty key.
    const meta::LooseValue value = state->record()["AssetID"];
    if (std::optional<ObjectKey> key = record::looseObjectKey(value))
        return *key;
    if (const std::optional<std::int32_t> id = record::looseObjectId(value))
        return meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = *id});
    return {};
}

// Ignores the send function, because the changes are sent one by one through
// `ManageSubActionModel::change` and not as a single command. The asset key is looked up before
// the dialog is requested, so it reflects the stored record at that moment.
QCoro::Task<void> prepare(QObject *context, FormState form, SendFunction)
{
    const ObjectKey master = form.recordKey().objectKey();
    const CommandDependencies &dependencies = CommandDependencies::current();
    ManageSubActionDialogRequest request{.masterActionId = master.int32value(),
                                         .assetKey = storedAssetKey(master),
                                         .asDialog = dependencies.isDesktop()};
    QCoro::Task<void> shown = dependencies.manageSubActionDialog(context, std::move(request));
    co_await std::move(shown);
}

// Leaves the value unset, which suits `NotSet`; callers using `EqualTo` have to add one.
miravolt_api::FieldCriterion criterion(std::string field, miravolt_api::CompareOperator op)
{
    miravolt_api::FieldCriterion out;
    out.set_fieldname(std::move(field));
    out.set_compareoperator(op);
    return out;
}

// "v_Actions.ParentID" not set and, with Not, "v_Actions.ActionType" equal to "Master".
std::vector<miravolt_api::FieldCriterion> neitherMasterNorSub()
{
    miravolt_api::FieldCriterion type = criterion("v_Actions.ActionType", miravolt_api::CompareOperator_EqualTo);
    type.mutable_value()->set_stringvalue("Master");
    // Turns the comparison round, so masters are left out rather than selected.
    type.set_not_(true);
    return {criterion("v_Actions.ParentID", miravolt_api::CompareOperator_NotSet), type};
}

// Adds a third criterion to the shared two, so completed actions are left out as well.
std::vector<miravolt_api::FieldCriterion> openNeitherMasterNorSub()
{
    std::vector<miravolt_api::FieldCriterion> out = neitherMasterNorSub();
    miravolt_api::FieldCriterion completed = criterion("v_Actions.Completed", miravolt_api::CompareOperator_EqualTo);
    completed.mutable_value()->set_booleanvalue(false);
    out.push_back(completed);
    return out;
}

// The context picks the actions for `parameter`, and the criteria are then added with "and", so
// they can only narrow that selection.
query::ContextQuery selectionQuery(std::string context, ObjectKey parameter)
{
    query::ContextQuery out = query::ContextQuery::forContext(std::move(context), {.parameterObjectKey = parameter});
    out.andAllFields(openNeitherMasterNorSub());
    return out;
}

// Sends the change of the master's sub-actions; answers its failure, null on success.
template <typename Command, typename Call>
QCoro::Task<meta::FailurePtr> sendChange(ObjectKey master, std::vector<ObjectKey> actions, Call call)
{
    // `Command` can be any message with `actionobjectkey` and a repeated `subactionobjectkeys`,
    // which lets adding and removing share this code.
    Command command;
    *command.mutable_actionobjectkey() = master;
    for (const ObjectKey &key : actions)
        *command.add_subactionobjectkeys() = key;
    // The lambda holds copies of the command and of `call`, so it does not depend on the locals of
    // this coroutine.
    QCoro::Task<meta::Result<google::protobuf::Empty>> calling =
        api::currentApiClient().call([command, call](const api::Api &api) { return call(api, command); });
    const meta::Result<google::protobuf::Empty> result = co_await std::move(calling);
    co_return result.isFailure() ? result.error() : nullptr;
}

} // namespace manage_sub_actions_detail


RecordCommandPtr manageSubActionsForMasterAction()
{
    return makeRecordCommand<miravolt_api::ObjectKey, google::protobuf::Empty>({
        .caption = "Manage Sub Actions",
        .objectTypes = {miravolt_api::ObjectType_Action},
        .id = "manage_sub_actions_for_master_action",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> miravolt_api::ObjectKey {
            return key.objectKey();
        },
        .prepareCommand = manage_sub_actions_detail::prepare,
        .icon = {.imageAsset = "images/icons/action.png"},
        .commandAvailable =
            [](const CallerParameters &caller) {
                // Checks the key's object type before the record's values, then the lock, then the
                // platform: the dialog is offered on the desktop only.
                return caller.recordKey.objectKey().objecttype() == miravolt_api::ObjectType_Action &&
                       manage_sub_actions_detail::isMasterAction(caller) && manage_sub_actions_detail::unlocked(caller) && CommandDependencies::current().isDesktop();
            },
    });
}

namespace sub_actions {

// Keeps room for the lower pane and the divider. If the minimum were 100 and the divider 10, 500
// available would leave 390: a request of 450 gives 390 and one of 50 gives 100. With 150
// available only 40 would remain, so the minimum is returned. That early return also matters
// because `std::clamp` is undefined when its lower bound exceeds the upper one.
double upperPaneHeight(double requested, double available)
{
    const double upper = available - minimumPaneHeight - dividerHeight;
    if (upper < minimumPaneHeight)
        return minimumPaneHeight;
    return std::clamp(requested, minimumPaneHeight, upper);
}

// The list is built once and shared, so the returned reference stays valid for the life of the
// program.
const std::vector<SelectionTab> &selectionTabs()
{
    static const std::vector<SelectionTab> tabs{
        {"action_tab", "Actions related to this Asset"},
        {"action_Selection_tab", "Actions related to this Asset and any of its children"},
        {"filter_tab", "Filter"},
    };
    return tabs;
}

query::ContextQuery currentActionsQuery(std::int32_t masterActionId)
{
    return query::ContextQuery::forContext(
        "SubActions", {.parameterObjectKey = meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = masterActionId}),
                       .withoutDefaultCriteria = true});
}

query::ContextQuery actionsRelatedToAssetQuery(const miravolt_api::ObjectKey &assetKey)
{
    return manage_sub_actions_detail::selectionQuery("ActionsRelatedToAsset", assetKey);
}

query::ContextQuery actionsRelatedToAssetAndChildrenQuery(const miravolt_api::ObjectKey &assetKey)
{
    // Builds a fresh asset key from the integer id alone, whereas the query above passes the key
    // on as it came.
    return manage_sub_actions_detail::selectionQuery("ActionsRelatedToAssetAndItsChildren",
                          meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = assetKey.int32value()}));
}

query::ContextQuery filterActionsQuery(const miravolt_api::Filter &filter)
{
    query::ContextQuery out(query::ContextQuery::Parts{.filterID = filter.filterid()});
    // Uses the shorter criteria without the test for completion, so a saved filter may list
    // completed actions that the two asset queries leave out.
    out.andAllFields(manage_sub_actions_detail::neitherMasterNorSub());
    return out;
}

std::string filterActionsTitle(const miravolt_api::Filter &filter)
{
    return "Filtered Actions - " + filter.filtername();
}

} // namespace sub_actions

// `requestedUpper` is the height asked for by dragging, not the one shown. `filters` is empty
// until `loadFilters` has finished, which differs from a loaded list with no entries.
struct ManageSubActionModel::Private {
    ManageSubActionDialogRequest request;
    int refreshCounter = 0;
    double requestedUpper = sub_actions::defaultUpperPaneHeight;
    std::optional<std::vector<miravolt_api::Filter>> filters;
    std::optional<miravolt_api::Filter> chosen;
};

ManageSubActionModel::ManageSubActionModel(ManageSubActionDialogRequest request, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->request = std::move(request);
}

ManageSubActionModel::~ManageSubActionModel() = default;

const ManageSubActionDialogRequest &ManageSubActionModel::request() const
{
    return d->request;
}

// Rises by one after each successful change, so a view can tell that its lists are out of date.
int ManageSubActionModel::refreshCounter() const
{
    return d->refreshCounter;
}

double ManageSubActionModel::requestedUpperHeight() const
{
    return d->requestedUpper;
}

// Adds up the movement without limits; `upperPaneHeight` applies them when the height is read.
// After dragging 50 past the limit, the first 50 back do not move the pane.
void ManageSubActionModel::dragDivider(double dy)
{
    d->requestedUpper += dy;
    Q_EMIT requestedUpperHeightChanged();
}

double ManageSubActionModel::upperPaneHeight(double available) const
{
    return sub_actions::upperPaneHeight(d->requestedUpper, available);
}

// Fetches the saved filters of the "Actions" context through a `FutureValue` under a fixed key,
// then stores the result and tells the listeners.
QCoro::Task<void> ManageSubActionModel::loadFilters()
{
    using Filters = std::vector<miravolt_api::Filter>;
    const meta::FutureValue<Filters> value(sub_actions::savedFiltersKey, [](std::optional<Filters>) -> QCoro::Task<meta::Result<Filters>> {
        miravolt_api::ListFiltersQuery query;
        query.set_context("Actions");
        QCoro::Task<meta::Result<miravolt_api::ListFiltersResult>> calling =
            api::currentApiClient().call([query](const api::Api &api) { return api.view().listFilters(query); });
        const meta::Result<miravolt_api::ListFiltersResult> result = co_await std::move(calling);
        // A failed call is passed on as an error and does not turn into an empty list.
        if (result.isFailure())
            co_return result.error();
        Filters filters;
        // A successful answer without a message gives an empty list.
        if (result.value())
            filters.assign(result.value()->filters().begin(), result.value()->filters().end());
        co_return meta::Result<Filters>::success(std::move(filters));
    });
    // The model may be destroyed while the request runs. The guard is taken before the wait and
    // tested after it, before any member is touched.
    QPointer<ManageSubActionModel> self(this);
    const meta::FutureValueStatePtr<Filters> state = co_await value.stateWithValue();
    if (!self)
        co_return;
    d->filters = state->value();
    Q_EMIT filtersChanged();
}

const std::optional<std::vector<miravolt_api::Filter>> &ManageSubActionModel::filters() const
{
    return d->filters;
}

// Shows the same text while the filters are not loaded and when there are none.
std::string ManageSubActionModel::filterChooserText() const
{
    return !d->filters || d->filters->empty() ? sub_actions::noFiltersText : "";
}

const std::optional<miravolt_api::Filter> &ManageSubActionModel::chosenFilter() const
{
    return d->chosen;
}

// An empty optional clears the choice; listeners are told even if the same filter is chosen again.
void ManageSubActionModel::chooseFilter(std::optional<miravolt_api::Filter> filter)
{
    d->chosen = std::move(filter);
    Q_EMIT chosenFilterChanged();
}

QCoro::Task<bool> ManageSubActionModel::addSubActions(std::vector<miravolt_api::ObjectKey> selected)
{
    return change(true, std::move(selected));
}

QCoro::Task<bool> ManageSubActionModel::removeSubActions(std::vector<miravolt_api::ObjectKey> selected)
{
    return change(false, std::move(selected));
}

// Common path of adding and removing. It keeps the actions among the selected keys, sends them in
// one command and reports the outcome as a notification. The answer is true only after the server
// call succeeded.
QCoro::Task<bool> ManageSubActionModel::change(bool add, std::vector<miravolt_api::ObjectKey> selected)
{
    std::vector<miravolt_api::ObjectKey> actions;
    // Keys of other object types are dropped silently: two actions and one asset selected send two
    // keys.
    for (const miravolt_api::ObjectKey &key : selected)
        if (key.objecttype() == miravolt_api::ObjectType_Action)
            actions.push_back(key);
    // With nothing left to send, the user is informed and the server is not called.
    if (actions.empty()) {
        api::sendInfoNotification({QString::fromUtf8(add ? nothingToAddText : nothingToRemoveText)});
        co_return false;
    }
    // Read before the wait, so the request held by the model is not needed afterwards.
    const miravolt_api::ObjectKey master = meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = d->request.masterActionId});
    QPointer<ManageSubActionModel> self(this);
    meta::FailurePtr failure;
    // Covers both starting the call and waiting for it. An exception becomes a failure like one
    // returned by the server, so both end in the same notification.
    try {
        QCoro::Task<meta::FailurePtr> sending =
            add ? manage_sub_actions_detail::sendChange<miravolt_api::AddSubActionCommand>(
                      master, actions,
                      [](const api::Api &api, const miravolt_api::AddSubActionCommand &command) {
                          return api.action().addSubAction(command);
                      })
                : manage_sub_actions_detail::sendChange<miravolt_api::RemoveSubActionCommand>(
                      master, actions, [](const api::Api &api, const miravolt_api::RemoveSubActionCommand &command) {
                          return api.action().removeSubAction(command);
                      });
        failure = co_await std::move(sending);
    } catch (...) {
        failure = std::make_shared<const meta::Err>(meta::Err::coerce(std::current_exception()));
    }
    if (failure) {
        meta::sendNotification(meta::UnknownErrorNotification::of(failure));
        co_return false;
    }
    // Only the counter needs the model to be alive. The success message below and the answer are
    // given even if the dialog has closed in the meantime.
    if (self) {
        ++d->refreshCounter;
        Q_EMIT refreshCounterChanged(d->refreshCounter);
    }
    api::sendInfoNotification({QString::fromUtf8(add ? addedText : removedText)});
    co_return true;
}

} // namespace commands

#include "moc_sub_action_commands.cpp"
