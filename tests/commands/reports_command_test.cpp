// The reports command against the fixture server: when it is offered, the report list it asks
// for, the choice, the page's dialog and its send.
#include "command_test_support.h"
#include "record_builders.h"

#include "commands/command_dependencies.h"
#include "commands/command_for_record_model_page.h"
#include "commands/record_command_registry.h"
#include "commands/reports_command.h"

#include "meta/settings/unknown_error_notification.h"
#include "record/record_model.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "wire/forms/text_form.h"

#include "api/session/miravolt_api_session.h"
#include "miravolt_software/api_v4/system.pb.h"

#include "miravolt_software/api_v4/report.pb.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace reports_command_tests {

using namespace command_testing;
using commands::CommandForRecordModelPage;
using commands::CommandPageDialog;
using miravolt_api::ObjectType;
using testing_support::FixtureServer;

// A session on the fixture server of `version` whose features report the work-order preview or not.
api::SessionModel reportsSessionModel(FixtureServer &server, std::string version, bool preview)
{
    // Starts from a model connected to the fixture server, so only the version and the preview
    // feature differ from an ordinary session.
    const api::SessionModel base = testing_support::connectedSessionModel(
        server.baseUrl(), server.apiToken(QStringLiteral("demo@harbourside.test")), {.apiVersion = std::move(version)});
    // The model is changed by copying its fields, altering the copy and building a new object from
    // it: first the inner API session, then the outer model around it.
    api::MiravoltApiSession::Fields apiFields = base.apiSession()->fields();
    // A fresh message rather than a changed copy, so the preview flag is the only feature set and
    // no other feature can influence the offer.
    auto features = std::make_shared<miravolt_api::AvailableFeatures>();
    features->set_previewworkorder(preview);
    apiFields.availableFeatures = features;
    api::SessionModel::Fields fields = base.fields();
    fields.apiSession = api::MiravoltApiSession(std::move(apiFields));
    return api::SessionModel(std::move(fields));
}

// The record has no fields at all, not even a permission, so the reports command has to decide
// from the type and the session.
record::CallerParameters caller(ObjectType type, int id)
{
    meta::Record record = record_testing::loadedRecord(meta::objectKeyFor(type, {.id = id}), {});
    return record::CallerParameters{.recordKey = record.recordKey(), .record = record};
}

// Runs the command against the real calls of the fixture server and replaces only what would need
// a window: the notice, the page dialog, the list selector and the busy sign. Each replacement
// records what it was given and completes at once. Errors and page models are caught through two
// global hooks, which the fixture puts back at the end.
class ReportsCommandTest : public ::testing::Test {
protected:
    // The replacements write to lists of the fixture and are called only when a command runs, by
    // which time the body below has connected the session.
    ReportsCommandTest()
        : m_dependencies({
              .displayOptions = [this](QObject *, commands::MessageDialogRequest request) -> QCoro::Task<void> {
                  notices.push_back(request.message);
                  co_return;
              },
              .showCommandPageInDialog = [this](QObject *, std::shared_ptr<const CommandForRecordModelPage> page,
                                                CommandPageDialog dialog) -> QCoro::Task<void> {
                  // Keeps the page after the dialog has "closed", so a test can go on to open its
                  // model and send its form.
                  pages.push_back({std::move(page), dialog});
                  co_return;
              },
              .selectFromList = [this](QObject *, commands::ListChoiceRequest request) -> QCoro::Task<std::optional<std::size_t>> {
                  choices.push_back(request);
                  events.push_back("choose");
                  // An index into the request's items; without a value the selector counts as
                  // cancelled.
                  co_return choose;
              },
              .showBusy = [this](QObject *) -> std::shared_ptr<void> {
                  // The call count in the text shows where the list request falls: "busy after 0
                  // calls" followed by "idle after 1 calls" means that exactly one call was made
                  // while the sign was up.
                  events.push_back("busy after " + std::to_string(listCalls()) + " calls");
                  // A shared pointer made from null with a deleter still runs that deleter when
                  // its last owner lets go. The "idle" event therefore marks the moment the
                  // command releases the sign.
                  return std::shared_ptr<void>(nullptr, [this](void *) {
                      events.push_back("idle after " + std::to_string(listCalls()) + " calls");
                  });
              },
          })
    {
        server.reset();
        connect("4.4.2", true);
        // The setter hands back the poster that was there before, which the destructor needs.
        m_previousPoster = meta::setNotificationPoster([this](const meta::UnknownErrorNotification &notification) {
            posted.push_back(notification);
        });
        // Notes the report's name and returns no model: the tests only check which report a model
        // was asked for.
        m_previousFactory = commands::setReportsRecordModelFactory(
            [this](const meta::RecordKey &, const miravolt_api::LoadReportCommand &, const miravolt_api::GetReportsByObjectTypeResult &,
                   const miravolt_api::Report &report) -> std::unique_ptr<record::RecordModel> {
                modelsFor.push_back(report.reportname());
                return nullptr;
            });
    }
    // Both hooks are global and point into this fixture, so they must be replaced before it is
    // gone, or the next posted error or opened page would use a dead object.
    ~ReportsCommandTest() override
    {
        meta::setNotificationPoster(m_previousPoster);
        commands::setReportsRecordModelFactory(m_previousFactory);
    }

