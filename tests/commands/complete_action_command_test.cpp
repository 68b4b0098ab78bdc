// The action completion's rules (when it is offered and enabled, the master-action and the
// unchanged-measurement questions), its prepare step, its page and the page's submit sequence,
// over recording dialogs and a recording job monitor.
#include "command_test_support.h"
#include "record_builders.h"

#include "commands/command_dependencies.h"
#include "commands/command_for_record_model_page.h"
#include "commands/complete_action.h"
#include "commands/complete_action_record_model.h"

#include "api/session/session_dependencies.h"
#include "meta/records/change.h"
#include "meta/values/boolean_value.h"
#include "meta/values/enumeration_value.h"

#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "record/controller_seams.h"
#include "record/record_model.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/action_completion.pb.h"
#include "miravolt_software/api_v4/value.pb.h"

#include <gtest/gtest.h>

namespace complete_action_tests {

using namespace command_testing;
using commands::CommandForRecordModelPage;
using commands::CommandPageDialog;
using commands::FormState;
using commands::SendResult;
using commands::commandOf;
using miravolt_api::GetActionCompletionDetailsResponse;
using miravolt_api::ObjectType;

// In the cases below signPow is one more than the number of decimal places: (10, 2) is 1.0, (10,
// 1) is 10 and (10000, 3) is 100.00.
miravolt_api::Decimal decimal(std::int64_t numerator, std::int32_t signPow)
{
    miravolt_api::Decimal out;
    out.set_numerator(numerator);
    out.set_signpow(signPow);
    return out;
}

// Tests fill this by position, so the field order matters: {ActionType_Disposal, false, true} sets
// manualResidual. An empty {} stands for one plain disposal with no flag set, which raises no
// question on submit.
struct Detail {
    miravolt_api::ActionType type = miravolt_api::ActionType_Disposal;
    bool repeatable = false;
    // Ends up in mancalcres, which makes the submit sequence ask "Confirm Completion".
    bool manualResidual = false;
    // The options ask to complete with the measurement unchanged.
    bool unchanged = false;
};

// Each given Detail becomes one details entry, while the completion options belong to the
// response's single command. Two entries with unchanged set would therefore write the same
// options.
GetActionCompletionDetailsResponse detailsOf(std::vector<Detail> details)
{
    GetActionCompletionDetailsResponse out;
    for (const Detail &given : details) {
        miravolt_api::ActionCompletionDetails *detail = out.add_details();
        detail->set_actiontype(given.type);
        detail->set_isrepeatable(given.repeatable);
        detail->set_mancalcres(given.manualResidual);
        *detail->mutable_disposalprocess()->mutable_measurementafterdisposal() = decimal(50, 2);
        *detail->mutable_disposalprocess()->mutable_currentmeasurement() = decimal(6, 1);
        // Without this flag no options are written, and the differing 5.0 and 6 above lead to no
        // question. With it the options hold 60 with signPow 2, which is 6.0, against 6 with
        // signPow 1: equal values with different numerators, enough to trigger the measurement
        // question.
        if (given.unchanged) {
            miravolt_api::ActionCompletionOptions *options = out.mutable_command()->mutable_completionoptions();
            // The same id as the action in the key that formOf builds.
            options->set_actionid(5);
            options->set_markascompleted(true);
            *options->mutable_disposalprocess()->mutable_measurementafterdisposal() = decimal(60, 2);
            *options->mutable_disposalprocess()->mutable_currentmeasurement() = decimal(6, 1);
        }
    }
    return out;
}

// The record key is fixed to the complete_action command on action 5, whatever the details are.
// The response is moved into a shared const message, so a test can't alter it through the form
// afterwards.
FormState formOf(GetActionCompletionDetailsResponse details)
{
    return FormState(meta::RecordKey(meta::RecordType::Command, meta::objectKeyFor(ObjectType::ObjectType_Action, {.id = 5}),
                                     std::nullopt, std::nullopt, "complete_action"),
                     std::make_shared<const GetActionCompletionDetailsResponse>(std::move(details)));
}

// Replaces the dialogs, the route closing, the job monitor and the notification poster with
// recorders that write to one events list. Sharing the list is what lets a test check the order of
// steps across these different hooks. The hooks capture the fixture, and the members that hold
// them are declared after the logs, so they are destroyed before them.
class CompleteActionTest : public ::testing::Test {
protected:
    CompleteActionTest()
        : m_dependencies({
              .popRoute = [this](QObject *) -> QObject * {
                  // Logged as "close". The null return means the steps after it get no context
                  // object to work with.
                  events.push_back("close");
                  return nullptr;
              },
              .showCommandPageInDialog = [this](QObject *, std::shared_ptr<const CommandForRecordModelPage> page,
                                                CommandPageDialog dialog) -> QCoro::Task<void> {
                  // The page is kept for the test to inspect instead of being shown, and the task
                  // ends at once as if the dialog had been closed.
                  pages.push_back({std::move(page), dialog});
                  co_return;
              },
              .confirmationDialog = [this](QObject *, std::string title,
                                           std::string text) -> QCoro::Task<std::optional<bool>> {
                  // The title goes into the shared log, so the expected event for a question is
                  // its exact title. The body text is kept apart in texts.
                  events.push_back(title);
                  texts.push_back(text);
                  // Two questions share this dialog and are told apart by title. Any title other
                  // than "Confirm Completion" gets the measurement answer.
                  co_return title == "Confirm Completion" ? residualAnswer : measurementAnswer;
              },
              .masterActionDialog = [this](QObject *) -> QCoro::Task<std::optional<commands::MasterActionTicks>> {
                  events.push_back("master action");
                  co_return ticks;
              },
              .bulkActionCompletionForm = [this](QObject *, FormState, commands::SendFunction) -> QCoro::Task<void> {
                  events.push_back("bulk form");
                  co_return;
              },
          })
    {
        // The previous monitor is kept so that the destructor can put it back. The event holds the
        // job id and the record key, which shows the job is followed for the right record.
        m_previousMonitor = record::installMonitorJob(
            [this](const miravolt_api::JobKey &job, const meta::RecordKey &key, record::JobCompletion) {
                events.push_back("monitor " + job.job_id() + " " + key.toString());
            });
        // The suffix appears when alwaysShow is set, so an expected plain "notify" also checks
        // that the flag is off.
        m_previousPoster = meta::setNotificationPoster([this](const meta::UnknownErrorNotification &notification) {
            events.push_back(std::string("notify") + (notification.alwaysShow ? " always" : ""));
        });
    }
    // The body runs before the members are destroyed, so both global hooks that capture this
    // fixture are gone while it is still whole.
    ~CompleteActionTest() override
    {
        record::installMonitorJob(m_previousMonitor);
        meta::setNotificationPoster(m_previousPoster);
    }

