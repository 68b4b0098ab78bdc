// The action completion against the fixture server and a scripted offline copy: the working
// copy online (a failed details call falling back to a command naming the action), offline
// (the stored details, or one detail built from the caller's record and headers), the single
// form's record model with its reload, and the send online and offline.
#include "command_test_support.h"
#include "fake_offline_data.h"
#include "record_builders.h"

#include "commands/complete_action.h"
#include "commands/complete_action_record_model.h"

#include "api/helpers/info_notification.h"
#include "api/session/session_dependencies.h"
#include "api/session/version_gates.h"
#include "meta/metadata/api_version_gate.h"
#include "meta/metadata/form_attribute.h"
#include "meta/records/change.h"
#include "meta/records/record_error_sender.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/api_decimal.h"
#include "meta/values/decimal_value.h"
#include "meta/values/enumeration_value.h"
#include "meta/values/number_value.h"
#include "meta/values/string_value.h"
#include "record/command_state.h"
#include "record/controller_seams.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "wire/forms/numbered_json.h"

#include "miravolt_software/api_v4/action_completion.pb.h"
#include "miravolt_software/api_v4/actions.pb.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace complete_action_fixture_tests {

using namespace command_testing;
using commands::CompleteActionRecordModel;
using commands::FormState;
using miravolt_api::GetActionCompletionDetailsResponse;
using miravolt_api::ObjectType;
using testing_support::FixtureServer;

// Builds the key that ties one completion together. The tests pass it to createCommand, the record
// model and FormState, and its storageKey names the stash row in the send test, so the trailing
// command id has to stay the same everywhere.
meta::RecordKey commandKey(int id)
{
    return meta::RecordKey(meta::RecordType::Command, meta::objectKeyFor(ObjectType::ObjectType_Action, {.id = id}),
                           std::nullopt, std::nullopt, "complete_action");
}

// The key is read back from the loaded record instead of being built a second time, so the two
// halves of the parameters cannot disagree. With no fields the record has no AssetID, cost or
// description, which is enough online because the details then come from the server.
record::CallerParameters caller(int id, std::vector<meta::RecordFieldMap::Entry> fields = {})
{
    meta::Record record = record_testing::loadedRecord(meta::objectKeyFor(ObjectType::ObjectType_Action, {.id = id}),
                                                       std::move(fields));
    return record::CallerParameters{.recordKey = record.recordKey(), .record = record};
}

// Sets the two raw parts without normalising them, so a test decides exactly which numerator and
// signPow it compares later, such as the 125 handed in and read back in the offline test.
miravolt_api::Decimal decimal(std::int64_t numerator, std::int32_t signPow)
{
    miravolt_api::Decimal out;
    out.set_numerator(numerator);
    out.set_signpow(signPow);
    return out;
}

// Holds one signed-in session against the shared server and swaps several process-wide hooks: the
// version rule, the info poster and the session dependencies. Whatever a test changes there
// outlives it unless the destructor puts it back.
class CompleteActionFixtureTest : public ::testing::Test {
protected:
    // The server is shared between tests, so it is reset before the session connects; journal
    // counts then start from this test alone. Tests that need another version or no user call
    // connect again.
    CompleteActionFixtureTest()
    {
        server.reset();
        connect("4.4.3", "jsmith");
        // The forms' version rules read the session's API version, as in the client.
        m_previousOlderThan =
            meta::setOlderThanApiVersion([](const std::string &version) { return api::olderThanApiVersion(version); });
        // The poster captures this and appends to infos, so it may stay installed only as long as
        // the fixture lives. The value returned is the poster it replaced, kept for the
        // destructor.
        m_previousInfo = api::setInfoNotificationPoster(
            [this](const api::InfoNotification &notification) { infos.push_back(notification.message.toStdString()); });
    }
    // Runs before the members are destroyed, so the poster that writes to infos is gone before
    // infos is. Going online first means a test that ends offline does not leave the next one
    // offline.
    ~CompleteActionFixtureTest() override
    {
        setOffline(false);
        api::setInfoNotificationPoster(m_previousInfo);
        meta::setOlderThanApiVersion(m_previousOlderThan);
    }

    // Replaces the session, so the version and the user both change. Leaving out the user signs in
    // without an ApplicationUsername instead of keeping the earlier one, which the first test uses
    // to see the server's own CompletedBy.
    void connect(std::string version, std::string user = {})
    {
        session.reset();
        session.emplace(server, testing_support::SessionOptions{.apiVersion = std::move(version),
                                                                .applicationUsername = std::move(user)});
    }