    void connect(std::string version, bool preview)
    {
        // Ends the old session first. With emplace alone the new model would be built, with its
        // calls to the server, while the old session was still in place.
        session.reset();
        session.emplace(reportsSessionModel(server, std::move(version), preview));
    }

    void run(const commands::RecordCommandPtr &command, const record::CallerParameters &parameters)
    {
        // Lives until runTask has finished, so the command can use it through the whole run.
        QObject context;
        testing_support::runTask(command->run(&context, parameters, nullptr));
    }

    // Read from the server's journal, so calls that end in an error are counted as well.
    qsizetype listCalls() { return server.journal("ReportService/GetReportsByObjectType").size(); }

    FixtureServer &server = FixtureServer::shared();
    std::optional<testing_support::ScopedSession> session;
    std::vector<std::string> events;
    FakeCommandStore store;
    // Unset means the selector is cancelled, which is how a test starts.
    std::optional<std::size_t> choose;
    std::vector<commands::ListChoiceRequest> choices;
    std::vector<std::pair<std::shared_ptr<const CommandForRecordModelPage>, CommandPageDialog>> pages;
    std::vector<std::string> notices;
    std::vector<meta::UnknownErrorNotification> posted;
    std::vector<std::string> modelsFor;

private:
    // Declared after the lists its replacements write to, so it is destroyed before them.
    commands::ScopedCommandDependencies m_dependencies;
    meta::NotificationPoster m_previousPoster;
    commands::ReportsRecordModelFactory m_previousFactory;
};

TEST_F(ReportsCommandTest, TheCommandIsOfferedFromApi442WithTheWorkOrderPreview)
{
    const commands::RecordCommandPtr command = commands::newReportsCommand();
    EXPECT_EQ(command->id(), "reports");
    EXPECT_EQ(command->caption(), "Reports");
    // Both levels are checked before the code point is read through them.
    ASSERT_TRUE(command->icon().glyph && command->icon().glyph->glyph);
    EXPECT_EQ(command->icon().glyph->glyph->codePoint, 0xF478);
    for (const ObjectType type : {ObjectType::ObjectType_Action, ObjectType::ObjectType_Asset, ObjectType::ObjectType_Defect,
                                  ObjectType::ObjectType_Request})
        EXPECT_TRUE(command->commandAvailable(caller(type, 3))) << type;
    EXPECT_FALSE(command->commandAvailable(caller(ObjectType::ObjectType_Contractor, 3)));
    // Each condition is broken alone: here the preview is there but the version is too low, and
    // below the version is high enough but the preview is missing.
    connect("4.4.1", true);
    EXPECT_FALSE(command->commandAvailable(caller(ObjectType::ObjectType_Asset, 3)));
    connect("4.4.3", false);
    EXPECT_FALSE(command->commandAvailable(caller(ObjectType::ObjectType_Asset, 3)));
}

TEST_F(ReportsCommandTest, TheChosenReportOpensItsPageInAFixedDialogOnTheRootNavigator)
{
    // The second of the two reports, so the page title below also shows that the index is applied
    // and not simply the first report taken.
    choose = 1;
    run(commands::newReportsCommand(), caller(ObjectType::ObjectType_Asset, 3));
    const QJsonArray asked = server.journal("ReportService/GetReportsByObjectType");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].toObject()["request"].toObject()["ObjectType"].toString(), "ObjectType_Asset");
    // The ordinary command asks for the list of reports; only the one built with the request form
    // flag sets this field.
    EXPECT_FALSE(asked[0].toObject()["request"].toObject()["ShouldLoadRequestFormReport"].toBool());
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].title, "Select a report");
    EXPECT_EQ(choices[0].items, (std::vector<std::string>{"Asset register", "Asset condition summary"}));
    EXPECT_EQ(choices[0].iconType, ObjectType::ObjectType_DiaryEntry);
    const std::string key = "RecordKey((RecordType.Command," + meta::objectKeyString(meta::objectKeyFor(ObjectType::ObjectType_Asset, {.id = 3})) +
                            ",null,null,reports))";
    ASSERT_FALSE(store.events.empty());
    EXPECT_EQ(store.events.front(), "clear " + key) << "each run starts from a cleared record";

    ASSERT_EQ(pages.size(), 1u);
    const auto &[page, dialog] = pages[0];
    EXPECT_EQ(page->title(), "Asset condition summary");
    EXPECT_FALSE(dialog.barrierDismissible);
    EXPECT_DOUBLE_EQ(dialog.widthFraction, 0.7);
    EXPECT_DOUBLE_EQ(dialog.heightFraction, 1.0);
    EXPECT_TRUE(dialog.rootNavigator);
    // The form starts with the object's key alone; what else the report needs is for the page to
    // fill in.
    EXPECT_EQ(wire::textForm(*page->model().command()),
              "ObjectKey: {\n  objectType: ObjectType_Asset\n  int32Value: 3\n}\n");
    // Selecting the model is what calls the factory, so the report's name arrives only now and not
    // when the page is opened.
    page->selectModel(page->getRecordKey());
    EXPECT_EQ(modelsFor, std::vector<std::string>{"Asset condition summary"});

    // The page's send asks for the report: a job.
    const commands::RecordCommandPtr command = commands::newReportsCommand();
    // A second instance of the command sends the page's form, so everything the send needs must be
    // in the model and not in the command that opened the page.
    const commands::SendResult sent = testing_support::runTask(command->factorySend(page->model()));
    ASSERT_TRUE(sent.isSuccess());
    // The value is checked at both levels, since the next line looks through both to reach the
    // message.
    ASSERT_TRUE(sent.value() && *sent.value());
    EXPECT_NE(wire::textForm(**sent.value()).find("report-1"), std::string::npos);
    EXPECT_EQ(server.journal("ReportService/LoadReport").size(), 1);
}