    // The form is ignored and the result comes from answer, which is read when the send runs, not
    // when this function is called.
    commands::SendFunction recordingSend()
    {
        return [this](FormState) -> QCoro::Task<SendResult> {
            events.push_back("send");
            co_return answer;
        };
    }

    std::vector<std::string> events;
    std::vector<std::pair<std::shared_ptr<const CommandForRecordModelPage>, CommandPageDialog>> pages;
    std::vector<std::string> texts;
    // Empty stands for "no" or a tap outside the master-action dialog. A value, even with no box
    // ticked, stands for "yes".
    std::optional<commands::MasterActionTicks> ticks;
    // For both answers nullopt means the question was closed without a choice. They default to
    // true, so a test that doesn't set them passes the questions.
    std::optional<bool> measurementAnswer = true;
    std::optional<bool> residualAnswer = true;
    SendResult answer = SendResult::empty();

private:
    commands::ScopedCommandDependencies m_dependencies;
    record::JobStarter m_previousMonitor;
    meta::NotificationPoster m_previousPoster;
};

// The number of details decides the form: one opens the page in a dialog, two go to the bulk form.
TEST_F(CompleteActionTest, OneDetailOpensTheSingleFormInAScreenSizedDialogAndTwoTheBulkForm)
{
    const commands::RecordCommandPtr command = commands::newCompleteActionCommand();
    EXPECT_EQ(command->id(), "complete_action");
    EXPECT_EQ(command->caption(), "Complete Action");
    // The inner braces are one default Detail, so the response has exactly one entry.
    testing_support::runTask(command->prepareCommand(nullptr, formOf(detailsOf({{}})), recordingSend()));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].first->title(), "Complete Action");
    EXPECT_TRUE(pages[0].second.barrierDismissible);
    EXPECT_DOUBLE_EQ(pages[0].second.widthFraction, 1.0);
    EXPECT_DOUBLE_EQ(pages[0].second.heightFraction, 1.0);
    EXPECT_FALSE(pages[0].second.rootNavigator);
    EXPECT_TRUE(events.empty()) << "nothing is sent before the page's submit";

    testing_support::runTask(command->prepareCommand(nullptr, formOf(detailsOf({{}, {}})), recordingSend()));
    // The count is still 1 from the first call, so the bulk form opened without another page.
    EXPECT_EQ(pages.size(), 1u);
    EXPECT_EQ(events, std::vector<std::string>{"bulk form"});
}

