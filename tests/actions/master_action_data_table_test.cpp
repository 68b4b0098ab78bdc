// The form that completes a master action with its sub-actions: the groups, ids and titles it
// builds from the completion details, what a completed or disposal sub-action shows, the
// master's cost type ruling every group, what the writers store, and the load against the
// fixture server (offline nothing is asked).
#include "actions/master_action_data_table.h"

#include "api/session/session_dependencies.h"
#include "api/session/version_gates.h"
#include "meta/metadata/api_version_gate.h"
#include "meta/metadata/form_attribute.h"
#include "meta/records/change.h"
#include "meta/records/proto_data.h"
#include "meta/values/enumeration_value.h"
#include "record/record_form_description.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/action_completion.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace master_action_data_table_test {

using actions::MultiCompleteActionRecordModel;
using miravolt_api::GetActionCompletionDetailsResponse;
using testing_support::FixtureServer;

// The form model is checked at three stages: building fields from a completion response, hiding
// and writing those fields, and loading fresh details. The free functions make the command key and
// the response, built() turns a response into a form, and the fixture's static helpers flatten
// that form for lookup by id or for order. Field ids carry indices into the response, which is why
// its options and details are deliberately out of step. A test calls connect() before building a
// form, because the version rules ask the session that is open at that time.
meta::RecordKey commandKey(int id)
{
    return meta::RecordKey(meta::RecordType::Command, meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = id}),
                           std::nullopt, std::nullopt, "complete_action");
}

// Appends, so the order of the calls fixes the index seen in ids such as Details[2]. Only the
// numerator of the actual cost is set, and the tests compare that raw number.
void addDetail(GetActionCompletionDetailsResponse &details, int id, const std::string &name, miravolt_api::ActionType type,
               std::int64_t actualCost)
{
    // The new detail belongs to the response; the pointer is only for filling it in.
    miravolt_api::ActionCompletionDetails *detail = details.add_details();
    *detail->mutable_action()->mutable_objectkey() = meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = id});
    detail->mutable_action()->set_objectname(name);
    detail->set_actiontype(type);
    detail->mutable_actualcost()->set_numerator(actualCost);
}

// Master 1207 "Pump 3"; sub-action 6 (completed) first, then the disposal sub-action 5 with
// no name; the details in another order than the options.
GetActionCompletionDetailsResponse masterWithSubActions()
{
    GetActionCompletionDetailsResponse details;
    miravolt_api::CompleteActionCommand *command = details.mutable_command();
    command->mutable_completionoptions()->set_actionid(9999); // the object key wins
    *command->mutable_completionoptions()->mutable_actionobjectkey() =
        meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 1207});
    command->mutable_completionoptions()->set_costtype(miravolt_api::CostType_Actual);
    // The sub-actions carry just the plain id and no object key, unlike the master, so finding
    // their details has to work from 6 and 5 alone.
    miravolt_api::ActionCompletionOptions *done = command->add_subactioncompletionoptions();
    done->set_actionid(6);
    // This flag is what makes the whole group read-only; the other sub-action keeps the protobuf
    // default of false.
    done->set_completed(true);
    miravolt_api::ActionCompletionOptions *disposal = command->add_subactioncompletionoptions();
    disposal->set_actionid(5);
    // Differs from the master's Actual, so that a test can tell which of the two cost types
    // decides what is shown.
    disposal->set_costtype(miravolt_api::CostType_Other);
    // The details end up as 0 for the master, 1 for action 5 and 2 for action 6, while the options
    // hold action 6 at 0 and action 5 at 1. A builder that paired them by position would give each
    // sub-action the other's type and costs.
    addDetail(details, 1207, "Pump 3", miravolt_api::ActionType_Master, 100);
    addDetail(details, 5, "", miravolt_api::ActionType_Disposal, 500);
    addDetail(details, 6, "Seal", miravolt_api::ActionType_Unscheduled, 600);
    return details;
}

// What the tests read of one form field. The texts are copies, but item points at the form's own
// data, so the form has to outlive every Field taken from it.
struct Field {
    std::string group;
    std::string caption;
    bool readOnly;
    const record::FormFieldData *item;
};

