// The fields of actions and requests that stay editable on a record the server locked, read
// as the form reads them (FieldState::readOnly) on forms the object record model built, with
// the record's state held in the record store; the request's organisation unit caption and
// requestor name.
#include "custom_fields_test_support.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"

#include <gtest/gtest.h>

namespace lock_rules_test {

using namespace custom_fields_testing;
using miravolt_api::ObjectType_Action;
using miravolt_api::ObjectType_Request;

// The list is built on the first call and shared after that. It leaves out OrganisationUnitID and
// RequestorName, which the request test checks in a loop of their own, and PostCode, which is
// expected to follow the lock whatever the organisation's setting says.
const std::vector<std::string> &requestFieldsEditableAfterLock()
{
    static const std::vector<std::string> fields{
        "FirstName",   "LastName",     "RequestDetail",   "Location",     "RequestorType",     "Address",
        "Suburb",      "Account",      "WorkPhone",       "MobilePhone",  "HomePhone",         "Fax",
        "Email",       "RequestCategory", "Response",     "DateRequired", "Urgency",           "DocumentReference",
        "CompletionDate", "CmpNotes",  "ReceivedMethod",  "ReceivedBy",   "EntryDate"};
    return fields;
}

// The id set here has to match the key the tests open, objectKey(ObjectType_Action, 2). An empty
// list of statuses stands for a record without a lock.
miravolt_api::ActionEntity actionEntity(const std::vector<std::string> &lockStatuses)
{
    miravolt_api::ActionEntity entity;
    entity.set_actionid(2);
    entity.mutable_record()->mutable_actiondescription()->set_value("Replace mechanical seals");
    return locked(entity, lockStatuses);
}

// The id pairs with objectKey(ObjectType_Request, 1) in the tests below, and an empty list again
// means no lock.
miravolt_api::RequestEntity requestEntity(const std::vector<std::string> &lockStatuses)
{
    miravolt_api::RequestEntity entity;
    entity.set_arqid(1);
    entity.mutable_record()->set_requestdetail("Low water pressure reported on Quay Road");
    return locked(entity, lockStatuses);
}

class LockRulesTest : public custom_fields_testing::CustomFieldsTest {};

TEST_F(LockRulesTest, ActionFieldsStayEditableOnlyWhileTheActionIsAtIssueOrAtRequestApproval)
{
    // These fields have a rule that can lift the lock; the ones in `others` have none, so a lock
    // on its own makes them read-only.
    const std::vector<std::string> listed{"UserCheck1", "UserText30", "ActualCost", "CompletedBy", "ActualQuantity",
                                          "CompletionNotes"};
    const std::vector<std::string> others{"EstQuantity", "ActionNotes"};
    struct Case {
        std::vector<std::string> lock;
        bool listedReadOnly;
    };
    // One status that permits editing is not enough when another stands beside it: AtIssue alone
    // leaves the listed fields editable, while AtIssue with Completed or with Read Only closes
    // them.
    for (const Case &c : {Case{{"AtIssue"}, false}, Case{{"AtIssue", "Completed"}, true},
                          Case{{"AtIssue", "Read Only"}, true}, Case{{"Completed"}, true},
                          Case{{"AtRequestApproval"}, false}, Case{{"Read Only"}, true}}) {
        // The name joins the first and last status, so the second case reads "AtIssue+Completed".
        // front() needs at least one status, which is why the unlocked record is checked after the
        // loop and not as a case.
        const std::string name = c.lock.front() + (c.lock.size() > 1 ? "+" + c.lock.back() : "");
        const auto form = open(objectKey(ObjectType_Action, 2), actionEntity(c.lock));
        for (const std::string &field : listed)
            EXPECT_EQ(form->readOnly(field), c.listedReadOnly) << name << " " << field;
        // A field without a read-only rule is read-only under any lock.
        for (const std::string &field : others)
            EXPECT_TRUE(form->readOnly(field)) << name << " " << field;
    }

    // Without a lock the metadata decides: the same fields are editable, the key is not.
    const auto unlocked = open(objectKey(ObjectType_Action, 2), actionEntity({}));
    for (const char *field : {"UserCheck1", "ActualCost", "CompletedBy", "ActualQuantity", "EstQuantity",
                                     "ActionNotes"})
        EXPECT_FALSE(unlocked->readOnly(field)) << field;
    EXPECT_TRUE(unlocked->readOnly("ActionID"));

    // While the action is being submitted every field is read-only, the at-issue rule or not.
    const auto submitting = open(objectKey(ObjectType_Action, 2), actionEntity({"AtIssue"}));
    // The field is shown to be editable first, so that the read-only result after run() can only
    // come from the submitting status.
    EXPECT_FALSE(submitting->readOnly("ActualCost"));
    submitting->run(meta::StashItemOperationStatus::Submitting);
    for (const char *field : {"UserCheck1", "ActualCost", "ActualQuantity", "EstQuantity", "ActionNotes"})
        EXPECT_TRUE(submitting->readOnly(field)) << field;
}

// The setting matters only together with a completed lock: "yes" does not open a request that is
// locked at request approval, and a request without a lock is editable with the setting unset.
TEST_F(LockRulesTest, ACompletedRequestIsEditableWhereTheOrganisationAllowsIt)
{
    struct Case {
        const char *name;
        std::vector<std::string> lock;
        std::optional<std::string> completedRequestEditing;
        bool listedReadOnly;
    };
    // "yes" and "1" both switch editing on; "false" and a missing setting leave it off. The status
    // "notcompleted" counts as completed, so the match ignores case and accepts the word inside a
    // longer one.
    for (const Case &c : {Case{"completed, editing yes", {"Completed"}, "yes", false},
                          Case{"completed, editing unset", {"Completed"}, std::nullopt, true},
                          Case{"completed, editing false", {"Completed"}, "false", true},
                          Case{"completed in lower case inside a word", {"notcompleted"}, "1", false},
                          Case{"at request approval", {"AtRequestApproval"}, "yes", true},
                          Case{"no lock", {}, std::nullopt, false}}) {
        // The settings are put in place before the form opens. The empty call in the other branch
        // keeps a value from an earlier case from deciding this one.
        if (c.completedRequestEditing)
            systemSettings({{"CompletedRequestEditing", *c.completedRequestEditing}});
        else
            systemSettings({});
        const auto form = open(objectKey(ObjectType_Request, 1), requestEntity(c.lock));
        for (const std::string &field : requestFieldsEditableAfterLock())
            EXPECT_EQ(form->readOnly(field), c.listedReadOnly) << c.name << " " << field;
        for (const char *field : {"OrganisationUnitID", "RequestorName"})
            EXPECT_EQ(form->readOnly(field), c.listedReadOnly) << c.name << " " << field;
        // Fields without a rule of their own follow the lock alone.
        EXPECT_EQ(form->readOnly("PostCode"), !c.lock.empty()) << c.name;
    }
}

// The form is opened again after each change of the setting, and the caption is read from that new
// form. The mark is the " *" at the end of the caption.
TEST_F(LockRulesTest, TheOrganisationUnitIsMarkedRequiredWhereRequestsMustBeAssigned)
{
    systemSettings({{"RequestAssigned", "1"}});
    EXPECT_EQ(open(objectKey(ObjectType_Request, 1), requestEntity({}))->caption("OrganisationUnitID"),
              "Organisation unit ID *");
    systemSettings({});
    EXPECT_EQ(open(objectKey(ObjectType_Request, 1), requestEntity({}))->caption("OrganisationUnitID"),
              "Organisation unit ID");
}

// The first form uses the connection the fixture starts with. The older version has to be
// connected before the second form opens, because the first form is not reused to see the change.
TEST_F(LockRulesTest, TheRequestorNameIsLeftOutOnNewerServers)
{
    EXPECT_TRUE(open(objectKey(ObjectType_Request, 1), requestEntity({}))->hidden("RequestorName")) << "4.4.3";
    connect("4.4.2");
    const auto older = open(objectKey(ObjectType_Request, 1), requestEntity({}));
    EXPECT_FALSE(older->hidden("RequestorName"));
    EXPECT_FALSE(older->readOnly("RequestorName"));
}

} // namespace lock_rules_test