TEST_F(CompleteActionTest, ThePageTakesTheMultiCompleteModelWhenItAnswersOneElseTheSingleForm)
{
    std::vector<std::string> built;
    // The last argument is asked for a model first. It returns null here, which must lead to the
    // single form's model and not to an empty page.
    const auto page = commands::commandForRecordModelPage(formOf(detailsOf({{}})), recordingSend(), nullptr,
                                                          [&](const meta::RecordKey &, const GetActionCompletionDetailsResponse &) {
                                                              built.push_back("multi");
                                                              return std::unique_ptr<record::RecordModel>();
                                                          });
    const std::unique_ptr<record::RecordModel> model = page->selectModel(page->getRecordKey());
    EXPECT_EQ(built, std::vector<std::string>{"multi"});
    EXPECT_NE(dynamic_cast<commands::CompleteActionRecordModel *>(model.get()), nullptr)
        << "a multi model that answers none falls back to the single form's";
    const auto single = commands::commandForRecordModelPage(formOf(detailsOf({{}})), recordingSend(), nullptr);
    // The model is a temporary that lives to the end of the full expression, long enough for the
    // cast result to be compared with null.
    EXPECT_NE(dynamic_cast<commands::CompleteActionRecordModel *>(single->selectModel(single->getRecordKey()).get()), nullptr);
}