// Starts each test with a reset server but without a session, which connect() opens at the version
// the test needs. The version check and the session dependencies are shared by the whole process,
// so the destructor puts both back for the tests that follow.
class MasterActionDataTableTest : public ::testing::Test {
protected:
    MasterActionDataTableTest()
    {
        // The server member can be used here because its default initializer runs before the
        // constructor's body.
        server.reset();
        // The forms' version rules read the session's API version, as in the client.
        m_previousOlderThan =
            meta::setOlderThanApiVersion([](const std::string &version) { return api::olderThanApiVersion(version); });
    }
    ~MasterActionDataTableTest() override
    {
        // Brings the dependencies back online even when a failed assertion ended a test between
        // its two setOffline calls.
        setOffline(false);
        meta::setOlderThanApiVersion(m_previousOlderThan);
    }

    void connect(std::string version)
    {
        // Ends the running session before the next one starts, so a test may connect several
        // times, as the loop over two versions does.
        session.reset();
        session.emplace(server, testing_support::SessionOptions{.apiVersion = std::move(version)});
    }

    void setOffline(bool offline)
    {
        // Filled once, at the first call in the process and before this function has installed
        // anything, so it never holds the offline override made below. Each later call starts from
        // this copy, and passing false therefore undoes an earlier true.
        static const api::SessionDependencies online = api::SessionDependencies::current();
        api::SessionDependencies dependencies = online;
        if (offline)
            dependencies.offlineModeActive = [] { return true; };
        api::SessionDependencies::install(dependencies);
    }

    // Builds the form of master 1207 and expects success, so a build that should fail has to run
    // the model directly.
    record::RecordFormDescription built(const GetActionCompletionDetailsResponse &details)
    {
        // The model gets its own copy of the details, so a test can go on changing the message it
        // passed in.
        MultiCompleteActionRecordModel model(commandKey(1207), std::make_shared<GetActionCompletionDetailsResponse>(details));
        auto form = testing_support::runTask(model.buildRecord());
        EXPECT_TRUE(form.isSuccess()) << (form.isFailure() ? form.error()->toString() : "");
        return *form.value();
    }

    // The fields by id.
    static std::map<std::string, Field> fieldsOf(const record::RecordFormDescription &form)
    {
        // Keyed by id, so a repeated id would overwrite the earlier field and the form's order is
        // lost; idsOf keeps both.
        std::map<std::string, Field> out;
        for (const record::FormFieldData &item : form.formItems().fieldItems())
            out[item.name()] = Field{item.group(), item.field().formAttribute()->caption(),
                                     item.field().formAttribute()->readOnly(), &item};
        return out;
    }
    static std::vector<std::string> idsOf(const record::RecordFormDescription &form)
    {
        // Repeats and order survive here, so comparing this list also catches a field that is
        // doubled, extra or out of place.
        std::vector<std::string> out;
        for (const record::FormFieldData &item : form.formItems().fieldItems())
            out.push_back(item.name());
        return out;
    }

    FixtureServer &server = FixtureServer::shared();
    std::optional<testing_support::FixtureSession> session;

private:
    meta::OlderThanApiVersion m_previousOlderThan;
};