    // Switches the whole process by installing a complete set of dependencies, not by toggling one
    // flag.
    void setOffline(bool offline)
    {
        // Copied once, on the first call in the process, and used as the base of each later call.
        // That call therefore has to happen while the online dependencies are in place. Starting
        // from this copy keeps the offline override from carrying over, and setOffline(false)
        // simply installs the copy as it is.
        static const api::SessionDependencies online = api::SessionDependencies::current();
        api::SessionDependencies dependencies = online;
        if (offline)
            dependencies.offlineModeActive = [] { return true; };
        api::SessionDependencies::install(dependencies);
    }

    // Runs the command's creation to its end and returns the working copy by value, so a test may
    // edit it freely before giving it to a model or to send.
    GetActionCompletionDetailsResponse created(int id, std::optional<record::CallerParameters> parameters = std::nullopt)
    {
        return testing_support::runTask(
            commands::complete_action::createCommand(commandKey(id), parameters ? *parameters : caller(id)));
    }

    // The fields of the model's form by caption, hidden or not on its current record.
    std::map<std::string, bool> hiddenByCaption(const record::RecordFormDescription &form, const meta::Record &record)
    {
        // The rules are evaluated against the record passed in, not the form's own, so a test can
        // try other values without building the form again. Fields sharing a caption collapse into
        // one entry with the last one winning, so the map's size counts distinct captions.
        std::map<std::string, bool> out;
        for (const record::FormFieldData &item : form.formItems().fieldItems())
            out[item.field().formAttribute()->caption()] = item.field().formAttribute()->calculateHidden(&record);
        return out;
    }

    // Keeps the form's order and any repeated names, which lets a test check which path comes
    // first.
    std::vector<std::string> namesOf(const record::RecordFormDescription &form)
    {
        std::vector<std::string> out;
        for (const record::FormFieldData &item : form.formItems().fieldItems())
            out.push_back(item.name());
        return out;
    }

    // One server serves the tests of this fixture, so its journal and injected faults are shared
    // state.
    FixtureServer &server = FixtureServer::shared();
    // Optional so that connect can end one session and build the next inside a single test.
    std::optional<testing_support::FixtureSession> session;
    // The texts of the info notifications in the order they were posted; an empty list proves that
    // the user was told nothing by that route.
    std::vector<std::string> infos;

private:
    // The hooks found at construction. The destructor reinstalls them, so fixtures leave the
    // process as they found it.
    api::InfoNotificationPoster m_previousInfo;
    meta::OlderThanApiVersion m_previousOlderThan;
};

// Follows the online path: one details call, then the signed-in user written over the CompletedBy
// the server proposed. The fixture server proposes "server-user", so reading "jsmith" shows that
// the replacement took place.
TEST_F(CompleteActionFixtureTest, OnlineTheWorkingCopyIsTheServersDetailsWithTheSignedInUserAsCompletedBy)
{
    const GetActionCompletionDetailsResponse details = created(4);
    const QJsonArray calls = server.journal("ActionService/GetActionCompletionDetails");
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject request = calls[0].toObject()["request"].toObject();
    EXPECT_EQ(request["ActionID"].toInt(), 4);
    // The flag is left out of the request, not sent as false, so its absence is what is checked.
    EXPECT_FALSE(request.contains("XIncludeCompletedSubActions"));
    ASSERT_EQ(details.details_size(), 1);
    EXPECT_EQ(details.details(0).action().objectname(), "Exercise valve");
    EXPECT_EQ(details.details(0).actiontype(), miravolt_api::ActionType_Unscheduled);
    EXPECT_EQ(details.command().completionoptions().completedby().value(), "jsmith");

    // Without an ApplicationUsername the server's CompletedBy stands.
    connect("4.4.3");
    // The same action and the same server answer as above; only the missing user name differs, so
    // the difference in the result comes from the session alone.
    EXPECT_EQ(created(4).command().completionoptions().completedby().value(), "server-user");
    // A master action comes with its sub-actions.
    EXPECT_EQ(created(1).details_size(), 3);
}