// Each row gives the exact list of events, so a missing, extra or misplaced step fails. A declined
// or closed question must leave neither "close" nor "send" behind it, which keeps the page open
// with nothing sent.
TEST_F(CompleteActionTest, TheSubmitSequenceAsksInOrderThenClosesSendsAndFollowsTheJob)
{
    using miravolt_api::ActionType_Disposal;
    using miravolt_api::ActionType_Master;
    // The key does not depend on the details, so an empty response is enough to get the text the
    // monitor event ends with.
    const std::string key = formOf({}).recordKey().toString();
    miravolt_api::JobKey job;
    job.set_job_id("job-7");
    struct Case {
        std::string what;
        std::vector<Detail> details;
        std::optional<bool> measurement;
        std::optional<bool> residual;
        SendResult answer;
        std::vector<std::string> expected;
    };
    // In the first row ticks stays empty, so the master-action question is answered "no" and the
    // sequence still closes and sends: that question can't stop a completion. A job key in the
    // result starts the monitor, an empty result ends after the send, and an error posts a
    // notification once the page is already closed.
    const std::vector<Case> cases{
        {"master with a repeatable sub-action", {{ActionType_Master}, {ActionType_Disposal, true}}, true, true,
         SendResult::success(std::make_shared<const miravolt_api::JobKey>(job)),
         {"master action", "close", "send", "monitor job-7 " + key}},
        {"repeatable without a master", {{ActionType_Disposal, true}}, true, true, SendResult::empty(),
         {"close", "send"}},
        {"measurement check declined", {{ActionType_Disposal, false, false, true}}, false, true, SendResult::empty(),
         {"Confirm Disposal Action Completion"}},
        {"measurement check confirmed", {{ActionType_Disposal, false, false, true}}, true, true, SendResult::empty(),
         {"Confirm Disposal Action Completion", "close", "send"}},
        {"residual declined", {{ActionType_Disposal, false, true}}, true, false, SendResult::empty(),
         {"Confirm Completion"}},
        {"residual question closed", {{ActionType_Disposal, false, true}}, true, std::nullopt, SendResult::empty(),
         {"Confirm Completion"}},
        {"residual confirmed, send refused", {{ActionType_Disposal, false, true}}, true, true,
         SendResult(std::make_shared<const meta::Err>(meta::ErrStatusCode::cancelled, "refused")),
         {"Confirm Completion", "close", "send", "notify"}},
    };
    for (const Case &c : cases) {
        // All rows share one fixture, so the log has to be emptied before each.
        events.clear();
        measurementAnswer = c.measurement;
        residualAnswer = c.residual;
        answer = c.answer;
        testing_support::runTask(commands::submitActionCompletion(nullptr, formOf(detailsOf(c.details)), recordingSend()));
        EXPECT_EQ(events, c.expected) << c.what;
    }
}

meta::ValuePtr flag(bool value)
{
    return std::make_shared<const meta::BooleanValue>(value);
}

meta::ValuePtr actionType(std::int64_t type)
{
    return std::make_shared<const meta::EnumerationValue>(type);
}

// Being offered and being enabled are separate checks. CanComplete and a nonzero asset decide the
// first in these rows, while the action type and a pending change decide the second.
TEST_F(CompleteActionTest, TheCommandIsOfferedForCompletableActionsAndEnabledByTypeAndPendingChanges)
{
    const commands::RecordCommandPtr command = commands::newCompleteActionCommand();
    const miravolt_api::ObjectKey key = meta::objectKeyFor(ObjectType::ObjectType_Action, {.id = 5});
    const meta::ValuePtr asset = record_testing::integer(3);
    // The enabled value is compared just for rows where the command is available; in the others it
    // is a filler.
    struct Case {
        std::string what;
        std::vector<meta::RecordFieldMap::Entry> fields;
        bool pendingChange;
        bool offline;
        bool available;
        bool enabled;
    };
    // Action type 0 is one of the enabled types listed below, so it can't be the cause of a false
    // in these rows. A null asset and an asset id of 0 both count as having no asset.
    std::vector<Case> cases{
        {"cannot complete", {{"CanComplete", flag(false)}, {"AssetID", asset}, {"ActionType", actionType(0)}}, false, false, false, false},
        {"no asset", {{"CanComplete", flag(true)}, {"AssetID", nullptr}, {"ActionType", actionType(0)}}, false, false, false, false},
        {"asset id 0", {{"CanComplete", flag(true)}, {"AssetID", record_testing::integer(0)}, {"ActionType", actionType(0)}}, false, false, false, false},
        {"pending change online", {{"CanComplete", flag(true)}, {"AssetID", asset}, {"ActionType", actionType(0)}}, true, false, true, false},
        {"pending change offline", {{"CanComplete", flag(true)}, {"AssetID", asset}, {"ActionType", actionType(0)}}, true, true, true, true},
    };
    // These types keep the command visible but disabled, and 9999 covers a number far outside the
    // others used here.
    for (const std::int64_t type : {7, 8, 10, 9999})
        cases.push_back({"type " + std::to_string(type),
                         {{"CanComplete", flag(true)}, {"AssetID", asset}, {"ActionType", actionType(type)}}, false, false, true, false});
    for (const std::int64_t type : {9, 0, 1, 11, 2, 3, 6, 5, 4})
        cases.push_back({"type " + std::to_string(type),
                         {{"CanComplete", flag(true)}, {"AssetID", asset}, {"ActionType", actionType(type)}}, false, false, true, true});
    // Saved once, both as the base for each row and for the restore at the end. The "pending
    // change online" row relies on it not reporting offline mode.
    const api::SessionDependencies online = api::SessionDependencies::current();
    for (const Case &c : cases) {
        meta::Record record = record_testing::loadedRecord(key, c.fields);
        // The change moves the type from 0 to 1, and both are enabled types. The pending change
        // itself is therefore what disables the command online, and going offline lifts that.
        if (c.pendingChange) {
            meta::ChangeMap changes;
            changes.set("ActionType", meta::makeUpdate(actionType(1)));
            record = record.updated(changes);
        }
        // A fresh copy for each row keeps the offline override of one row out of the next.
        api::SessionDependencies dependencies = online;
        if (c.offline)
            dependencies.offlineModeActive = [] { return true; };
        api::SessionDependencies::install(dependencies);
        const record::CallerParameters caller{.recordKey = record.recordKey(), .record = record};
        EXPECT_EQ(command->commandAvailable(caller), c.available) << c.what;
        if (c.available) {
            EXPECT_EQ(command->commandEnabled(caller), c.enabled) << c.what;
        }
    }
    api::SessionDependencies::install(online);
}