// The expected list has 42 ids: ten for the master, ten for the completed sub-action, and ten plus
// twelve disposal fields for the disposal sub-action. Groups follow the order of the options,
// while the Details index in each id follows the order of the details.
TEST_F(MasterActionDataTableTest, OneGroupPerActionWithIdsOnItsOwnDetailAndTitle)
{
    connect("4.3.7");
    const record::RecordFormDescription form = built(masterWithSubActions());
    const std::vector<std::string> ids = idsOf(form);
    const std::string k0 = "Command.SubActionCompletionOptions[0].";
    const std::string k1 = "Command.SubActionCompletionOptions[1].";
    const std::string masterDisposal = "Command.CompletionOptions.DisposalProcess.";
    std::vector<std::string> expected{
        "Details[0].ActionType", "Command.CompletionOptions.CompletionDate", "Command.CompletionOptions.ResponseDate",
        "Command.CompletionOptions.MarkAsCompleted", "Command.CompletionOptions.CostType", "Command.CompletionOptions.Cost",
        "Details[0].ActualCost", "Details[0].EstimatedCost", "Command.CompletionOptions.CompletedBy",
        "Command.CompletionOptions.CompletionNotes",
        // The completed sub-action 6, whose detail is the third.
        "Details[2].ActionType", k0 + "CompletionDate", k0 + "ResponseDate", k0 + "MarkAsCompleted", k0 + "CostType",
        k0 + "Cost", "Details[2].ActualCost", "Details[2].EstimatedCost", k0 + "CompletedBy", k0 + "CompletionNotes",
        // The disposal sub-action 5, its twelve disposal fields in order.
        "Details[1].ActionType", k1 + "CompletionDate", k1 + "ResponseDate", k1 + "MarkAsCompleted", k1 + "CostType",
        k1 + "Cost", "Details[1].ActualCost", "Details[1].EstimatedCost", k1 + "CompletedBy", k1 + "CompletionNotes"};
    for (const char *name : {"MeasurementAfterDisposal", "CurrentMeasurement", "CurrentValuation", "CurrentValuationAtCost",
                             "CurrentAccumulatedDepreciation", "CurrentWrittenDownValue", "ValuationAfterDisposal",
                             "ValuationAtCostAfterDisposal", "AccumulatedDepreciationAfterDisposal",
                             "WrittenDownValueAfterDisposal", "ProceedsFromDisposal", "ProfitOrLoss"})
        expected.push_back(k1 + "DisposalProcess." + name);
    EXPECT_EQ(ids, expected);
    // The master is of type Master here, so it gets no disposal group. The list comparison implies
    // this already; the count states the rule by itself.
    EXPECT_EQ(std::ranges::count_if(ids, [&](const std::string &id) { return id.starts_with(masterDisposal); }), 0);

    const std::map<std::string, Field> fields = fieldsOf(form);
    // A title is the name followed by the id in brackets. The id is 1207 from the object key; the
    // plain id would have given 9999.
    EXPECT_EQ(fields.at("Details[0].ActionType").group, "Pump 3 (1207)");
    EXPECT_EQ(fields.at(k0 + "CompletionDate").group, "Seal (6)");
    // An empty name gives a fixed title, without the id.
    EXPECT_EQ(fields.at(k1 + "CompletionDate").group, "Unnamed Action");
    EXPECT_EQ(fields.at(k1 + "DisposalProcess.ProfitOrLoss").caption, "Profit/(Loss)");

    // The completed sub-action: every field read-only; the open one: its own fields editable,
    // of its disposal fields only the two the user enters.
    for (const auto &[id, field] : fields) {
        // The figures under Details are read-only in every group, the master's and the open
        // sub-action's included. An id such as Command.CompletionOptions.Cost matches neither
        // prefix test and falls through to the last branch, which expects it to be editable.
        if (id.starts_with(k0) || id.starts_with("Details["))
            EXPECT_TRUE(field.readOnly) << id;
        else if (id.starts_with(k1 + "DisposalProcess."))
            EXPECT_EQ(field.readOnly, field.caption != "Measurement After Disposal" && field.caption != "Proceeds From Disposal")
                << id;
        else
            EXPECT_FALSE(field.readOnly) << id;
    }
    // Each group's costs are its own detail's.
    const GetActionCompletionDetailsResponse message = masterWithSubActions();
    // Unwraps a field's value in the layers the getter returns: an any holding ProtoData, whose
    // message alternative holds a Decimal. A wrong type at any layer throws, which fails the test
    // instead of yielding a wrong number.
    const auto actualCost = [&](const std::string &id) -> std::int64_t {
        const std::any read = fields.at(id).item->field().formAttribute()->accessor()->getter()(message);
        const meta::ProtoData data = std::any_cast<meta::ProtoData>(read);
        const auto &held = std::get<std::shared_ptr<const google::protobuf::Message>>(data);
        return dynamic_cast<const miravolt_api::Decimal &>(*held).numerator();
    };
    // The three amounts differ, so a group that read another action's detail would show up here.
    EXPECT_EQ(actualCost("Details[0].ActualCost"), 100);
    EXPECT_EQ(actualCost("Details[1].ActualCost"), 500);
    EXPECT_EQ(actualCost("Details[2].ActualCost"), 600);
}