// Covers the fallback when the server refuses the details: the caller still gets a response with
// no details, but with a command that names the action, so there is something for the form to open
// on.
TEST_F(CompleteActionFixtureTest, AFailedDetailsCallLeavesOneOptionsObjectNamingTheActionByApiVersion)
{
    // Nothing is told here: the form's load asks again and tells its own failure.
    int told = 0;
    // Three separate hooks could tell the user about a failure. They share one counter, so a
    // message through any of them breaks the expectation of zero at the end.
    const meta::RecordErrorSender previous = meta::setRecordErrorSender([&](const meta::RecordKey &, const meta::FailurePtr &) { ++told; });
    const meta::RecordErrorSender previousShown =
        meta::setAlwaysShownRecordErrorSender([&](const meta::RecordKey &, const meta::FailurePtr &) { ++told; });
    const meta::NotificationPoster previousPoster =
        meta::setNotificationPoster([&](const meta::UnknownErrorNotification &) { ++told; });
    // The two versions stand on either side of the change in how an action is named: 4.2.9 uses
    // the plain ActionID and 4.3.0 the object key.
    for (const std::string version : {"4.2.9", "4.3.0"}) {
        connect(version, "jsmith");
        // A fault is used up by the call it hits, so it is injected again for each version.
        // Without that the second pass would get real details and never reach the fallback.
        server.injectFault({{"method", "ActionService/GetActionCompletionDetails"}, {"kind", "status"}, {"code", "internal"},
                            {"message", "down"}});
        const GetActionCompletionDetailsResponse details = created(4);
        EXPECT_EQ(details.details_size(), 0) << version;
        ASSERT_EQ(details.command().subactioncompletionoptions_size(), 1) << version;
        // Both options are copies, so clearing a field below leaves the response as it was
        // returned.
        miravolt_api::ActionCompletionOptions only = details.command().subactioncompletionoptions(0);
        miravolt_api::ActionCompletionOptions options = details.command().completionoptions();
        // The signed-in user is put on the main options only. Once it is cleared, the remaining
        // bytes must equal those of the sub-action entry, which shows that both name the action in
        // the same way and carry nothing else that differs.
        EXPECT_EQ(options.completedby().value(), "jsmith");
        options.clear_completedby();
        EXPECT_EQ(options.SerializeAsString(), only.SerializeAsString()) << version;
        // Exactly one of the two identifiers may be present. Presence is checked as well as the
        // value, since a command that carried both would still pass a check of the value alone.
        if (version == "4.2.9") {
            EXPECT_EQ(options.actionid(), 4);
            EXPECT_FALSE(options.has_actionobjectkey());
        } else {
            EXPECT_FALSE(options.has_actionid());
            EXPECT_EQ(options.actionobjectkey().int32value(), 4);
        }
    }
    // The hooks refer to the local counter, so they have to be put back before it goes out of
    // scope.
    meta::setRecordErrorSender(previous);
    meta::setAlwaysShownRecordErrorSender(previousShown);
    meta::setNotificationPoster(previousPoster);
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(infos.empty());
}

