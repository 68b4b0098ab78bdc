// The fields kept in step with another after a change, on the fake clock: the replacement cost
// from the modify rate, the batch depreciation's description from its filter object and date,
// the completion form's response date against its completion date, and the warning before an
// asset type's special type changes.
#include "command_test_support.h"
#include "field_guard_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/field_command.h"
#include "commands/field_command_registry.h"
#include "commands/field_guard_commands.h"

#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/values/api_decimal.h"
#include "meta/values/boolean_value.h"
#include "meta/values/date_format.h"
#include "meta/values/date_value.h"
#include "meta/values/decimal_value.h"
#include "meta/values/key_value.h"
#include "meta/values/number_value.h"
#include "meta/values/string_value.h"
#include "record/header_service.h"
#include "support/fake_clock.h"
#include "support/fake_record_controller.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace derived_field_values_test {

using namespace command_testing;
using namespace std::chrono_literals;
using miravolt_api::ObjectType;

// The parse result is dereferenced straight away, so the text has to be a well-formed decimal.
meta::ValuePtr decimalOf(const char *text)
{
    return std::make_shared<const meta::DecimalValue>(
        std::make_shared<const miravolt_api::Decimal>(*meta::ApiDecimal::tryParse(text)));
}

// Gives no number for a null pointer, for a value that is not a decimal and for a decimal value
// that holds nothing. A comparison with 50.0 then fails as a normal test failure.
std::optional<double> decimalIn(const meta::ValuePtr &value)
{
    const auto decimal = std::dynamic_pointer_cast<const meta::DecimalValue>(value);
    if (!decimal || !decimal->value())
        return std::nullopt;
    return meta::ApiDecimal::toDouble(*decimal->value());
}

// Noon keeps the value far from midnight, so a small shift of the time leaves the calendar day
// alone.
meta::ValuePtr dateOn(QDate date, int seconds = 0)
{
    return std::make_shared<const meta::DateValue>(std::make_shared<const google::protobuf::Timestamp>(
        meta::dateTimeToTimestamp(QDateTime(date, QTime(12, 0, seconds)))));
}

// One open record of the fields given and a field state of each named field.
struct DerivedRecord {
    DerivedRecord(ObjectType type, meta::RecordFieldMap fields)
        : type(type), controller(testing_support::FakeRecordController::withFields(std::move(fields), meta::objectKeyFor(type, {.id = 3}))),
          feed(controller)
    {
    }
    // Builds a new field state on the same controller at each call. States for two paths therefore
    // act on one record, and a reaction to one date can see the other.
    std::shared_ptr<meta::FieldState> field(const std::string &path, const std::string &dataType)
    {
        return std::make_shared<meta::FieldState>(fieldOf(type, path, dataType), controller);
    }
    const meta::Record &record() const { return controller->state->objectRecord(); }
    // A field counts as unchanged in two cases: no change is stored under its name, or the stored
    // one has the type none. A null check alone would miss the second.
    bool pending(const std::string &name) const
    {
        const meta::ChangePtr change = record().changes()[name];
        return change && change->type() != meta::ChangeType::none;
    }

    ObjectType type;
    std::shared_ptr<testing_support::FakeRecordController> controller;
    // Declared after the controller because it is built from it; destruction runs in reverse, so
    // the feed goes first.
    testing_support::ScopedRecordStateFeed feed;
};

class DerivedFieldValuesTest : public ::testing::Test {
protected:
    // The message dialog is replaced by a function that stores the request and runs the action
    // whose caption equals `press` before it returns, so a command awaiting the dialog finds the
    // answer already given. If no caption matches, no action runs, which is how a test dismisses
    // the dialog.
    DerivedFieldValuesTest()
        : m_dependencies({.displayOptions = [this](QObject *, commands::MessageDialogRequest request) -> QCoro::Task<void> {
              shown.push_back(request);
              for (const auto &[caption, action] : request.actions)
                  if (caption == press)
                      action();
              co_return;
          }})
    {
        session.emplace(testing_support::FixtureServer::shared(), testing_support::SessionOptions{.apiVersion = "4.4.3"});
    }