TEST_F(MasterActionDataTableTest, DisposalFieldsAreHiddenBefore437AndAMissingDetailFailsTheBuild)
{
    GetActionCompletionDetailsResponse details = masterWithSubActions();
    // The master becomes a disposal as well, so two groups now carry the twelve disposal fields.
    details.mutable_details(0)->set_actiontype(miravolt_api::ActionType_Disposal);
    for (const std::string version : {"4.3.6", "4.3.7"}) {
        connect(version);
        const record::RecordFormDescription form = built(details);
        // The count keeps the loop from passing without checking anything. It is 24 for both
        // versions, because the older one hides the fields but still builds them.
        int disposal = 0;
        for (const record::FormFieldData &item : form.formItems().fieldItems()) {
            if (item.name().find(".DisposalProcess.") == std::string::npos)
                continue;
            ++disposal;
            EXPECT_EQ(item.field().formAttribute()->calculateHidden(&form.record()), version == "4.3.6") << item.name();
        }
        EXPECT_EQ(disposal, 24) << "the master's twelve and the sub-action's twelve";
    }

    // The last detail is the one for action 6, while its options stay in the command, so that
    // group has nothing to take its type and costs from.
    details.mutable_details()->RemoveLast(); // sub-action 6 has no detail any more
    MultiCompleteActionRecordModel model(commandKey(1207), std::make_shared<GetActionCompletionDetailsResponse>(details));
    // Run directly, because built() expects a success. The whole build fails; the groups that
    // still have their details are not returned alone.
    const auto form = testing_support::runTask(model.buildRecord());
    ASSERT_TRUE(form.isFailure());
    EXPECT_EQ(form.error()->message().value_or(""), "Failed to build grouped form layout.");
}

TEST_F(MasterActionDataTableTest, TheMastersCostTypeRulesEveryGroupAndTheWritersStoreWrappedValues)
{
    connect("4.3.7");
    const record::RecordFormDescription form = built(masterWithSubActions());
    // Lays a new master cost type over the form's record as a change and counts, by caption, the
    // fields that stay visible. The form itself is not altered, so both cost types are tried on
    // the same fields. A count of 3 means one visible field per group.
    const auto shownCaptions = [&](miravolt_api::CostType master) {
        meta::ChangeMap changes;
        changes.set("Command.CompletionOptions.CostType", meta::makeUpdate(std::make_shared<const meta::EnumerationValue>(master)));
        const meta::Record record = form.record().updated(changes);
        std::map<std::string, int> shown;
        for (const record::FormFieldData &item : form.formItems().fieldItems())
            if (!item.field().formAttribute()->calculateHidden(&record))
                ++shown[item.field().formAttribute()->caption()];
        return shown;
    };
    // The open sub-action's own cost type (Other) changes nothing.
    std::map<std::string, int> shown = shownCaptions(miravolt_api::CostType_Actual);
    EXPECT_EQ(shown["Actual Cost"], 3);
    // A caption with no visible field is missing from the map, and indexing adds it with 0, so
    // hidden fields compare as zero.
    EXPECT_EQ(shown["Cost"], 0);
    EXPECT_EQ(shown["Estimated Cost"], 0);
    // With Other on the master, Cost appears in all three groups, including the completed
    // sub-action, whose own cost type was never set.
    shown = shownCaptions(miravolt_api::CostType_Other);
    EXPECT_EQ(shown["Cost"], 3);
    EXPECT_EQ(shown["Actual Cost"], 0);

    // The writers of the open sub-action and of the master.
    const std::map<std::string, Field> fields = fieldsOf(form);
    // Sends a value through a field's own setter into the given message. The assertion needs a
    // lambda that returns nothing; when the setter is missing it leaves only this lambda, and the
    // test runs on.
    const auto write = [&](const std::string &id, meta::ProtoData value, GetActionCompletionDetailsResponse &into) {
        const auto &setter = fields.at(id).item->field().formAttribute()->accessor()->setter();
        ASSERT_TRUE(setter) << id;
        (*setter)(into, std::any(std::move(value)));
    };
    GetActionCompletionDetailsResponse message = masterWithSubActions();
    const std::string k1 = "Command.SubActionCompletionOptions[1].";
    // A cost is put in first, so that the empty write has something to clear; otherwise the check
    // below would pass even if the writer did nothing.
    message.mutable_command()->mutable_subactioncompletionoptions(1)->mutable_cost()->mutable_value()->set_numerator(7);
    write(k1 + "Cost", meta::ProtoData(), message);
    // The writer takes the enum as a plain 32-bit number, whereas the change map above holds an
    // EnumerationValue.
    write(k1 + "CostType", meta::ProtoData(std::int32_t(miravolt_api::CostType_Estimated)), message);
    write(k1 + "CompletedBy", meta::ProtoData(std::string("amiller")), message);
    write("Command.CompletionOptions.CompletedBy", meta::ProtoData(std::string("jsmith")), message);
    // A reference into the message, so the checks below see the writes made after this line as
    // well.
    const miravolt_api::ActionCompletionOptions &s = message.command().subactioncompletionoptions(1);
    EXPECT_FALSE(s.has_cost()) << "an emptied cost is left unset, not sent as an empty decimal";
    // Without a numerator this gives a Decimal that exists but has no value set, which is a
    // different input from the empty ProtoData used above.
    const auto decimalData = [](std::optional<std::int64_t> numerator) {
        auto decimal = std::make_shared<miravolt_api::Decimal>();
        if (numerator)
            decimal->set_numerator(*numerator);
        return meta::ProtoData(std::shared_ptr<const google::protobuf::Message>(std::move(decimal)));
    };
    // Stores a real cost again, so the empty decimal that follows must remove 250 and not just
    // leave an unset field alone.
    write(k1 + "Cost", decimalData(250), message);
    EXPECT_EQ(s.cost().value().numerator(), 250);
    write(k1 + "Cost", decimalData(std::nullopt), message);
    EXPECT_FALSE(s.has_cost()) << "an empty decimal is no cost either";
    EXPECT_EQ(s.costtype(), miravolt_api::CostType_Estimated);
    EXPECT_EQ(s.completedby().value(), "amiller");
    EXPECT_EQ(message.command().completionoptions().completedby().value(), "jsmith");
    EXPECT_FALSE(fields.at("Command.SubActionCompletionOptions[0].Cost").item->field().formAttribute()->accessor()->setter())
        << "a completed sub-action is not written";
}

