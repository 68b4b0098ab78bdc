// The asset's type: from API 4.3.4 on, other changes must be saved before the type is edited
// (older servers do not let it be edited at all). A changed type is weighed against the asset's
// valuation: a valued asset may move only between valuation types, on a transaction date the
// user picks; every other change is confirmed. An accepted change switches the form to the new
// type's attribute set; a refused one puts the stored type back.
#include "commands/field_command.h"
#include "commands/field_command_dependencies.h"
#include "commands/field_guard_commands.h"
#include "commands/intent_to_change.h"

#include "api/asset_type_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/records/change.h"
#include "meta/records/change_map.h"
#include "meta/records/field_state.h"
#include "meta/records/valuation_rules.h"
#include "meta/runtime/async.h"
#include "meta/values/boolean_value.h"
#include "meta/values/hierarchy_value.h"
#include "miravolt_software/api_v4/asset_type.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QPointer>

namespace commands {

namespace change_asset_type_detail {

using namespace std::chrono_literals;

constexpr auto minimumApi = "4.3.4";
constexpr auto typePath = "TypeID";

const std::string significantQuestion =
    "Changing the asset type will significantly impact on the information held for this asset! \n\n Are you sure you "
    "want to continue?";
const std::string valuationParentQuestion =
    "The Asset Type you have chosen is a Valuation Item.  As this Asset has a Valuation Parent, this Asset will not be a "
    "Valuation Asset. \n\n Are you sure you want to continue?";
const std::string transactionPrompt =
    "Changing the Asset Type can have a significant effect on Asset data and reporting. \r\nThis change cannot be "
    "reversed.\r\n\r\nEnter a transaction date for this change:";

std::shared_ptr<const miravolt_api::ObjectKey> keyOf(const meta::ValuePtr &value)
{
    const auto hierarchy = std::dynamic_pointer_cast<const meta::HierarchyValue>(value);
    return hierarchy ? hierarchy->value() : nullptr;
}

bool storedFlag(const meta::FieldState &state, const std::string &name)
{
    const meta::ValuePtr stored = state.record().originalValue(name);
    if (!stored)
        return false;
    const meta::LooseValue payload = stored->loosePayload();
    const auto *flag = std::get_if<bool>(&payload);
    return flag && *flag;
}

void setFlags(meta::FieldState &state, const std::vector<std::string> &names, bool value)
{
    meta::ChangeMap changes;
    for (const std::string &name : names)
        changes.set(name, meta::makeUpdate(std::make_shared<const meta::BooleanValue>(value)));
    state.performUpdates(changes);
}

// Whether the new type is a valuation item; a failed fetch counts as no.
QCoro::Task<bool> isValuationItem(const miravolt_api::ObjectKey &type)
{
    google::protobuf::Int32Value request;
    request.set_value(type.int32value());
    QCoro::Task<meta::Result<miravolt_api::AssetTypeEntity>> fetching =
        api::currentApiClient().call([request](const api::Api &api) { return api.assetType().getAssetType(request); });
    const meta::Result<miravolt_api::AssetTypeEntity> fetched = co_await std::move(fetching);
    co_return fetched.isSuccess() && fetched.value() && fetched.value()->record().valitem();
}

bool hasLastTransaction(const meta::FieldState &state)
{
    const auto date = meta::valuation::lastTransactionDate(state.record());
    return date && (date->seconds() != 0 || date->nanos() != 0);
}

void discard(meta::FieldState &state)
{
    state.undo();
}

void proceed(meta::FieldState &state)
{
    intent_to_change::switchAttributeSet(state, miravolt_api::ObjectType_Asset);
}

// The general confirmation: Yes accepts the change; any other answer puts the stored type back
// a moment later. Answers whether the change went ahead.
QCoro::Task<bool> promptSignificant(QObject *context, meta::FieldState &state, meta::ValuationDialogs &dialogs)
{
    const QPointer<QObject> guarded = context;
    if (co_await dialogs.confirm(significantQuestion)) {
        proceed(state);
        co_return true;
    }
    if (co_await meta::delay(100ms, guarded.data()))
        discard(state);
    co_return false;
}

// The confirmation for a new type that is a valuation item; `setValuationAsset` makes the asset
// a depreciating valuation asset shortly after Yes, unless it has a valuation parent.
QCoro::Task<void> checkValuationParent(QObject *context, meta::FieldState &state, meta::ValuationDialogs &dialogs,
                                       bool setValuationAsset)
{
    const QPointer<QObject> guarded = context;
    const bool hasValuationParent = state.record().originalValue("PotentialValuationParent") != nullptr;
    if (!co_await dialogs.confirm(hasValuationParent ? valuationParentQuestion : significantQuestion)) {
        discard(state);
        co_return;
    }
    proceed(state);
    if (hasValuationParent || !setValuationAsset)
        co_return;
    if (co_await meta::delay(500ms, guarded.data()))
        setFlags(state, {"ValuationAsset", "Depreciate"}, true);
}

QCoro::Task<void> refuse(meta::FieldState &state, meta::ValuationDialogs &dialogs, std::string message)
{
    std::vector<std::string> ok{std::string("Ok")};
    co_await dialogs.showOptions(std::move(message), std::move(ok));
    discard(state);
}

// An asset that already had a type.
QCoro::Task<void> existingTypeIsNotEmpty(QObject *context, meta::FieldState &state, meta::ValuationDialogs &dialogs,
                                         bool lastTransaction, bool newValItem)
{
    const bool oldValItem = storedFlag(state, "ValItem");
    const bool valuationAsset = storedFlag(state, "ValuationAsset");
    const bool newTypeSet = keyOf(state.currentValue()) != nullptr;
    const bool valued = valuationAsset && lastTransaction;
    if (oldValItem) {
        if (valued && newTypeSet && newValItem) {
            const auto date = co_await dialogs.pickTransactionDate(std::string("Miravolt 4"), transactionPrompt,
                                                                   meta::valuation::veryLastTransaction(state));
            // Without a date the change is refused and nothing is recorded for it.
            if (!date) {
                discard(state);
                co_return;
            }
            meta::valuation::recordKeyParameterDate(state, typePath, *date);
            proceed(state);
        } else if (valued) {
            std::string message = newTypeSet
                ? "This asset has been valued. \n\n You can't change this Asset to the non-valuation Asset Type"
                : "This asset has been valued. \n\n You can't clear the Asset Type from this Asset";
            co_await refuse(state, dialogs, std::move(message));
        } else if (valuationAsset && newTypeSet && !newValItem) {
            std::string message("You can not have a Valuation Asset where the Asset Type is not a Valuation Item");
            co_await refuse(state, dialogs, std::move(message));
        } else {
            co_await promptSignificant(context, state, dialogs);
        }
        co_return;
    }
    if (newTypeSet && newValItem) {
        co_await checkValuationParent(context, state, dialogs, false);
        co_return;
    }
    // The valuation flags go only with an accepted change: a refused one leaves nothing behind
    // for the next save to send.
    if (co_await promptSignificant(context, state, dialogs) && !valued)
        setFlags(state, {"ValuationAsset", "Depreciate", "ValueByChildren"}, false);
}

QCoro::Task<void> changeType(QObject *context, std::shared_ptr<meta::FieldState> state)
{
    if (!api::equalOrNewerThanApiVersion(minimumApi))
        co_return;
    const std::shared_ptr<meta::ValuationDialogs> dialogs = FieldCommandDependencies::current().valuationDialogs(context);
    const std::shared_ptr<const miravolt_api::ObjectKey> newType = keyOf(state->currentValue());
    bool newValItem = false;
    if (newType)
        newValItem = co_await isValuationItem(*newType);
    const bool lastTransaction = hasLastTransaction(*state);
    const auto storedType = keyOf(state->record().originalValue(typePath));
    if (!storedType || storedType->int32value() < 1) {
        if (newValItem)
            co_await checkValuationParent(context, *state, *dialogs, true);
        else
            proceed(*state);
        co_return;
    }
    co_await existingTypeIsNotEmpty(context, *state, *dialogs, lastTransaction, newValItem);
}

} // namespace change_asset_type_detail

FieldCommand newChangeAssetTypeCommand()
{
    FieldCommandFields fields = intent_to_change::guardFields(
        "change_asset_type", "change", miravolt_api::ObjectType_Asset, change_asset_type_detail::typePath,
        intent_to_change::hierarchyFieldEditable, "You must save your changes before changing the Asset Type");
    fields.intentToChange = [saveFirst = fields.intentToChange](QObject *context, meta::FieldState &state) -> QCoro::Task<bool> {
        if (!api::equalOrNewerThanApiVersion(change_asset_type_detail::minimumApi))
            co_return false;
        QCoro::Task<bool> asking = saveFirst(context, state);
        co_return co_await std::move(asking);
    };
    fields.react = change_asset_type_detail::changeType;
    return FieldCommand(std::move(fields));
}

} // namespace commands
