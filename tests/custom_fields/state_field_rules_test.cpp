// Fields of actions, assets, expiry date calculators, resources and standard actions that the
// record's current state hides or protects, read on the forms the object record model built,
// pending edits included.
#include "custom_fields_test_support.h"

#include "meta/log/logging_client.h"
#include "meta/records/record_controller.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/financial_utilities.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"

#include <gtest/gtest.h>

namespace state_field_rules_test {

using namespace custom_fields_testing;
using namespace miravolt_api;

// Builds the action that the tests open under key 2, so the ID set here has to match that key.
// Without a type the action counts as one whose type was never chosen, and the lock statuses are
// handed on to locked(), with an empty list as the default.
miravolt_api::ActionEntity actionEntity(std::optional<ActionType> type, const std::vector<std::string> &lockStatuses = {})
{
    ActionEntity entity;
    entity.set_actionid(2);
    // An absent type must not be written at all, because the unset cases expect different answers
    // from those of an action with a master type.
    if (type)
        entity.mutable_record()->set_actiontype(*type);
    return locked(entity, lockStatuses);
}

// Looks for the text inside the console form of error entries only, so the same words logged at a
// lower level do not count. It searches whatever the client still holds, which is why callers
// clear the log right before the call they check.
bool errorLogged(const std::string &text)
{
    for (const meta::LogEntry &entry : meta::loggingClient().view())
        if (entry.level() == meta::LogLevel::Error && entry.toConsoleString().find(text) != std::string::npos)
            return true;
    return false;
}

class StateFieldRulesTest : public CustomFieldsTest {};

TEST_F(StateFieldRulesTest, TheMasterActionFieldHidesAsSoonAsTheTypeIsMaster)
{
    // A new action without a type shows its master action field, and its type is editable.
    const auto form = open(objectKey(ObjectType_Action, 2), actionEntity(std::nullopt));
    EXPECT_FALSE(form->hidden("ParentID"));
    EXPECT_FALSE(form->readOnly("ActionType"));
    form->edit("ActionType", enumeration(ActionType_Master));
    EXPECT_TRUE(form->hidden("ParentID")) << "the pending edit counts";
    EXPECT_TRUE(form->readOnly("ActionType"));
    // The type was just reported read-only, yet this edit still takes effect: edit() on the test
    // form is not stopped by the read-only rule. That lets one form go from unset to master to
    // scheduled and show that the field comes back.
    form->edit("ActionType", enumeration(ActionType_Scheduled));
    EXPECT_FALSE(form->hidden("ParentID"));

    // A type that does not read as an integer (an edit of the form is always one; a record
    // may hold another kind of value) is logged and hides the field.
    const meta::Record odd = recordWith(objectKey(ObjectType_Action, 2), {{"ActionType", text("Master")}});
    meta::loggingClient().clear();
    EXPECT_TRUE(entry(ObjectType_Action, "ParentID").hidden(&odd));
    EXPECT_TRUE(errorLogged("not an integer"));
    // Cleared again between the two rules, since the message left by the hidden rule would
    // otherwise satisfy the second check even if the read-only rule logged nothing.
    meta::loggingClient().clear();
    EXPECT_FALSE(entry(ObjectType_Action, "ActionType").readOnly(&odd)) << "the type rule answers editable";
    EXPECT_TRUE(errorLogged("not an integer"));
}

TEST_F(StateFieldRulesTest, TheActionTypeIsFixedForScheduledKindsAndUnderAnyLock)
{
    struct Case {
        std::optional<ActionType> type;
        std::vector<std::string> lock;
        bool readOnly;
    };
    // The scheduled type appears three times: editable without a lock, read-only with either lock
    // status. Only the lock differs between those rows, so it alone decides there, while master,
    // cyclic, logbook and purchase are read-only with no lock at all.
    for (const Case &c : {Case{ActionType_Master, {}, true}, Case{ActionType_Cyclic, {}, true},
                          Case{ActionType_LogBook, {}, true}, Case{ActionType_Purchase, {}, true},
                          Case{ActionType_Scheduled, {}, false}, Case{ActionType_Unscheduled, {}, false},
                          Case{std::nullopt, {}, false}, Case{ActionType_Scheduled, {"Read Only"}, true},
                          Case{ActionType_Scheduled, {"AtIssue"}, true}}) {
        const auto form = open(objectKey(ObjectType_Action, 2), actionEntity(c.type, c.lock));
        EXPECT_EQ(form->readOnly("ActionType"), c.readOnly)
            << (c.type ? ActionType_Name(*c.type) : "unset") << " " << c.lock.size();
    }
    // The repeatable flag has no meaning on logbook actions.
    EXPECT_TRUE(open(objectKey(ObjectType_Action, 2), actionEntity(ActionType_LogBook))->hidden("Repeatable"));
    for (const ActionType type : {ActionType_Scheduled, ActionType_Cyclic, ActionType_Master})
        EXPECT_FALSE(open(objectKey(ObjectType_Action, 2), actionEntity(type))->hidden("Repeatable")) << type;
}

TEST_F(StateFieldRulesTest, TheSplitAssetAndTheAssetTypeFollowTheAsset)
{
    // Makes asset 3 with a split source and permission that can each be left out. The valuation
    // flag is written every time, so false here is a stored false and not a missing value.
    const auto assetWith = [](std::optional<int> splitFrom, std::optional<Permission> permission, bool valuation) {
        AssetEntity asset;
        asset.set_assetid(3);
        if (splitFrom)
            asset.mutable_splitassetid()->set_value(*splitFrom);
        if (permission)
            asset.set_permission(*permission);
        asset.mutable_record()->set_valuationasset(valuation);
        return asset;
    };
    // A missing split source and a stored 0 both mean that there is none, so the field hides for
    // each; 1 is the lowest ID that shows it. In a failure message, -1 stands for the missing
    // value.
    for (const auto &[split, hidden] : std::vector<std::pair<std::optional<int>, bool>>{
             {std::nullopt, true}, {0, true}, {1, false}, {12, false}}) {
        const auto form = open(objectKey(ObjectType_Asset, 3), assetWith(split, Permission_Edit, false));
        EXPECT_EQ(form->hidden("SplitAssetID"), hidden) << split.value_or(-1);
    }

    // The provider captures this local by reference, so assigning it later changes what the rules
    // see without installing the provider again. It also means that the previous provider has to
    // be put back before the variable goes out of scope.
    std::optional<meta::FieldSessionInfo> session;
    const meta::FieldSessionProvider previous = meta::setFieldSessionProvider([&session] { return session; });
    struct Case {
        const char *name;
        std::optional<Permission> permission;
        bool valuation;
        std::optional<Permission> valuationPermission;
        bool readOnly;
    };
    // The asset's own permission has to be edit in every case; valuation edit does not make up for
    // a read-only or missing one. The session's valuation permission matters only when the flag is
    // set: the first case is editable with no session, while the last is read-only for want of
    // one.
    for (const Case &c : {
             Case{"editable asset", Permission_Edit, false, std::nullopt, false},
             Case{"read-only asset", Permission_ReadOnly, false, Permission_Edit, true},
             Case{"no permission", std::nullopt, false, Permission_Edit, true},
             Case{"valuation asset, valuation read-only", Permission_Edit, true, Permission_ReadOnly, true},
             Case{"valuation asset, valuation edit", Permission_Edit, true, Permission_Edit, false},
             Case{"valuation asset without a session", Permission_Edit, true, std::nullopt, true},
         }) {
        // Drops the session of the case before. Without this the last case would inherit the
        // valuation edit permission of the fifth and come out editable instead of read-only.
        session.reset();
        if (c.valuationPermission)
            session = meta::FieldSessionInfo{.assetValuationPermission = *c.valuationPermission};
        const auto form = open(objectKey(ObjectType_Asset, 3), assetWith(std::nullopt, c.permission, c.valuation));
        EXPECT_EQ(form->readOnly("TypeID"), c.readOnly) << c.name;
    }

    // Only the stored valuation flag counts: a pending change of it does not.
    session = meta::FieldSessionInfo{.assetValuationPermission = Permission_ReadOnly};
    // With valuation set to read-only in the session, the flag alone decides the answer. Stored
    // false with pending true stays editable, and stored true with pending false stays read-only,
    // unlike the action type, whose pending edit counts at once.
    const auto pending = open(objectKey(ObjectType_Asset, 3), assetWith(std::nullopt, Permission_Edit, false));
    pending->edit("ValuationAsset", flag(true));
    EXPECT_FALSE(pending->readOnly("TypeID"));
    const auto stored = open(objectKey(ObjectType_Asset, 3), assetWith(std::nullopt, Permission_Edit, true));
    stored->edit("ValuationAsset", flag(false));
    EXPECT_TRUE(stored->readOnly("TypeID"));

    // A lock keeps the type.
    AssetEntity lockedAsset = assetWith(std::nullopt, Permission_Edit, false);
    // The asset is editable and not a valuation asset, so the session still in force has no say
    // and the lock is the only reason for the read-only answer.
    lockedAsset.mutable_lock()->add_status("Read Only");
    EXPECT_TRUE(open(objectKey(ObjectType_Asset, 3), lockedAsset)->readOnly("TypeID"));
    // Must stay last, after the final form has been asked, because the installed provider refers
    // to the local session.
    meta::setFieldSessionProvider(previous);
}

TEST_F(StateFieldRulesTest, TheConditionDateShowsOnlyForTheConditionMethod)
{
    const auto form = open(objectKey(ObjectType_ExpiryDateCalculator, 1), ExpiryDateRecalculationProcessParameters());
    EXPECT_TRUE(form->hidden("ConditionDate")) << "no method chosen";
    // One form takes all the methods in turn, with the showing one between hiding ones, so the
    // field has to appear and then disappear again. An unknown method counts like any other that
    // is not the condition method.
    for (const auto &[method, hidden] : std::vector<std::pair<int, bool>>{
             {DateCreated, true}, {Condition, false}, {ConditionAtInspectionDate, true}, {UnknownMethod, true}}) {
        form->edit("ExpiryDateRecalculationMethods", enumeration(method));
        EXPECT_EQ(form->hidden("ConditionDate"), hidden) << method;
    }
}

TEST_F(StateFieldRulesTest, ADeletedResourceKeepsItsDetailsOnlyWhenItIsALabourResource)
{
    // No shipped resource form draws "Deleted": the rule reads it from a record that holds it.
    const record::RecordInputConfiguration &details = entry(ObjectType_Resource, "ResourceDescription");
    const record::RecordInputConfiguration &rate = entry(ObjectType_Resource, "StandardRate");
    struct Case {
        ObjectType type;
        bool deleted;
        bool readOnly;
    };
    // Both entries are looked up under the general resource type, while the records carry the
    // specific one in their key. The record holds nothing else but the deleted flag, so the key is
    // what tells a labour resource from the rest. The last row shows that a resource that is not
    // deleted stays editable.
    for (const Case &c : {Case{ObjectType_ResourceL, true, false}, Case{ObjectType_ResourceE, true, true},
                          Case{ObjectType_ResourceM, true, true}, Case{ObjectType_Resource, true, true},
                          Case{ObjectType_ResourceE, false, false}}) {
        const meta::Record record = recordWith(objectKey(c.type, 4), {{"Deleted", flag(c.deleted)}});
        EXPECT_EQ(details.readOnly(&record), c.readOnly) << ObjectType_Name(c.type) << c.deleted;
        EXPECT_EQ(rate.readOnly(&record), c.readOnly) << "the standard rate shares the rule";
    }
    // The overtime rate is taken earlier by its unit-of-time input, which has no read-only rule.
    EXPECT_FALSE(entry(ObjectType_Resource, "OvertimeRate").readOnly);
}

TEST_F(StateFieldRulesTest, AStandardActionShowsTheScheduleOfItsType)
{
    const std::vector<std::string> logbook{"LogMaxVal", "LogWarnVal", "LogNoRepeat"};
    const std::vector<std::string> cyclic{"Cycle", "CycleUnits", "CycleAuto"};
    const auto standardAction = [](ActionType type) {
        StandardActionEntity entity;
        entity.set_stdactionid(5);
        entity.mutable_record()->set_actiontype(type);
        return entity;
    };
    // True only if every field of the group is visible; the first hidden one ends the search.
    const auto shown = [](OpenForm &form, const std::vector<std::string> &fields) {
        for (const std::string &field : fields)
            if (form.hidden(field))
                return false;
        return true;
    };
    // Not the opposite of shown: a group with one visible and two hidden fields makes both answer
    // false. Each check therefore needs its own helper, so that a partly hidden group fails
    // whichever way it is tested.
    const auto allHidden = [](OpenForm &form, const std::vector<std::string> &fields) {
        for (const std::string &field : fields)
            if (!form.hidden(field))
                return false;
        return true;
    };

    // The version is set before the forms that depend on it are opened. 4.3.7 and 4.3.6 are
    // neighbours on purpose: the schedule fields follow the type on the first and are hidden on
    // the second.
    connect("4.3.7");
    const auto logbookForm = open(objectKey(ObjectType_StandardAction, 5), standardAction(ActionType_LogBook));
    EXPECT_TRUE(shown(*logbookForm, logbook));
    EXPECT_TRUE(allHidden(*logbookForm, cyclic));
    // Changing the type on the form swaps the groups at once.
    logbookForm->edit("ActionType", enumeration(ActionType_Cyclic));
    EXPECT_TRUE(allHidden(*logbookForm, logbook));
    EXPECT_TRUE(shown(*logbookForm, cyclic));
    // A stored cyclic type has to give the same picture as the pending change above.
    const auto cyclicForm = open(objectKey(ObjectType_StandardAction, 5), standardAction(ActionType_Cyclic));
    EXPECT_TRUE(allHidden(*cyclicForm, logbook));
    EXPECT_TRUE(shown(*cyclicForm, cyclic));

    // The action is again a logbook one, whose fields showed on 4.3.7, so only the version can
    // account for their being hidden now.
    connect("4.3.6");
    const auto older = open(objectKey(ObjectType_StandardAction, 5), standardAction(ActionType_LogBook));
    EXPECT_TRUE(allHidden(*older, logbook));
    EXPECT_TRUE(allHidden(*older, cyclic));
}

} // namespace state_field_rules_test
