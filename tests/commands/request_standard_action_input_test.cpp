// The request's standard-action input state against the fixture's standard actions (21 goes to
// unit 2, 22 and 1 to none, 999 is unknown): the request takes over the unit of a newly picked
// standard action and the e-mail question follows while the standard action is pending.
#include "command_system_settings.h"
#include "command_test_support.h"
#include "field_guard_test_support.h"

#include "commands/change_action_response_organisation_unit_field_command.h"
#include "commands/command_dependencies.h"

#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/values/boolean_value.h"
#include "meta/values/key_value.h"
#include "support/fake_record_controller.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace request_standard_action_input_test {

using namespace command_testing;
using testing_support::FixtureServer;

meta::ValuePtr keyValue(miravolt_api::ObjectType type, int id)
{
    return std::make_shared<const meta::KeyValue>(std::make_shared<const miravolt_api::ObjectKey>(meta::objectKeyFor(type, {.id = id})));
}

class RequestStandardActionInputTest : public ::testing::Test {
protected:
    RequestStandardActionInputTest()
        : m_dependencies({.displayOptions = [this](QObject *, commands::MessageDialogRequest request) -> QCoro::Task<void> {
              asked.push_back(request.message);
              for (const auto &[caption, action] : request.actions)
                  if (caption == press)
                      action();
              co_return;
          }})
    {
        systemSettings({});
        session.emplace(server, testing_support::SessionOptions{.apiVersion = "4.4.3"});
    }
    ~RequestStandardActionInputTest() override { systemSettings({}); }

    std::size_t loads() { return std::size_t(server.journal(QStringLiteral("StandardActionService/GetStandardAction")).size()); }
    const meta::Record &record() const { return controller->state->objectRecord(); }
    meta::ValuePtr unit() const { return record().currentValue("OrganisationUnitID"); }
    bool unitIs(int id) const
    {
        const auto key = std::dynamic_pointer_cast<const meta::KeyValue>(unit());
        return key && key->value() && key->value()->objecttype() == miravolt_api::ObjectType_OrganisationUnit &&
               key->value()->int32value() == id;
    }
    bool sendEmail() const { return std::get<bool>(record().currentValue("sendEmail")->loosePayload()); }
    // Counts the rounds in which `input` has followed a loaded standard action.
    void follow(commands::ClearOrganisationUnitInputState &input)
    {
        firstLoads = loads();
        QObject::connect(&input, &commands::ClearOrganisationUnitInputState::organisationUnitFollowed, &context,
                         [this] { ++followed; });
    }
    // Picks the standard action (none: clears it) and waits until the input has followed every
    // load so far: the server's answer, the unit and the question, however slowly they come.
    void pick(std::optional<int> id, std::size_t expectedLoads)
    {
        standardAction->performUpdate(id ? meta::makeUpdate(keyValue(miravolt_api::ObjectType_StandardAction, *id)) : meta::makeCleared());
        testing_support::waitFor([&] { return loads() >= expectedLoads && followed >= expectedLoads - firstLoads; });
        testing_support::processPendingEvents();
    }

    FixtureServer &server = FixtureServer::shared();
    std::optional<testing_support::FixtureSession> session;
    std::vector<std::string> asked;
    std::string press = "Confirm";
    std::size_t firstLoads = 0;
    std::size_t followed = 0;
    QObject context;
    std::shared_ptr<testing_support::FakeRecordController> controller = testing_support::FakeRecordController::withFields(
        {{"StdActionID", keyValue(miravolt_api::ObjectType_StandardAction, 1)},
         {"OrganisationUnitID", keyValue(miravolt_api::ObjectType_OrganisationUnit, 9)},
         {"sendEmail", std::make_shared<const meta::BooleanValue>(false)}},
        meta::objectKeyFor(miravolt_api::ObjectType_Request, {.id = 1}));
    testing_support::ScopedRecordStateFeed feed{controller};
    std::shared_ptr<meta::FieldState> standardAction =
        std::make_shared<meta::FieldState>(fieldOf(miravolt_api::ObjectType_Request, "StdActionID", "Key"), controller);

private:
    commands::ScopedCommandDependencies m_dependencies;
};

TEST_F(RequestStandardActionInputTest, ANewStandardActionBringsItsUnitAndTheEmailQuestion)
{
    commands::ClearOrganisationUnitInputState input(standardAction, &context);
    follow(input);
    const std::size_t before = loads();

    // Another field's edit: the standard action it opened with is no news.
    controller->notifySubscribers();
    testing_support::processPendingEvents();
    EXPECT_EQ(loads(), before);
    EXPECT_TRUE(unitIs(9));

    // A standard action with a unit: the request takes it over, the question follows.
    pick(21, before + 1);
    EXPECT_TRUE(unitIs(2));
    EXPECT_EQ(asked, std::vector<std::string>{"The Organisation Unit has changed. Do you want to email the recipient?"});
    EXPECT_TRUE(sendEmail());

    // One without a unit, or one the server does not know: the unit is cleared.
    press = "Cancel";
    pick(22, before + 2);
    EXPECT_FALSE(unit());
    EXPECT_FALSE(sendEmail()) << "Cancel";
    pick(21, before + 3);
    pick(999, before + 4);
    EXPECT_FALSE(unit());

    // Cleared: nothing is loaded or asked.
    const std::size_t questions = asked.size();
    pick(std::nullopt, before + 4);
    EXPECT_EQ(loads(), before + 4);
    EXPECT_EQ(asked.size(), questions);

    // Back to the stored one: its unit (none) is taken, but nothing is pending to ask about.
    pick(1, before + 5);
    EXPECT_FALSE(record().hasChange("StdActionID") && record().changes()["StdActionID"]->type() != meta::ChangeType::none);
    EXPECT_FALSE(unit());
    EXPECT_EQ(asked.size(), questions);
}

TEST_F(RequestStandardActionInputTest, TheEmailFlagFollowsTheServerAndAutoSend)
{
    press = "Cancel";
    EXPECT_FALSE(testing_support::runTask(commands::askToEmailOnUnitChange(&context)));
    EXPECT_EQ(asked.size(), 1u);
    systemSettings({{"AutoSend", "true"}});
    asked.clear();
    EXPECT_TRUE(testing_support::runTask(commands::askToEmailOnUnitChange(&context)));
    EXPECT_TRUE(asked.empty()) << "no question under AutoSend";
    session.reset();
    session.emplace(server, testing_support::SessionOptions{.apiVersion = "4.1.20"});
    EXPECT_FALSE(testing_support::runTask(commands::askToEmailOnUnitChange(&context)));
    EXPECT_TRUE(asked.empty()) << "no question below 4.1.21";
}

} // namespace request_standard_action_input_test
