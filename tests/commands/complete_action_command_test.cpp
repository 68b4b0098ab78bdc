// The action completion's prepare step, its page and the page's submit sequence, over scripted
// parts of the completion, recording dialogs and a recording job monitor.
#include "command_test_support.h"
#include "record_builders.h"

#include "commands/command_dependencies.h"
#include "commands/command_for_record_model_page.h"
#include "commands/complete_action.h"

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
using miravolt_api::GetActionCompletionDetailsResponse;
using miravolt_api::ObjectType;

miravolt_api::Decimal decimal(std::int64_t numerator, std::int32_t signPow)
{
    miravolt_api::Decimal out;
    out.set_numerator(numerator);
    out.set_signpow(signPow);
    return out;
}

struct Detail {
    miravolt_api::ActionType type = miravolt_api::ActionType_Disposal;
    bool repeatable = false;
    bool manualResidual = false;
};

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
    }
    return out;
}

FormState formOf(GetActionCompletionDetailsResponse details)
{
    return FormState(meta::RecordKey(meta::RecordType::Command, meta::objectKeyFor(ObjectType::ObjectType_Action, {.id = 5}),
                                     std::nullopt, std::nullopt, "complete_action"),
                     std::make_shared<const GetActionCompletionDetailsResponse>(std::move(details)));
}

class CompleteActionTest : public ::testing::Test {
protected:
    CompleteActionTest()
        : m_dependencies({
              .popRoute = [this](QObject *) -> QObject * {
                  events.push_back("close");
                  return nullptr;
              },
              .showCommandPageInDialog = [this](QObject *, std::shared_ptr<const CommandForRecordModelPage> page,
                                                CommandPageDialog dialog) -> QCoro::Task<void> {
                  pages.push_back({std::move(page), dialog});
                  co_return;
              },
              .confirmationDialog = [this](QObject *, std::string title, std::string) -> QCoro::Task<std::optional<bool>> {
                  events.push_back(title);
                  co_return residualAnswer;
              },
          })
    {
        commands::ActionCompletionParts::install({
            .bulkActionCompletionForm = [this](QObject *, FormState, commands::SendFunction) -> QCoro::Task<void> {
                events.push_back("bulk form");
                co_return;
            },
            .repeatableSubActionsDialog = [this](QObject *, FormState form) -> QCoro::Task<FormState> {
                events.push_back("repeatable");
                co_return form;
            },
            .confirmUnchangedMeasurement = [this](QObject *, FormState) -> QCoro::Task<bool> {
                events.push_back("unchanged measurement");
                co_return measurementAnswer;
            },
        });
        m_previousMonitor = record::installMonitorJob(
            [this](const miravolt_api::JobKey &job, const meta::RecordKey &key, record::JobCompletion) {
                events.push_back("monitor " + job.job_id() + " " + key.toString());
            });
        m_previousPoster = meta::setNotificationPoster([this](const meta::UnknownErrorNotification &notification) {
            events.push_back(std::string("notify") + (notification.alwaysShow ? " always" : ""));
        });
    }
    ~CompleteActionTest() override
    {
        commands::ActionCompletionParts::install({});
        record::installMonitorJob(m_previousMonitor);
        meta::setNotificationPoster(m_previousPoster);
    }

    commands::SendFunction recordingSend()
    {
        return [this](FormState) -> QCoro::Task<SendResult> {
            events.push_back("send");
            co_return answer;
        };
    }

    std::vector<std::string> events;
    std::vector<std::pair<std::shared_ptr<const CommandForRecordModelPage>, CommandPageDialog>> pages;
    bool measurementAnswer = true;
    std::optional<bool> residualAnswer = true;
    SendResult answer = SendResult::empty();

private:
    commands::ScopedCommandDependencies m_dependencies;
    record::JobStarter m_previousMonitor;
    meta::NotificationPoster m_previousPoster;
};

