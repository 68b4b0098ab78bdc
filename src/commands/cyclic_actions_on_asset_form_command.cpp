// "Cyclic Actions" of the asset form: opens the dialog over the asset's active and available
// cycles. Also the rules that dialog and the list commands share: the pane sizes, the lists'
// queries, the selection's cyclic-action keys and the asset of a selection.
#include "commands/caller_rules.h"
#include "commands/command_dependencies.h"
#include "commands/cyclic_action_commands.h"
#include "commands/record_command_spec.h"
#include "commands/sub_action_commands.h"

#include "query/context_query.h"

#include "meta/keys/object_key.h"

#include <google/protobuf/empty.pb.h>

#include <algorithm>
#include <iterator>

namespace commands {

namespace {

bool isCyclicAction(const miravolt_api::ObjectKey &key)
{
    return key.objecttype() == miravolt_api::ObjectType_CyclicAction;
}

// The send function goes unused: the dialog's model makes its own service calls, so nothing is
// sent through the record command.
QCoro::Task<void> openDialog(QObject *context, FormState form, SendFunction)
{
    const CommandDependencies &dependencies = CommandDependencies::current();
    CyclicActionDialogRequest request{.assetKey = form.recordKey().objectKey(), .asDialog = dependencies.isDesktop()};
    QCoro::Task<void> shown = dependencies.cyclicActionDialog(context, std::move(request));
    co_await std::move(shown);
}

} // namespace

// Keys of other types are left out, so a cyclic action, an asset and another cyclic action count
// as 2.
int CyclicActionSelection::count() const
{
    return int(std::count_if(selected.begin(), selected.end(), isCyclicAction));
}

// Read from `apiKeys`, not from the `selected` list that count() uses, so callers must not take a
// positive count as proof of a key here. Order and duplicates are kept.
std::vector<miravolt_api::ObjectKey> CyclicActionSelection::cyclicActionKeys() const
{
    std::vector<miravolt_api::ObjectKey> out;
    std::copy_if(apiKeys.begin(), apiKeys.end(), std::back_inserter(out), isCyclicAction);
    return out;
}

RecordCommandPtr cyclicActionsForAssetForm()
{
    return makeRecordCommand<miravolt_api::ObjectKey, google::protobuf::Empty>({
        .caption = "Cyclic Actions",
        .objectTypes = {miravolt_api::ObjectType_Asset},
        .id = "cyclic_actions_on_asset_form",
        .createAtOnce = [](const meta::RecordKey &key, const CallerParameters &) -> miravolt_api::ObjectKey {
            return key.objectKey();
        },
        .prepareCommand = openDialog,
        .icon = {.imageAsset = "images/icons/action_cyclic.png"},
        .commandAvailable =
            [](const CallerParameters &caller) {
                // A record with no Status text differs from "Disposed" as well, so the command
                // stays available there to a caller with edit permission.
                return hasEditPermission(caller) && fieldText(caller.record, "Status") != std::optional<std::string>("Disposed");
            },
    });
}

namespace cyclic_actions {

double upperPaneHeight(double requested, double body)
{
    // The rule is the one of the sub-actions dialog, so a change there moves both dividers.
    return sub_actions::upperPaneHeight(requested, body);
}

query::ContextQuery activeQuery(const miravolt_api::ObjectKey &assetKey)
{
    // Only this list turns the default criteria off; availableQuery leaves them as they are.
    return query::ContextQuery::forContext("CyclicActionsForAsset",
                                           {.parameterObjectKey = assetKey, .withoutDefaultCriteria = true});
}

query::ContextQuery availableQuery(const miravolt_api::ObjectKey &assetKey)
{
    return query::ContextQuery::forContext("UnscheduledCyclicActionsForAsset", {.parameterObjectKey = assetKey});
}

// In `selected`, the number of a cyclic-action key is taken as the id of its asset: a first such
// key with 42 gives the asset key 42. Only the first is looked at; if there is none, or it holds
// no integer, the caller's parent is used, and then the caller itself.
miravolt_api::ObjectKey assetOfSelection(const std::vector<miravolt_api::ObjectKey> &selected,
                                         const meta::RecordKey &caller)
{
    const auto first = std::find_if(selected.begin(), selected.end(), isCyclicAction);
    if (first != selected.end() && first->key_value_case() == miravolt_api::ObjectKey::kInt32Value)
        return meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = first->int32value()});
    if (caller.parentObjectKey())
        return *caller.parentObjectKey();
    return caller.objectKey();
}

} // namespace cyclic_actions

} // namespace commands
