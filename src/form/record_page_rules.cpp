/*
 * Decides what the save control shows, what closing a record view does, how a command page's
 * second button reads and when it can be pressed, and what a preview record starts with. No state
 * is kept between calls: the save and leave rules read fields the caller has filled in, and the
 * page and preview rules read their arguments. The order of the tests matters, as earlier
 * conditions override later ones.
 */
#include "form/record_page_rules.h"

#include "meta/keys/object_key.h"
#include "meta/records/change.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"

#include <variant>

namespace form {

// A running operation hides the error of an earlier result, so Broken appears only once no
// operation runs.
SaveControlRules::Status SaveControlRules::status() const
{
    if (op)
        return Status::Busy;
    return resultIsError ? Status::Broken : Status::None;
}

bool SaveControlRules::enabled() const
{
    // With changes required, a count of 0 disables and an unknown count enables. A count of 2
    // enables even during an operation; pressable() is what refuses the press then.
    return (!op && !changesAreRequiredToSubmit) || !nChanges || *nChanges > 0;
}

SaveControlRules::Choice SaveControlRules::choice() const
{
    // For example, 0 changes with changes required gives TasksOnly outside a dialog when there is
    // an end drawer, but SaveControlAndTasks inside one if a save action exists.
    if ((enabled() || inDialog) && hasSaveAction)
        return hasEndDrawer ? Choice::SaveControlAndTasks : Choice::SaveControl;
    return hasEndDrawer ? Choice::TasksOnly : Choice::Nothing;
}

std::optional<std::string> SaveControlRules::toolTip() const
{
    return op ? std::optional<std::string>(op->name) : std::nullopt;
}

LeaveDecision::Action LeaveDecision::action() const
{
    // Tested before the changes, so a second close request during closing or saving asks no
    // question, even with unsaved edits.
    if (disposed || closing || saving)
        return Action::Nothing;
    if (hasChanges || newObject) {
        // A new object without changes also goes this way when offline. An existing record without
        // changes never gets here and settles the same way online and offline.
        if (offline)
            return Action::HandleChangesOffline;
        return hasChanges ? Action::AskUnsavedChanges : Action::Close;
    }
    return Action::SettleUnloadAndClose;
}

std::optional<meta::StashItemStatus> LeaveDecision::storedStatus(Choice choice) const
{
    switch (choice) {
    case Choice::Discard:
        return commandRecord ? meta::StashItemStatus::SavedModifiedForLater
                             : meta::StashItemStatus::CacheUnmodifiedForLater;
    case Choice::Stash:
        // After the unsaved changes question hasChanges is true, so stashing then gives
        // SavedModifiedForLater for any record.
        return commandRecord || hasChanges ? meta::StashItemStatus::SavedModifiedForLater
                                           : meta::StashItemStatus::CacheUnmodifiedForLater;
    case Choice::Save:
        break;
    }
    return std::nullopt;
}

namespace {

// The field's value: a pending update's, none for another pending change, else the stored one.
meta::ValuePtr pendingOrStored(const meta::Record &record, const std::string &name)
{
    // A pending change that isn't an update yields null rather than the stored value, so a flag
    // being removed no longer counts.
    if (const meta::ChangePtr change = record.changes()[name]) {
        const auto *update = dynamic_cast<const meta::Update *>(change.get());
        return update ? update->value() : nullptr;
    }
    return record.originalValue(name);
}

bool holdsTrue(const meta::LooseValue &payload)
{
    // Only a real bool counts; a number 1 or the text "true" gives false.
    const auto *flag = std::get_if<bool>(&payload);
    return flag && *flag;
}

} // namespace

bool RecordPageRules::hasAnySubActionMarkedCompleted(const meta::Record &record)
{
    // The loop has no upper bound and relies on the first missing or unset flag to end it. Flags
    // false, true give true; false, unset, true give false, because index 2 is never read. A flag
    // set to false doesn't stop the search.
    for (int i = 0;; ++i) {
        const std::string name = "Command.SubActionCompletionOptions[" + std::to_string(i) + "].MarkAsCompleted";
        const meta::ValuePtr value = pendingOrStored(record, name);
        if (!value || value->isUnset())
            return false;
        if (holdsTrue(value->loosePayload()))
            return true;
    }
}

std::string RecordPageRules::buildLabelText(const meta::Record &record)
{
    if (record.recordKey().objectKey().objecttype() != miravolt_api::ObjectType_Action)
        return "Save";
    if (holdsTrue(record["Command.CompletionOptions.MarkAsCompleted"]) || hasAnySubActionMarkedCompleted(record))
        return "Complete";
    return "Save";
}

bool RecordPageRules::isFromNewMapViewPage(const meta::RecordKey &key)
{
    return meta::isNewItem(key.objectKey()) && key.objectKey().objecttype() == miravolt_api::ObjectType_MapView;
}

bool RecordPageRules::isButtonEnable(const meta::Record &record, const std::optional<meta::OpState> &op,
                                     std::optional<std::size_t> nChanges)
{
    const meta::RecordKey &key = record.recordKey();
    // For a new map view a known count decides alone: 0 disables and 1 enables, even during an
    // operation. The operation matters only while the count is unknown.
    if (isFromNewMapViewPage(key)) {
        if (!nChanges)
            return !op;
        return *nChanges >= 1;
    }
    if (key.typeParameter() != "create_master_action")
        return true;
    const meta::LooseValue asset = record["MasterActionAssetID"];
    // A missing asset or one of another type leaves 0, which fails the test below. Asset 12 with a
    // description enables the button; asset 12 with an empty description doesn't.
    std::int64_t assetId = 0;
    if (const auto *number = std::get_if<std::int64_t>(&asset))
        assetId = *number;
    const meta::LooseValue description = record["ActionDescription"];
    const auto *text = std::get_if<std::string>(&description);
    return assetId >= 1 && text && !text->empty();
}

miravolt_api::ObjectType PreviewSetup::previewType(const miravolt_api::ObjectKey &standardObject)
{
    return standardObject.objecttype() == miravolt_api::ObjectType_StandardDefect ? miravolt_api::ObjectType_Defect
                                                                                  : miravolt_api::ObjectType_Action;
}

meta::RecordKey PreviewSetup::recordKey(const miravolt_api::ObjectKey &standardObject)
{
    return meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(previewType(standardObject)), std::nullopt,
                           std::nullopt, "");
}

std::int32_t PreviewSetup::attributeSetId(const miravolt_api::ObjectHeader &header)
{
    return header.has_attributesetkey() ? header.attributesetkey().int32value() : 0;
}

std::shared_ptr<google::protobuf::Message> PreviewSetup::initialSource(const miravolt_api::ObjectKey &standardObject,
                                                                       std::int32_t attributeSetId)
{
    // Makes the same choice as previewType(), so the entity fits the key from recordKey(); change
    // both together.
    if (standardObject.objecttype() == miravolt_api::ObjectType_StandardDefect) {
        auto defect = std::make_shared<miravolt_api::DefectEntity>();
        defect->mutable_record()->mutable_stddefectid()->set_value(standardObject.int32value());
        // The mutable accessor creates the field, so an id of 0 is written as present and not left
        // out.
        defect->mutable_attributeid()->set_value(attributeSetId);
        return defect;
    }
    auto action = std::make_shared<miravolt_api::ActionEntity>();
    action->mutable_record()->mutable_stdactionid()->set_value(standardObject.int32value());
    action->mutable_attributeid()->set_value(attributeSetId);
    return action;
}

} // namespace form