// Walks the offline sources from best to worst: stored details, then headers of the offline copy
// or the stash, then a default header for the action, and finally no detail at all when the asset
// is unknown.
TEST_F(CompleteActionFixtureTest, OfflineTheStoredDetailsAreUsedElseOneUnscheduledDetailIsBuilt)
{
    // Local to the test body, so it is gone before the fixture's destructor goes back online. The
    // cases below add to it step by step, and the order matters: action 9 gets a header but no
    // stored details.
    record_testing::FakeOfflineData offline;
    setOffline(true);
    server.journal();

    // Stored details of the offline copy.
    miravolt_api::ActionEntity entity;
    // The offline copy keeps a whole action entity with the details response nested in it, written
    // as numbered JSON under the action's key string. A bare response stored there would not have
    // the shape this test relies on.
    entity.mutable_actioncompletiondetailsresponse()->add_details()->mutable_action()->set_objectname("Stored valve job");
    offline.details[meta::objectKeyString(meta::objectKeyFor(ObjectType::ObjectType_Action, {.id = 4}))] =
        wire::toNumberedJson(entity);
    // The server names action 4 "Exercise valve", so this different name shows that the stored
    // copy was read.
    EXPECT_EQ(created(4).details(0).action().objectname(), "Stored valve job");

    // None stored: the headers from the offline copy, costs and cost type from the record.
    offline.headers.push_back(record_testing::header(ObjectType::ObjectType_Asset, 5, "Outlet Valve A"));
    offline.headers.push_back(record_testing::header(ObjectType::ObjectType_Action, 9, "Grease valve"));
    // Action 9 has headers but no stored details, so one detail is put together from three places:
    // names from the headers by key, costs and cost type from the caller's record, and the user
    // from the session.
    const GetActionCompletionDetailsResponse built = created(
        9, caller(9, {{"AssetID", record_testing::integer(5)},
                      {"ActualCost", std::make_shared<const meta::DecimalValue>(std::make_shared<const miravolt_api::Decimal>(decimal(125, 2)))},
                      {"CostType", std::make_shared<const meta::EnumerationValue>(1)}}));
    ASSERT_EQ(built.details_size(), 1);
    const miravolt_api::ActionCompletionDetails &detail = built.details(0);
    EXPECT_EQ(detail.action().objectname(), "Grease valve");
    EXPECT_EQ(detail.asset().objectname(), "Outlet Valve A");
    EXPECT_EQ(detail.actiontype(), miravolt_api::ActionType_Unscheduled);
    // The record holds the cost type as the bare number 1, which has to come out as the Actual
    // value of the message's enumeration.
    EXPECT_EQ(detail.costtype(), miravolt_api::CostType_Actual);
    EXPECT_EQ(detail.actualcost().numerator(), 125);
    // The record gave no EstimatedCost, so that side stays an empty decimal and takes nothing from
    // the actual cost.
    EXPECT_TRUE(meta::ApiDecimal::isEmpty(detail.estimatedcost()));
    EXPECT_EQ(built.command().completionoptions().actionobjectkey().int32value(), 9);
    // The built command has the same shape as the fallback after a failed call: main options plus
    // one sub-action entry, here both with the object key because the session is at 4.4.3.
    ASSERT_EQ(built.command().subactioncompletionoptions_size(), 1);
    EXPECT_EQ(built.command().subactioncompletionoptions(0).actionobjectkey().int32value(), 9);
    EXPECT_EQ(built.command().completionoptions().completedby().value(), "jsmith");

    // No action header: the default header named by the record's description, else "New Action";
    // the cost type Other when unset.
    const GetActionCompletionDetailsResponse named =
        created(10, caller(10, {{"AssetID", record_testing::integer(5)}, {"ActionDescription", record_testing::text("Paint valve")}}));
    ASSERT_EQ(named.details_size(), 1);
    EXPECT_EQ(named.details(0).action().objectname(), "Paint valve");
    // The default header is given the key of the command's action, so the form can still match
    // this detail to action 10 although no stored header exists.
    EXPECT_EQ(named.details(0).action().objectkey().int32value(), 10);
    EXPECT_EQ(named.details(0).costtype(), miravolt_api::CostType_Other);
    // With neither a header nor a description the fixed text is the last resort. The asset is
    // still known, and it is the asset that decides whether a detail is built at all.
    EXPECT_EQ(created(11, caller(11, {{"AssetID", record_testing::integer(5)}})).details(0).action().objectname(), "New Action");

    // A new asset's header comes from its stash item; a new action gets the default header.
    google::protobuf::Timestamp stamp;
    // Objects that have no id yet are identified by their creation time. Asset and action share
    // this stamp, and the object type inside the key keeps them apart.
    stamp.set_seconds(1'760'000'000);
    const miravolt_api::ObjectKey newAsset = meta::objectKeyFor(ObjectType::ObjectType_Asset, {.createTime = stamp});
    // Filed under the new asset's key string, because the header itself has id 0 and could not be
    // found by number.
    offline.stashHeaders[meta::objectKeyString(newAsset)] = record_testing::header(ObjectType::ObjectType_Asset, 0, "New pump");
    const miravolt_api::ObjectKey newAction = meta::objectKeyFor(ObjectType::ObjectType_Action, {.createTime = stamp});
    // Written out because commandKey takes an integer id, which a new action does not have.
    const meta::RecordKey newKey(meta::RecordType::Command, newAction, std::nullopt, std::nullopt, "complete_action");
    // AssetID holds a whole object key here, not an integer as in the cases above, so the asset
    // lookup has to accept both kinds of value.
    meta::Record newRecord = record_testing::loadedRecord(newAction, {{"AssetID", record_testing::keyValue(newAsset)}});
    const GetActionCompletionDetailsResponse fresh = testing_support::runTask(commands::complete_action::createCommand(
        newKey, record::CallerParameters{.recordKey = newRecord.recordKey(), .record = newRecord}));
    ASSERT_EQ(fresh.details_size(), 1);
    EXPECT_EQ(fresh.details(0).asset().objectname(), "New pump");
    EXPECT_EQ(fresh.details(0).action().objectname(), "New Action");
    EXPECT_EQ(meta::objectKeyString(fresh.details(0).action().objectkey()), meta::objectKeyString(newAction));

    // No asset header anywhere: no detail with an empty header.
    EXPECT_EQ(created(12, caller(12, {{"AssetID", record_testing::integer(77)}})).details_size(), 0);
    EXPECT_TRUE(server.journal("ActionService/GetActionCompletionDetails").isEmpty()) << "offline nothing is asked";
}

// Checks how the form finds its detail and how field paths, group name, visibility and read-only
// state follow from it. The action's own detail is deliberately moved away from index 0.
TEST_F(CompleteActionFixtureTest, TheFormShowsTheDetailOfTheActionWithTheCostFieldOfItsCostType)
{
    GetActionCompletionDetailsResponse details = created(4);
    // The detail of the action is the second one: its paths carry its position.
    miravolt_api::ActionCompletionDetails other;
    // Action 99 is a decoy. It is appended and then swapped to the front, which moves action 4 to
    // index 1; code that took the first detail would show "Another action".
    other.mutable_action()->set_objectname("Another action");
    *other.mutable_action()->mutable_objectkey() = meta::objectKeyFor(ObjectType::ObjectType_Action, {.id = 99});
    details.mutable_details()->Add(std::move(other));
    details.mutable_details()->SwapElements(0, 1);
    details.mutable_details(1)->set_costtype(miravolt_api::CostType_Actual);
    *details.mutable_details(1)->mutable_actualcost() = decimal(950, 2);

    // The model receives its own copy, so the later edit of the local details does not reach it.
    CompleteActionRecordModel model(commandKey(4), std::make_shared<GetActionCompletionDetailsResponse>(details));
    setOffline(true); // keep the two details
    // Online this load would fetch the details again and replace both entries with the server's
    // single one for action 4. Offline it succeeds without touching them.
    ASSERT_TRUE(testing_support::runTask(model.load()).isSuccess());
    const auto form = testing_support::runTask(model.buildRecord());
    ASSERT_TRUE(form.isSuccess()) << form.error()->toString();
    const record::RecordFormDescription &built = *form.value();
    EXPECT_EQ(built.formItems().fieldItems().front().group(), "Exercise valve");
    const std::vector<std::string> names = namesOf(built);
    // The index in the path is the detail's position in the response. Changes are written back by
    // path, so a wrong index would address the other action's detail.
    EXPECT_EQ(names.front(), "Details[1].ActionType");
    EXPECT_NE(std::ranges::find(names, "Details[1].ActualCost"), names.end());

    // The cost rules follow the form record's cost type.
    struct Case {
        miravolt_api::CostType type;
        std::string shown;
    };
    // Each pass sets the cost type on the command and expects one of the three captions to be
    // visible. The detail itself stays at Actual throughout, so the Other and Estimated passes
    // show that the rule reads the command's value.
    for (const Case &c : {Case{miravolt_api::CostType_Other, "Cost"}, Case{miravolt_api::CostType_Actual, "Actual Cost"},
                          Case{miravolt_api::CostType_Estimated, "Estimated Cost"}}) {
        meta::ChangeMap changes;
        changes.set("Command.CompletionOptions.CostType", meta::makeUpdate(std::make_shared<const meta::EnumerationValue>(c.type)));
        // The changes are applied to a derived record and the form's own record stays as built, so
        // the passes do not build on each other.
        const std::map<std::string, bool> hidden = hiddenByCaption(built, built.record().updated(changes));
        for (const std::string caption : {"Cost", "Actual Cost", "Estimated Cost"})
            EXPECT_EQ(hidden.at(caption), caption != c.shown) << c.shown << " / " << caption;
        EXPECT_TRUE(hidden.at("Asset Description")) << "never shown for an ordinary action";
    }
    // The actual and estimated costs come from the detail and are shown for information, hence
    // read-only. The plain Cost is the one the user types.
    for (const record::FormFieldData &item : built.formItems().fieldItems()) {
        const std::string caption = item.field().formAttribute()->caption();
        if (caption == "Actual Cost" || caption == "Estimated Cost" || caption == "Action Type") {
            EXPECT_TRUE(item.field().formAttribute()->readOnly()) << caption;
        }
        if (caption == "Cost") {
            EXPECT_FALSE(item.field().formAttribute()->readOnly());
        }
        if (caption == "Actual Cost") {
            // The actual cost set on the detail at index 1 has to arrive as a value; the decoy at
            // index 0 has none.
            EXPECT_NE(item.value(), nullptr);
        }
    }

    // Without a name the group is "Completion Details".
    details.mutable_details(1)->mutable_action()->clear_objectname();
    // Built without a load, directly from the details passed in, so the group title depends only
    // on the name that was just cleared.
    CompleteActionRecordModel unnamed(commandKey(4), std::make_shared<GetActionCompletionDetailsResponse>(details));
    EXPECT_EQ(testing_support::runTask(unnamed.buildRecord()).value()->formItems().fieldItems().front().group(),
              "Completion Details");
}

// Runs two actions, 44 with a log book and 43 a disposal, through the versions just below and at
// the gate. The fields are in the form in both versions and only their hidden state changes.
TEST_F(CompleteActionFixtureTest, LogBookAndDisposalFieldsShowFromApi437)
{
    for (const std::string version : {"4.3.6", "4.3.7"}) {
        // The hidden rules ask for the version of the current session when they are evaluated, so
        // creation, form and check all have to run inside the same pass.
        connect(version);
        const bool hiddenExpected = version == "4.3.6";
        for (const int id : {44, 43}) {
            const GetActionCompletionDetailsResponse details = created(id);
            CompleteActionRecordModel model(commandKey(id), std::make_shared<GetActionCompletionDetailsResponse>(details));
            ASSERT_TRUE(testing_support::runTask(model.load()).isSuccess());
            const auto form = testing_support::runTask(model.buildRecord());
            ASSERT_TRUE(form.isSuccess());
            const std::map<std::string, bool> hidden = hiddenByCaption(*form.value(), form.value()->record());
            const std::vector<std::string> captions =
                id == 44 ? std::vector<std::string>{"Asset Description", "Current Meter Reading", "Next Action", "Next Action Due",
                                                    "Next Action Reading"}
                         : std::vector<std::string>{"Measurement After Disposal",
                                                    "Current Measurement",
                                                    "Current Valuation",
                                                    "Current Valuation (At Cost)",
                                                    "Current Accumulated Depreciation",
                                                    "Current Written Down Value",
                                                    "Valuation After Disposal",
                                                    "Valuation (At Cost) After Disposal",
                                                    "Accumulated Depreciation After Disposal",
                                                    "Written Down Value After Disposal",
                                                    "Proceeds From Disposal",
                                                    "Profit/(Loss)"};
            for (const std::string &caption : captions) {
                // Checked first because a field missing from the form is a different failure from
                // a hidden one, and at() would throw on it.
                ASSERT_TRUE(hidden.contains(caption)) << id << " " << caption;
                EXPECT_EQ(hidden.at(caption), hiddenExpected) << version << " " << caption;
            }
            if (id == 43) {
                EXPECT_TRUE(hidden.at("Asset Description")) << "only a log-book action shows it";
            }
            // Both forms share 11 captions and add their own. Asset Description is already among
            // the 11 and is listed again for action 44, so one is taken off: 11 + 5 - 1 = 15 for
            // the log book and 11 + 12 = 23 for the disposal.
            EXPECT_EQ(hidden.size(), 11 + captions.size() - (id == 44 ? 1 : 0)) << "the form of " << id;
        }
    }
}

// Follows edits from a change map through the record into the outgoing message, for a number, a
// text and a cleared date.
TEST_F(CompleteActionFixtureTest, TheLogBookEntriesAreWrittenBackAndAClearedNextDueDateBecomesNow)
{
    // Stops the clock so that "now" is a known second; with a running clock the comparison of the
    // due date could miss by one.
    testing_support::FakeClock clock(QDateTime(QDate(2026, 5, 6), QTime(7, 30), Qt::UTC));
    const std::string base = "Command.CompletionOptions.LogBookProcess.";
    CompleteActionRecordModel model(commandKey(44), std::make_shared<GetActionCompletionDetailsResponse>(created(44)));
    ASSERT_TRUE(testing_support::runTask(model.load()).isSuccess());
    const auto form = testing_support::runTask(model.buildRecord());
    ASSERT_TRUE(form.isSuccess());
    const record::RecordFormDescription &built = *form.value();
    meta::ChangeMap changes;
    changes.set(base + "NextLogActionDueDate", meta::makeCleared());
    changes.set(base + "NextLogMeterReading", meta::makeUpdate(std::make_shared<const meta::NumberValue>(1800.5)));
    changes.set("Command.CompletionOptions.CompletionNotes", meta::makeUpdate(record_testing::text("Hours read")));
    // An edited form is the original with a changed record: key, message and field items are taken
    // over. The items are passed through a shared pointer that owns nothing, so the original form
    // has to outlive this one, as it does here.
    const record::RecordFormDescription edited(
        built.recordKey(), built.record().updated(changes), built.message(),
        std::shared_ptr<record::FormItemCollection>(std::shared_ptr<void>(), &built.formItems()));
    const auto message = edited.buildMessage();
    ASSERT_TRUE(message.isSuccess()) << message.error()->toString();
    // Refers into the message held by the result, so the result must stay alive while it is read.
    // A message of another type would throw here instead of being misread.
    const auto &sent = dynamic_cast<const GetActionCompletionDetailsResponse &>(**message.value());
    const miravolt_api::LogBookActionCompletionProcess &process = sent.command().completionoptions().logbookprocess();
    EXPECT_EQ(process.nextlogmeterreading().value(), 1800.5);
    EXPECT_EQ(process.nextlogactionduedate().seconds(), clock.now().toSecsSinceEpoch()) << "a cleared date is taken as now";
    EXPECT_EQ(sent.command().completionoptions().completionnotes().value(), "Hours read");
    // Nothing in the change map touches this field, so the 1520.5 from the server has to pass
    // through the build unchanged.
    EXPECT_EQ(process.currentmeterreading().value(), 1520.5) << "the read-only reading is left as sent";
}

// Covers the two ways a date can be absent from the message: never filled in, or cleared by the
// user. Neither may turn into the zero timestamp.
TEST_F(CompleteActionFixtureTest, TheProposedDateGoesOutAsShownAndAnEmptyDateStaysUnset)
{
    CompleteActionRecordModel model(commandKey(4), std::make_shared<GetActionCompletionDetailsResponse>(created(4)));
    ASSERT_TRUE(testing_support::runTask(model.load()).isSuccess());
    const auto form = testing_support::runTask(model.buildRecord());
    ASSERT_TRUE(form.isSuccess());
    const record::RecordFormDescription &built = *form.value();
    // Applies the given changes to a fresh copy of the form and returns the options by value,
    // because the message they are read from ends with the call. EXPECT is used since ASSERT
    // cannot return from a lambda that yields a value.
    const auto sentWith = [&](const meta::ChangeMap &changes) {
        const record::RecordFormDescription edited(
            built.recordKey(), built.record().updated(changes), built.message(),
            std::shared_ptr<record::FormItemCollection>(std::shared_ptr<void>(), &built.formItems()));
        const auto message = edited.buildMessage();
        EXPECT_TRUE(message.isSuccess()) << message.error()->toString();
        return dynamic_cast<const GetActionCompletionDetailsResponse &>(**message.value()).command().completionoptions();
    };
    // A reference into the form's original message. It stays valid because the form lives to the
    // end of the test and the edited copies build messages of their own.
    const miravolt_api::ActionCompletionOptions &proposed =
        dynamic_cast<const GetActionCompletionDetailsResponse &>(*built.message()).command().completionoptions();
    ASSERT_GT(proposed.completiondate().seconds(), 0) << "the fixture proposes today";

    const miravolt_api::ActionCompletionOptions untouched = sentWith({});
    EXPECT_EQ(untouched.completiondate().seconds(), proposed.completiondate().seconds());
    EXPECT_FALSE(untouched.has_responsedate()) << "an empty response date is not sent as 1970-01-01";

    meta::ChangeMap cleared;
    // Clearing this date removes it from the message, unlike the next due date of the log book,
    // where the same kind of change is sent as the current time.
    cleared.set("Command.CompletionOptions.CompletionDate", meta::makeCleared());
    EXPECT_FALSE(sentWith(cleared).has_completiondate());
}

// Separates the two halves of the response: load may replace the details, while the command holds
// what the user entered. It also follows what a failed load leaves behind and how the form reports
// it.
TEST_F(CompleteActionFixtureTest, ALoadRefreshesOnlyTheDetailsAndAFailedOneKeepsThem)
{
    GetActionCompletionDetailsResponse details = created(4);
    miravolt_api::ActionCompletionOptions *options = details.mutable_command()->mutable_completionoptions();
    options->mutable_completedby()->set_value("K. Lee");
    options->mutable_completionnotes()->set_value("Greased and cycled");
    options->set_costtype(miravolt_api::CostType_Estimated);
    details.mutable_details(0)->mutable_action()->set_objectname("Stale name");
    // The command's bytes before the load. Comparing them afterwards covers the whole command, not
    // just the three fields edited above.
    const std::string command = details.command().SerializeAsString();
    // The test keeps a second handle on the response the model works on, so it can change the
    // details behind the model's back further down.
    auto shared = std::make_shared<GetActionCompletionDetailsResponse>(details);
    CompleteActionRecordModel model(commandKey(4), shared);

    server.journal();
    ASSERT_TRUE(testing_support::runTask(model.load()).isSuccess());
    EXPECT_EQ(model.details().details(0).action().objectname(), "Exercise valve");
    EXPECT_EQ(model.details().command().SerializeAsString(), command) << "what the user entered survives";
    EXPECT_EQ(server.journal("ActionService/GetActionCompletionDetails")[0].toObject()["request"].toObject()["ActionID"].toInt(), 4);

    // Marks the details now in the shared response. The model showing "Kept" later proves two
    // things: the earlier load wrote into this same object, and the failed one did not overwrite
    // it.
    shared->mutable_details(0)->mutable_action()->set_objectname("Kept");
    server.injectFault({{"method", "ActionService/GetActionCompletionDetails"}, {"kind", "status"}, {"code", "internal"},
                        {"message", "details down"}});
    const meta::Result<> failed = testing_support::runTask(model.load());
    ASSERT_TRUE(failed.isFailure());
    EXPECT_NE(failed.error()->toString().find("details down"), std::string::npos);
    EXPECT_EQ(model.details().details(0).action().objectname(), "Kept");

    // Offline no call is made.
    setOffline(true);
    // The journal is counted instead of expected to be empty, since the calls made above are still
    // in it.
    const qsizetype calls = server.journal("ActionService/GetActionCompletionDetails").size();
    ASSERT_TRUE(testing_support::runTask(model.load()).isSuccess());
    EXPECT_EQ(server.journal("ActionService/GetActionCompletionDetails").size(), calls);

    // Details that name no action: the form reports it, nothing is read out of range.
    GetActionCompletionDetailsResponse empty;
    // A command that names action 4 but has no details at all, so the form has no entry from which
    // to take a group or a field path.
    empty.mutable_command()->mutable_completionoptions()->set_actionid(4);
    CompleteActionRecordModel none(commandKey(4), std::make_shared<GetActionCompletionDetailsResponse>(empty));
    // No load has run on this model, so there is no earlier failure to pass on and the form gives
    // its general message.
    const auto form = testing_support::runTask(none.buildRecord());
    ASSERT_TRUE(form.isFailure());
    EXPECT_NE(form.error()->toString().find("could not be loaded"), std::string::npos);

    // Online, the failed load is what the form reports.
    setOffline(false);
    server.injectFault({{"method", "ActionService/GetActionCompletionDetails"}, {"kind", "status"}, {"code", "internal"},
                        {"message", "details down"}});
    ASSERT_TRUE(testing_support::runTask(none.load()).isFailure());
    // The model remembers the failure of its last load, and buildRecord returns that cause in
    // place of the general message checked above.
    const auto told = testing_support::runTask(none.buildRecord());
    ASSERT_TRUE(told.isFailure());
    EXPECT_NE(told.error()->toString().find("details down"), std::string::npos);
}

// Takes one completion through its life: sent directly, refused, stashed while offline, then sent
// again by the sync, with the notes checked at both ends.
TEST_F(CompleteActionFixtureTest, TheSendCompletesOnlineAndStashesOffline)
{
    GetActionCompletionDetailsResponse details = created(4);
    details.mutable_command()->mutable_completionoptions()->mutable_completionnotes()->set_value("Valve cycled twice");
    const auto done = testing_support::runTask(commands::complete_action::send(details));
    ASSERT_TRUE(done.isSuccess());
    EXPECT_EQ(done.value()->job_id(), "complete-1");
    const QJsonArray calls = server.journal("ActionService/CompleteAction");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].toObject()["request"].toObject()["CompletionOptions"].toObject()["CompletionNotes"].toString(),
              "Valve cycled twice");

    server.injectFault({{"method", "ActionService/CompleteAction"}, {"kind", "status"}, {"code", "internal"}, {"message", "refused"}});
    const auto refused = testing_support::runTask(commands::complete_action::send(details));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_NE(refused.error()->toString().find("refused"), std::string::npos);

    // Offline: no call, the stash notice, a success without a value, and through the recording
    // send the command record stays a working copy for the sync.
    setOffline(true);
    // Records the command states and stands in for the active and stash rows, so the test can move
    // a row between them by hand.
    FakeCommandStore store;
    const qsizetype before = server.journal("ActionService/CompleteAction").size();
    const commands::RecordCommandPtr command = commands::newCompleteActionCommand();
    // Holds its own copy of the details, so the form is independent of the local variable.
    const FormState form(commandKey(4), std::make_shared<const GetActionCompletionDetailsResponse>(details));
    const commands::SendResult stashed = testing_support::runTask(command->recordingSend()(form));
    ASSERT_TRUE(stashed.isSuccess());
    // Success with no job key is the sign of a stashed completion: either no value is present or
    // the pointer inside it is null.
    EXPECT_FALSE(stashed.value() && *stashed.value());
    EXPECT_EQ(infos, std::vector<std::string>{"Data successfully saved in stash"});
    EXPECT_EQ(server.journal("ActionService/CompleteAction").size(), before);
    ASSERT_FALSE(store.states.empty());
    EXPECT_EQ(store.states.back()->status(), meta::StashItemStatus::SavedModifiedForLater);

    // Back online the sync sends the stashed completion (as the stash row keeps it) as one
    // CompleteAction and follows its job.
    const std::string row = commandKey(4).storageKey();
    // Rebuilds the situation after a restart: the row exists only as JSON in the stash. With the
    // active row still in place, the sync could run without proving that the stored form can be
    // read back.
    store.stash[row] = store.active.at(row)->toJson();
    store.active.erase(row);
    setOffline(false);
    std::vector<std::string> monitored;
    // Replaces the starter that would follow the job and notes only which job and key it was
    // given. The completion callback is ignored, so the job does not finish within this test.
    const record::JobStarter previous = record::installMonitorJob(
        [&](const miravolt_api::JobKey &job, const meta::RecordKey &key, record::JobCompletion) {
            monitored.push_back(job.job_id() + " " + key.toString());
        });
    const std::optional<bool> synced = testing_support::runTask(command->runRestoredCommandFromStashList(commandKey(4)));
    // Put back as soon as the sync has run, because the starter refers to the local list.
    record::installMonitorJob(previous);
    EXPECT_EQ(synced, std::optional<bool>(false)) << "a job is followed rather than cleared at once";
    const QJsonArray resent = server.journal("ActionService/CompleteAction");
    ASSERT_EQ(resent.size(), before + 1);
    EXPECT_EQ(resent.last().toObject()["request"].toObject()["CompletionOptions"].toObject()["CompletionNotes"].toString(),
              "Valve cycled twice");
    // This is the third send of the test but only the second job: the refused call was given no
    // job number, so the ids go from complete-1 to complete-2.
    EXPECT_EQ(monitored, std::vector<std::string>{"complete-2 " + commandKey(4).toString()});
}

} // namespace complete_action_fixture_tests