    // Runs the command of the changed field as the record controller does, after a change to
    // `value`; answers the started reaction.
    std::unique_ptr<testing_support::StartedTask<void>> changed(meta::FieldState &state, const std::shared_ptr<meta::FieldState> &shared,
                                                                const meta::ChangePtr &change)
    {
        // The change goes onto the record first, and the command is chosen and asked afterwards.
        // The reaction therefore works on a record that already holds the new value, and refusing
        // it means taking the change back.
        state.performUpdate(change);
        const std::optional<commands::FieldCommand> command =
            commands::selectIntentToChangeFieldCommand(commands::fieldCommandRegistry(), *shared);
        EXPECT_TRUE(command);
        EXPECT_TRUE(command && command->commandAvailable(*shared)) << "the form lets the field be edited";
        EXPECT_TRUE(command && testing_support::runTask(command->fields().intentToChange(&context, *shared)));
        // The reaction is started but not run to its end, since one that waits for the clock would
        // not finish until the test advances it. The returned handle lets the test ask whether it
        // is done.
        auto task = std::make_unique<testing_support::StartedTask<void>>(command->fields().react(&context, shared));
        testing_support::processPendingEvents();
        return task;
    }

    testing_support::FakeClock clock;
    std::optional<testing_support::FixtureSession> session;
    std::vector<commands::MessageDialogRequest> shown;
    std::string press;
    QObject context;

private:
    // Last member, so it is set up after the vector and the string its dialog function uses and is
    // taken down before them.
    commands::ScopedCommandDependencies m_dependencies;
};

TEST_F(DerivedFieldValuesTest, TheModifyRateGivesTheReplacementCostAMomentLater)
{
    // The stored values agree with each other: 10 × (3 + 1) is 40. When the rate goes to 2 the
    // cost has to follow to 50, so a result of 40 would mean that the old rate was used.
    DerivedRecord asset(miravolt_api::ObjectType_Asset, {{"ModRate", decimalOf("1")},
                                                         {"RepRate", decimalOf("3")},
                                                         {"Measurement", std::make_shared<const meta::NumberValue>(10.0)},
                                                         {"RepCost", decimalOf("40")}});
    const auto rate = asset.field("ModRate", "Decimal");
    auto task = changed(*rate, rate, meta::makeUpdate(decimalOf("2")));
    // Stopping at 99 ms and then adding one more pins the delay to 100 ms; a cost written earlier
    // or later fails one of the two checks.
    clock.advance(99ms);
    EXPECT_FALSE(asset.pending("RepCost"));
    clock.advance(1ms);
    EXPECT_EQ(decimalIn(asset.record().currentValue("RepCost")), 50.0) << "10 × (3 + 2)";
    EXPECT_TRUE(task->isDone());

    // Back to the stored rate: the pending cost goes 0.3 s later.
    task = changed(*rate, rate, meta::makeNoChange());
    // The same bracket for the way back, 299 + 1 ms. Until the last step the cost of 50 is still
    // pending, although the rate it came from is already withdrawn.
    clock.advance(299ms);
    EXPECT_TRUE(asset.pending("RepCost"));
    clock.advance(1ms);
    EXPECT_FALSE(asset.pending("RepCost"));
    EXPECT_EQ(decimalIn(asset.record().currentValue("RepCost")), 40.0);

    // Without a measurement nothing can be worked out and nothing is written.
    DerivedRecord unmeasured(miravolt_api::ObjectType_Asset, {{"ModRate", decimalOf("1")},
                                                              {"RepRate", decimalOf("3")},
                                                              {"Measurement", std::make_shared<const meta::NumberValue>()},
                                                              {"RepCost", decimalOf("40")}});
    const auto other = unmeasured.field("ModRate", "Decimal");
    task = changed(*other, other, meta::makeUpdate(decimalOf("2")));
    // One second is longer than both delays above, so a missing cost means that none is coming,
    // not that it is late.
    clock.advance(1s);
    EXPECT_TRUE(task->isDone());
    EXPECT_FALSE(unmeasured.pending("RepCost"));
}