TEST_F(ReportsCommandTest, ACancelledOrEmptyChoiceOpensNothing)
{
    run(commands::newReportsCommand(), caller(ObjectType::ObjectType_Asset, 3));
    // The asset run has reports and is cancelled; the defect run has none. The selector is shown
    // both times, and neither counts as an error.
    run(commands::newReportsCommand(), caller(ObjectType::ObjectType_Defect, 3));
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_TRUE(choices[1].items.empty()) << "an empty selector for a type without reports";
    EXPECT_TRUE(pages.empty());
    EXPECT_TRUE(posted.empty());
}

TEST_F(ReportsCommandTest, TheRequestFormReportIsTakenWithoutAChoice)
{
    // The last argument asks for the request form report, which is opened directly instead of
    // being offered in the selector.
    run(commands::buildReportsCommand("Request Reports", {ObjectType::ObjectType_Request}, "Request Reports", true),
        caller(ObjectType::ObjectType_Request, 1));
    EXPECT_TRUE(choices.empty());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].first->title(), "Request form");
    EXPECT_TRUE(server.journal("ReportService/GetReportsByObjectType")[0].toObject()["request"].toObject()["ShouldLoadRequestFormReport"].toBool());

    // None for an empty answer.
    pages.clear();
    // The same flag with a type for which the server has no such report: the run must end quietly,
    // without a page.
    run(commands::buildReportsCommand("Request Reports", {ObjectType::ObjectType_Asset}, "Request Reports", true),
        caller(ObjectType::ObjectType_Asset, 3));
    EXPECT_TRUE(pages.empty());
}

TEST_F(ReportsCommandTest, AFailedReportListIsPostedToBeShownWhateverItsKind)
{
    // The fault makes the list call itself fail, so the run has to stop before the selector.
    server.injectFault({{"method", "ReportService/GetReportsByObjectType"}, {"kind", "status"}, {"code", "internal"}, {"message", "down"}});
    run(commands::newReportsCommand(), caller(ObjectType::ObjectType_Asset, 3));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].alwaysShow) << "the notification store drops an internal error that is not always shown";
    EXPECT_TRUE(choices.empty());
    EXPECT_TRUE(pages.empty());
}

TEST_F(ReportsCommandTest, WithoutTheReportFormTheUserIsToldSo)
{
    // Takes away the factory set by the constructor. The destructor still puts back the one saved
    // before the test.
    commands::setReportsRecordModelFactory({});
    // A report is chosen, so the missing page is due to the missing factory and not to a cancelled
    // selector.
    choose = 0;
    run(commands::newReportsCommand(), caller(ObjectType::ObjectType_Asset, 3));
    EXPECT_TRUE(pages.empty());
    EXPECT_EQ(notices, std::vector<std::string>{"The report form is not available yet."});
}

TEST_F(ReportsCommandTest, TheTapShowsABusySignWhileTheListIsAskedForAndATimedOutCallIsShown)
{
    run(commands::newReportsCommand(), caller(ObjectType::ObjectType_Asset, 3));
    // The sign is gone before the selector opens, so the two are not on screen together. Nothing
    // is chosen here, yet "choose" is logged, because the selector records its call before it
    // answers.
    EXPECT_EQ(events, (std::vector<std::string>{"busy after 0 calls", "idle after 1 calls", "choose"}));

    // A server that does not answer in time: the sign ends and the timeout is shown, no selector.
    events.clear();
    server.injectFault({{"method", "ReportService/GetReportsByObjectType"}, {"kind", "status"}, {"code", "deadline_exceeded"},
                        {"message", "Deadline exceeded"}});
    run(commands::newReportsCommand(), caller(ObjectType::ObjectType_Asset, 3));
    // The counts go from 1 to 2 because the failed call is in the journal too. The "idle" event
    // shows that the sign is released on failure as well, and the missing "choose" that no
    // selector followed.
    EXPECT_EQ(events, (std::vector<std::string>{"busy after 1 calls", "idle after 2 calls"}));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].alwaysShow);
    ASSERT_TRUE(posted[0].error);
    // The server's own text, "Deadline exceeded", is replaced by the timeout message meant for the
    // user.
    EXPECT_EQ(posted[0].error->toString(), "Request timeout");
}

} // namespace reports_command_tests