TEST_F(CompleteActionTest, OneDetailOpensTheSingleFormInAScreenSizedDialogAndTwoTheBulkForm)
{
    const commands::RecordCommandPtr command = commands::newCompleteActionCommand();
    EXPECT_EQ(command->id(), "complete_action");
    EXPECT_EQ(command->caption(), "Complete Action");
    testing_support::runTask(command->prepareCommand(nullptr, formOf(detailsOf({{}})), recordingSend()));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].first->title(), "Complete Action");
    EXPECT_TRUE(pages[0].second.barrierDismissible);
    EXPECT_DOUBLE_EQ(pages[0].second.widthFraction, 1.0);
    EXPECT_DOUBLE_EQ(pages[0].second.heightFraction, 1.0);
    EXPECT_FALSE(pages[0].second.rootNavigator);
    EXPECT_TRUE(events.empty()) << "nothing is sent before the page's submit";

    testing_support::runTask(command->prepareCommand(nullptr, formOf(detailsOf({{}, {}})), recordingSend()));
    EXPECT_EQ(pages.size(), 1u);
    EXPECT_EQ(events, std::vector<std::string>{"bulk form"});
}

TEST_F(CompleteActionTest, ThePageTakesTheMultiCompleteModelWhenItAnswersOne)
{
    std::vector<std::string> built;
    commands::ActionCompletionParts::install({.completeActionRecordModel = [&](const meta::RecordKey &, const GetActionCompletionDetailsResponse &) {
        built.push_back("single");
        return std::unique_ptr<record::RecordModel>();
    }});
    const auto page = commands::commandForRecordModelPage(formOf(detailsOf({{}})), recordingSend(), nullptr,
                                                          [&](const meta::RecordKey &, const GetActionCompletionDetailsResponse &) {
                                                              built.push_back("multi");
                                                              return std::unique_ptr<record::RecordModel>();
                                                          });
    page->selectModel(page->getRecordKey());
    EXPECT_EQ(built, (std::vector<std::string>{"multi", "single"})) << "a multi model that answers none falls back";
}

TEST_F(CompleteActionTest, TheSubmitSequenceAsksInOrderThenClosesSendsAndFollowsTheJob)
{
    using miravolt_api::ActionType_Disposal;
    using miravolt_api::ActionType_Master;
    const std::string key = formOf({}).recordKey().toString();
    miravolt_api::JobKey job;
    job.set_job_id("job-7");
    struct Case {
        std::string what;
        std::vector<Detail> details;
        bool measurement;
        std::optional<bool> residual;
        SendResult answer;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"master with a repeatable sub-action", {{ActionType_Master}, {ActionType_Disposal, true}}, true, true,
         SendResult::success(std::make_shared<const miravolt_api::JobKey>(job)),
         {"repeatable", "unchanged measurement", "close", "send", "monitor job-7 " + key}},
        {"repeatable without a master", {{ActionType_Disposal, true}}, true, true, SendResult::empty(),
         {"unchanged measurement", "close", "send"}},
        {"measurement check declined", {{}}, false, true, SendResult::empty(), {"unchanged measurement"}},
        {"residual declined", {{ActionType_Disposal, false, true}}, true, false, SendResult::empty(),
         {"unchanged measurement", "Confirm Completion"}},
        {"residual question closed", {{ActionType_Disposal, false, true}}, true, std::nullopt, SendResult::empty(),
         {"unchanged measurement", "Confirm Completion"}},
        {"residual confirmed, send refused", {{ActionType_Disposal, false, true}}, true, true,
         SendResult(std::make_shared<const meta::Err>(meta::ErrStatusCode::cancelled, "refused")),
         {"unchanged measurement", "Confirm Completion", "close", "send", "notify"}},
    };
    for (const Case &c : cases) {
        events.clear();
        measurementAnswer = c.measurement;
        residualAnswer = c.residual;
        answer = c.answer;
        testing_support::runTask(commands::submitActionCompletion(nullptr, formOf(detailsOf(c.details)), recordingSend()));
        EXPECT_EQ(events, c.expected) << c.what;
    }
}

TEST_F(CompleteActionTest, TheCommandIsNotOfferedUntilTheCompletionPartsAreInstalled)
{
    meta::Record record = record_testing::loadedRecord(meta::objectKeyFor(ObjectType::ObjectType_Action, {.id = 5}), {});
    const record::CallerParameters caller{.recordKey = record.recordKey(), .record = record};
    commands::ActionCompletionParts::install({});
    EXPECT_FALSE(commands::newCompleteActionCommand()->commandAvailable(caller));
    commands::ActionCompletionParts::install({.available = commands::commandAlwaysMatches});
    EXPECT_TRUE(commands::newCompleteActionCommand()->commandAvailable(caller));
}

} // namespace complete_action_tests