TEST_F(DerivedFieldValuesTest, ABatchDescriptionNamesTheFilterObjectAndTheDateOnTheNextTurn)
{
    const std::optional<miravolt_api::ObjectHeader> header =
        testing_support::runTask(record::fetchHeader(miravolt_api::ObjectType_Asset, 3));
    ASSERT_TRUE(header);
    const std::string name = header->objectname();
    const auto filter = std::make_shared<const meta::KeyValue>(
        std::make_shared<const miravolt_api::ObjectKey>(meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3})));
    // An empty expectation means the description must stay untouched. The first row starts without
    // a description and gets one built from the name and the new date. In the second the text
    // already contains the name, in capitals, and 30-06-2024, so nothing is written; the capitals
    // show that the comparison ignores case.
    for (const auto &[description, expected] : std::vector<std::pair<std::string, std::string>>{
             {"", "Batch Depreciation - " + name + "(30-06-2024)"},
             {"old " + QString::fromStdString(name).toUpper().toStdString() + " 30-06-2024", ""},
         }) {
        SCOPED_TRACE(description);
        DerivedRecord batch(miravolt_api::ObjectType_BatchDepreciation,
                            {{"FilterObjectKey", filter},
                             {"ValuationDate", dateOn(QDate(2024, 6, 1))},
                             {"BatchDescription", std::make_shared<const meta::StringValue>(description)}});
        const auto date = batch.field("ValuationDate", "Date");
        const auto task = changed(*date, date, meta::makeUpdate(dateOn(QDate(2024, 6, 30))));
        // The name has to be looked up first, which can take several turns of the event loop.
        // Events are processed once more after the task ends, so that a description written on the
        // following turn is on the record before the checks.
        testing_support::waitFor([&] { return task->isDone(); });
        testing_support::processPendingEvents();
        EXPECT_EQ(batch.pending("BatchDescription"), !expected.empty());
        if (!expected.empty()) {
            EXPECT_EQ(batch.record().currentValue("BatchDescription")->formattedValue(), expected);
        }
    }
    // Without a filter object nothing is looked up.
    DerivedRecord unfiltered(miravolt_api::ObjectType_BatchDepreciation,
                             {{"FilterObjectKey", std::make_shared<const meta::KeyValue>()},
                              {"ValuationDate", dateOn(QDate(2024, 6, 1))},
                              {"BatchDescription", std::make_shared<const meta::StringValue>("")}});
    const auto date = unfiltered.field("ValuationDate", "Date");
    const auto task = changed(*date, date, meta::makeUpdate(dateOn(QDate(2024, 6, 30))));
    // There is no waiting here: the task is done as soon as `changed` returns, because it has no
    // header to fetch.
    EXPECT_TRUE(task->isDone());
    EXPECT_FALSE(unfiltered.pending("BatchDescription"));
}