TEST_F(CompleteActionTest, TheMasterActionQuestionWritesItsTicksOnlyOnYes)
{
    // A master together with a repeatable sub-action is the combination that brings up the
    // question, as in the submit sequence's first row.
    const FormState form = formOf(detailsOf({{miravolt_api::ActionType_Master}, {miravolt_api::ActionType_Unscheduled, true}}));
    // The serialized bytes allow a comparison of the whole message, including fields this test
    // doesn't name.
    const std::string before = form.command()->SerializeAsString();

    // An answer of "yes" with neither box ticked.
    ticks = commands::MasterActionTicks{};
    const FormState yes = testing_support::runTask(commands::createMasterActionDialogBox(nullptr, form));
    const miravolt_api::ActionCompletionOptions &options =
        commandOf<GetActionCompletionDetailsResponse>(yes).command().completionoptions();
    ASSERT_TRUE(options.has_masterprocess());
    EXPECT_TRUE(options.masterprocess().createmasterforrepeatablesubactions().value());
    // Presence is checked apart from the value: an unticked box must be written as an explicit
    // false, since an unset field would read as false too.
    EXPECT_TRUE(options.masterprocess().has_copyuserfieldstosucceedingactions());
    EXPECT_FALSE(options.masterprocess().copyuserfieldstosucceedingactions().value());
    EXPECT_FALSE(options.masterprocess().copydocumentstosucceedingactions().value());
    // The two ticks are written twice, inside the master process and on the options themselves, so
    // both places are checked.
    ASSERT_TRUE(options.has_copyuserfieldstosucceedingactions() && options.has_copydocumentstosucceedingactions());
    EXPECT_FALSE(options.copyuserfieldstosucceedingactions().value());
    EXPECT_FALSE(options.copydocumentstosucceedingactions().value());

    ticks = commands::MasterActionTicks{.copyUserFields = true, .copyDocumentLinks = false};
    const FormState ticked = testing_support::runTask(commands::createMasterActionDialogBox(nullptr, form));
    EXPECT_TRUE(commandOf<GetActionCompletionDetailsResponse>(ticked).command().completionoptions().copyuserfieldstosucceedingactions().value());

    ticks.reset();
    // The same form has been through two "yes" runs by now, so matching the first bytes also shows
    // that those runs returned changed copies and left the form alone.
    const FormState no = testing_support::runTask(commands::createMasterActionDialogBox(nullptr, form));
    EXPECT_EQ(no.command()->SerializeAsString(), before) << "no or a tap outside changes nothing";
}