TEST_F(MasterActionDataTableTest, OnlineTheLoadReplacesTheDetailsOfflineItAsksNothing)
{
    connect("4.4.3");
    // The name "prepared" and the notes "typed" are markers: whether each is still there after a
    // load tells which parts were replaced.
    GetActionCompletionDetailsResponse prepared;
    prepared.mutable_command()->mutable_completionoptions()->set_actionid(1);
    prepared.mutable_command()->mutable_completionoptions()->mutable_completionnotes()->set_value("typed");
    prepared.add_details()->mutable_action()->set_objectname("prepared");
    const auto shared = std::make_shared<GetActionCompletionDetailsResponse>(prepared);

    setOffline(true);
    server.journal();
    MultiCompleteActionRecordModel offline(commandKey(1), shared);
    ASSERT_TRUE(testing_support::runTask(offline.load()).isSuccess());
    // Offline the load still succeeds and leaves the prepared detail as it was.
    EXPECT_EQ(offline.details().details(0).action().objectname(), "prepared");
    EXPECT_TRUE(server.journal("ActionService/GetActionCompletionDetails").isEmpty());

    setOffline(false);
    // The online model gets its own copy, so it does not depend on what the offline model did with
    // the shared one.
    MultiCompleteActionRecordModel online(commandKey(1), std::make_shared<GetActionCompletionDetailsResponse>(prepared));
    ASSERT_TRUE(testing_support::runTask(online.load()).isSuccess());
    const QJsonArray calls = server.journal("ActionService/GetActionCompletionDetails");
    // Stops the test unless there is exactly one call, since the next line reads the first entry.
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject request = calls[0].toObject()["request"].toObject();
    EXPECT_EQ(request["ActionID"].toInt(), 1);
    EXPECT_FALSE(request.contains("XIncludeCompletedSubActions"));
    // One prepared detail went in and three came out. The first now has key 1, which the prepared
    // one lacked, so the list was replaced and not extended.
    ASSERT_EQ(online.details().details_size(), 3);
    EXPECT_EQ(online.details().details(0).action().objectkey().int32value(), 1);
    EXPECT_EQ(online.details().details(2).action().objectkey().int32value(), 3);
    EXPECT_EQ(online.details().command().completionoptions().completionnotes().value(), "typed") << "the options stay";

    // Makes the server answer the call with an internal error. The load has to report that as a
    // failure, although the model still has prepared details it could show.
    server.injectFault({{"method", "ActionService/GetActionCompletionDetails"}, {"kind", "status"}, {"code", "internal"},
                        {"message", "down"}});
    MultiCompleteActionRecordModel failing(commandKey(1), std::make_shared<GetActionCompletionDetailsResponse>(prepared));
    EXPECT_TRUE(testing_support::runTask(failing.load()).isFailure());
}

} // namespace master_action_data_table_test