TEST_F(DerivedFieldValuesTest, AResponseDateAfterTheCompletionDateIsRefused)
{
    const std::string response = "Command.CompletionOptions.ResponseDate";
    const std::string completion = "Command.CompletionOptions.CompletionDate";
    // `otherPending` chooses where the date that is not edited, 5 January, comes from: a pending
    // change on the record, or the items held by the form's controller.
    struct Row {
        std::string name;
        std::string changedPath;
        meta::ValuePtr value;
        bool otherPending;
        bool refused;
    };
    // Equal dates pass: 5 January against 5 is kept, 6 against 5 is refused. The check works from
    // both sides, so moving the completion date to 4 January under a response of 5 January is
    // refused too.
    const std::vector<Row> rows{
        {"a day after the pending completion date", response, dateOn(QDate(2024, 1, 6)), true, true},
        {"a day after the form's completion date", response, dateOn(QDate(2024, 1, 6)), false, true},
        {"on the completion date", response, dateOn(QDate(2024, 1, 5)), true, false},
        {"a completion date before the response date", completion, dateOn(QDate(2024, 1, 4)), false, true},
        {"a timestamp without seconds or nanos is no date", response,
         std::make_shared<const meta::DateValue>(std::make_shared<const google::protobuf::Timestamp>()), true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        shown.clear();
        press = "OK";
        // The stored dates, 2 and 3 January, are not the ones to compare with. If the check used
        // them, a response on 5 January would be refused against 3, and a completion on 4 January
        // would pass against 2, both the opposite of what those rows expect.
        DerivedRecord form(miravolt_api::ObjectType_None, {{response, dateOn(QDate(2024, 1, 2))}, {completion, dateOn(QDate(2024, 1, 3))}});
        const auto other = form.field(row.changedPath == response ? completion : response, "Date");
        const meta::ValuePtr otherDate = row.changedPath == response ? dateOn(QDate(2024, 1, 5)) : dateOn(QDate(2024, 1, 5));
        if (row.otherPending)
            other->performUpdate(meta::makeUpdate(otherDate));
        else
            form.controller->items = std::vector<meta::FormFieldData>{{other->field(), other->field().name(), otherDate}};
        const auto state = form.field(row.changedPath, "Date");
        const auto task = changed(*state, state, meta::makeUpdate(row.value));
        EXPECT_TRUE(task->isDone());
        EXPECT_EQ(shown.size(), row.refused ? 1u : 0u);
        // `changed` has already put the new value on the record, so a refusal shows as the change
        // being taken back again.
        EXPECT_EQ(form.pending(row.changedPath), !row.refused);
        if (row.refused && !shown.empty()) {
            // Both texts name the response date first, whichever field was edited. In the fourth
            // row the response is the untouched 5 January and the completion is the new 4 January.
            const std::string expected = row.changedPath == response
                                             ? "The response date January 6, 2024 must be before the completion date January 5, 2024."
                                             : "The response date January 5, 2024 must be before the completion date January 4, 2024.";
            EXPECT_EQ(shown[0].message, expected);
            ASSERT_EQ(shown[0].actions.size(), 1u);
            EXPECT_EQ(shown[0].actions[0].first, "OK");
        }
    }
}

TEST_F(DerivedFieldValuesTest, TheSpecialTypeChangesOnlyAfterOk)
{
    // Cancel and a dismissed dialog have to end alike, with the change withdrawn. The empty
    // caption matches neither action, so nothing runs in the dialog.
    for (const auto &[answer, kept] : std::vector<std::pair<std::string, bool>>{{"OK", true}, {"Cancel", false}, {"", false}}) {
        SCOPED_TRACE(answer.empty() ? "dismissed" : answer);
        shown.clear();
        press = answer;
        DerivedRecord type(miravolt_api::ObjectType_AssetType, {{"PVXType", std::make_shared<const meta::BooleanValue>(false)}});
        const auto state = type.field("PVXType", "Boolean");
        const auto task = changed(*state, state, meta::makeUpdate(std::make_shared<const meta::BooleanValue>(true)));
        EXPECT_TRUE(task->isDone());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].message,
                  "Changing the 'Special Type' status of this Asset Type will result in the Miravolt Pavelux operating incorrectly! "
                  "\n\n Make sure you have backed up your database before you continue. \n\n Do you want to proceed?");
        ASSERT_EQ(shown[0].actions.size(), 2u);
        EXPECT_EQ(shown[0].actions[0].first, "Cancel");
        EXPECT_EQ(shown[0].actions[1].first, "OK");
        EXPECT_EQ(type.pending("PVXType"), kept);
    }
}

} // namespace derived_field_values_test