// The question is due when a disposal that is marked as completed, and not completed already, has
// a nonzero current measurement equal in value to the new one. The first rows each break one of
// these conditions.
TEST_F(CompleteActionTest, TheUnchangedMeasurementQuestionComparesExactValues)
{
    using miravolt_api::ActionType_Disposal;
    struct Case {
        std::string what;
        miravolt_api::ActionType type;
        bool completed;
        bool markAsCompleted;
        miravolt_api::Decimal after;
        miravolt_api::Decimal current;
        bool subActions;
        bool asked;
    };
    // Two rows guard against comparing numerators: (10, 2) is 1.0 and differs from (10, 1), which
    // is 10, while (10000, 3) is 100.00 and equals (100, 1), which is 100. The zero row has equal
    // values too, yet must not ask.
    const std::vector<Case> cases{
        {"no disposal", miravolt_api::ActionType_Unscheduled, false, true, decimal(100, 1), decimal(100, 1), false, false},
        {"already completed", ActionType_Disposal, true, true, decimal(100, 1), decimal(100, 1), false, false},
        {"not marked as completed", ActionType_Disposal, false, false, decimal(100, 1), decimal(100, 1), false, false},
        {"current measurement 0", ActionType_Disposal, false, true, decimal(0, 1), decimal(0, 1), false, false},
        {"different measurements", ActionType_Disposal, false, true, decimal(90, 1), decimal(100, 1), false, false},
        {"1.0 against 10, equal numerators", ActionType_Disposal, false, true, decimal(10, 2), decimal(10, 1), false, false},
        {"equal measurements", ActionType_Disposal, false, true, decimal(100, 1), decimal(100, 1), false, true},
        {"100.00 against 100", ActionType_Disposal, false, true, decimal(10000, 3), decimal(100, 1), false, true},
        {"the first sub-action's options", ActionType_Disposal, false, true, decimal(100, 1), decimal(100, 1), true, true},
    };
    for (const Case &c : cases) {
        GetActionCompletionDetailsResponse details;
        details.add_details()->set_actiontype(c.type);
        miravolt_api::ActionCompletionOptions options;
        // The id shows up in the question's text, so 2 or 7 reveals which options the check used.
        options.set_actionid(c.subActions ? 2 : 7);
        options.set_completed(c.completed);
        options.set_markascompleted(c.markAsCompleted);
        *options.mutable_disposalprocess()->mutable_measurementafterdisposal() = c.after;
        *options.mutable_disposalprocess()->mutable_currentmeasurement() = c.current;
        if (c.subActions) {
            *details.mutable_command()->add_subactioncompletionoptions() = options;
            // The main options get an id but no measurements, so the question can come just from
            // the sub-action's entry.
            details.mutable_command()->mutable_completionoptions()->set_actionid(7);
        } else {
            *details.mutable_command()->mutable_completionoptions() = options;
        }
        // Each row runs with yes, no and a closed dialog.
        for (const std::optional<bool> answer : {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
            events.clear();
            texts.clear();
            measurementAnswer = answer;
            const bool goesOn = testing_support::runTask(commands::confirmUnchangedMeasurement(nullptr, formOf(details)));
            // When no question is due the result must be true even with a prepared answer of no,
            // which shows that the answer was not consulted.
            if (!c.asked) {
                EXPECT_TRUE(goesOn) << c.what;
                EXPECT_TRUE(events.empty()) << c.what;
                continue;
            }
            // Closing the dialog without a choice counts as no.
            EXPECT_EQ(goesOn, answer.value_or(false)) << c.what;
            // Stops the test before texts[0] is read, since that entry exists only if the dialog
            // was shown.
            ASSERT_EQ(events, std::vector<std::string>{"Confirm Disposal Action Completion"}) << c.what;
            EXPECT_EQ(texts[0], "The new asset measurement is the same as the old measurement for " +
                                    std::string(c.subActions ? "2" : "7") + ".\nDo you wish to continue?")
                << c.what;
        }
    }
}

} // namespace complete_action_tests
