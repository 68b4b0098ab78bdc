// The input of a request's response standard action in a form row, against the fixture's
// standard actions (31 goes to unit 3, 22 to none): the ordinary object input, which while it
// is shown takes the standard action's unit over into the request and asks the e-mail
// question; the form's ordinary rules alone make it read-only or hidden.
#include "command_system_settings.h"
#include "field_guard_test_support.h"

#include "commands/change_action_response_organisation_unit_field_command.h"
#include "commands/command_dependencies.h"
#include "custom_fields/clear_organisation_unit_input.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/record_input_registry.h"

#include "form/object_inputs.h"
#include "form/record_form.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/values/boolean_value.h"
#include "meta/values/key_value.h"
#include "record/field_services.h"
#include "record/record_input_configurations.h"
#include "support/fake_record_controller.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

using testing_support::FixtureServer;

// Compared whole with the logged dialog message, so the wording here has to match the asked
// question character for character.
constexpr const char *question = "The Organisation Unit has changed. Do you want to email the recipient?";

meta::ValuePtr keyValue(miravolt_api::ObjectType type, int id)
{
    return std::make_shared<const meta::KeyValue>(
        std::make_shared<const miravolt_api::ObjectKey>(meta::objectKeyFor(type, {.id = id})));
}

// The standard action field of `type`, with the form's rules.
meta::Field standardActionField(miravolt_api::ObjectType type, meta::FormAttributeOptions options = {})
{
    // The fixture's own field gives the attribute data and the object attribute. Only the form
    // options are replaced, so a row can be made read-only or hidden while everything else about
    // the field stays the same. Default options carry no such rule.
    const meta::Field plain = command_testing::fieldOf(type, "StdActionID", "Key");
    const auto &attribute = plain.formAttribute();
    return meta::Field(std::make_shared<meta::FormAttribute>(
        std::make_shared<const meta::AttrData>(attribute->fieldData()), "details", attribute->objectAttribute(),
        std::move(options)));
}

// Each test builds form rows over a fake controller and reads the outcome from three places: the
// controller's record state for the unit and the e-mail flag, `asked` for the dialogs, and the
// fixture server's journal for the loads.
class ClearOrganisationUnitInputTest : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, so the registry in force is saved
    // before the body replaces it. `asked` is declared ahead of `m_dependencies`, which means it
    // already exists when the dialog hook is installed and outlives that hook.
    ClearOrganisationUnitInputTest()
        : m_previousRegistry(record::recordInputConfigurations()),
          m_dependencies({.displayOptions = [this](QObject *, commands::MessageDialogRequest request) -> QCoro::Task<void> {
              // The hook logs the message and at once runs the action captioned "Confirm", as if
              // the user had pressed it. Actions with another caption are not run, and a request
              // without a "Confirm" is only logged.
              asked.push_back(request.message);
              for (const auto &[caption, action] : request.actions)
                  if (caption == "Confirm")
                      action();
              co_return;
          }})
    {
        custom_fields::installRecordInputRegistry();
        // Field states read the session's version gates, as the program installs them.
        record::installFieldServices();
        command_testing::systemSettings({});
        // The optional holds the session back until here, after the registry, the field services
        // and the settings have been put in place.
        session.emplace(server, testing_support::SessionOptions{.apiVersion = "4.4.3"});
    }
    ~ClearOrganisationUnitInputTest() override
    {
        // The input configurations are shared beyond this fixture, so without this step later
        // tests in the same program would run with the ones installed here. The session and the
        // dependencies still exist at this point, because members are destroyed after the
        // destructor's body.
        record::installRecordInputConfigurations(m_previousRegistry);
        command_testing::systemSettings({});
    }

    // The record starts with standard action 1, unit 1 and the e-mail flag off. A later unit 3 or
    // a flag that is on can therefore only come from the behaviour under test. `type` changes just
    // the record's key, which lets the same fields stand for an action.
    std::shared_ptr<testing_support::FakeRecordController> request(miravolt_api::ObjectType type =
                                                                       miravolt_api::ObjectType_Request)
    {
        return testing_support::FakeRecordController::withFields(
            {{"StdActionID", keyValue(miravolt_api::ObjectType_StandardAction, 1)},
             {"OrganisationUnitID", keyValue(miravolt_api::ObjectType_OrganisationUnit, 1)},
             {"sendEmail", std::make_shared<const meta::BooleanValue>(false)}},
            meta::objectKeyFor(type, {.id = 1}));
    }
    // The server is shared between tests, so its journal may already hold loads when a test
    // begins. Take the count first and compare with the difference, not with a fixed number.
    std::size_t loads() { return std::size_t(server.journal(QStringLiteral("StandardActionService/GetStandardAction")).size()); }
    static meta::ValuePtr current(const testing_support::FakeRecordController &controller, const std::string &name)
    {
        return controller.state->objectRecord().currentValue(name);
    }
    // Gives false for an absent value, a value that is not a key, an empty key pointer and a key
    // of another object type. The type is compared as well as the number, since ids such as 1
    // occur for several types here.
    static bool unitIs(const testing_support::FakeRecordController &controller, int id)
    {
        const auto key = std::dynamic_pointer_cast<const meta::KeyValue>(current(controller, "OrganisationUnitID"));
        return key && key->value() && key->value()->objecttype() == miravolt_api::ObjectType_OrganisationUnit &&
               key->value()->int32value() == id;
    }
    // Needs the boolean that `request()` stores: the value is dereferenced directly, and
    // `std::get` throws if the payload holds another type.
    static bool sendEmail(const testing_support::FakeRecordController &controller)
    {
        return std::get<bool>(current(controller, "sendEmail")->loosePayload());
    }

    FixtureServer &server = FixtureServer::shared();
    std::optional<testing_support::FixtureSession> session;
    std::vector<std::string> asked;

private:
    record::RecordInputConfigurationsPtr m_previousRegistry;
    commands::ScopedCommandDependencies m_dependencies;
};

TEST_F(ClearOrganisationUnitInputTest, ARequestRowFollowsTheStandardActionWhileShownAndNoLonger)
{
    const auto controller = request();
    // Lives to the end of the test, beyond the row. When the last section sees no load, the cause
    // is the missing row and not a missing feed.
    testing_support::ScopedRecordStateFeed feed(controller);
    auto row = std::make_unique<form::RecordField>(standardActionField(miravolt_api::ObjectType_Request), controller,
                                                   false, false, 14);
    auto *input = row->findChild<custom_fields::ClearOrganisationUnitInput *>();
    ASSERT_TRUE(input) << "the configuration's input in the request's row";
    ASSERT_TRUE(input->input()) << "over the ordinary object input";
    // The search goes through all descendants, so a count of one shows that the custom input wraps
    // the ordinary object input and that the row does not build a second one beside it.
    EXPECT_EQ(row->findChildren<form::ObjectInput *>().size(), 1u);
    ASSERT_TRUE(input->follower());
    std::size_t followed = 0;
    QObject::connect(input->follower(), &commands::ClearOrganisationUnitInputState::organisationUnitFollowed,
                     [&] { ++followed; });
    row->show();

    // Picking the facilities inspection: unit 3 and the question, Confirm.
    const std::size_t before = loads();
    // The update starts a chain: standard action 31 is loaded, its unit 3 replaces the record's
    // unit 1, the change raises the question, and the hook's Confirm turns the e-mail flag from
    // false to true.
    row->fieldState().performUpdate(meta::makeUpdate(keyValue(miravolt_api::ObjectType_StandardAction, 31)));
    // The load is answered asynchronously, so the checks wait for the follower's signal. Reading
    // the record directly after the update could still find unit 1.
    testing_support::waitFor([&] { return followed == 1; });
    EXPECT_EQ(loads(), before + 1);
    EXPECT_TRUE(unitIs(*controller, 3));
    EXPECT_EQ(asked, std::vector<std::string>{question});
    EXPECT_TRUE(sendEmail(*controller));

    // Clearing it changes neither the unit nor the flag, and asks nothing.
    row->fieldState().performUpdate(meta::makeCleared());
    // No signal is expected here, so there is nothing to wait for. Running the pending events
    // gives an unwanted load or question the chance to show up before the checks.
    testing_support::processPendingEvents();
    EXPECT_EQ(loads(), before + 1);
    EXPECT_TRUE(unitIs(*controller, 3));
    EXPECT_TRUE(sendEmail(*controller));
    EXPECT_EQ(asked.size(), 1u);

    // Once the row has gone, a change of the record loads and writes nothing.
    row.reset();
    meta::FieldState after(standardActionField(miravolt_api::ObjectType_Request), controller);
    // A separate field state on the same controller makes the change, so the record really changes
    // without any row. A follower still at work would have raised the count to `before + 2`.
    after.performUpdate(meta::makeUpdate(keyValue(miravolt_api::ObjectType_StandardAction, 22)));
    controller->notifySubscribers();
    testing_support::processPendingEvents();
    EXPECT_EQ(loads(), before + 1);
    EXPECT_TRUE(unitIs(*controller, 3));
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(ClearOrganisationUnitInputTest, OnlyARequestsStandardActionGetsItAndTheFormsRulesAloneDecideReadOnlyAndHidden)
{
    // The entry is found through the address of its function, not by a fixed index, so reordering
    // the registry does not break the test. The position is dereferenced unchecked, so the
    // function has to be registered.
    const record::RecordInputConfiguration &entry =
        record::recordInputConfigurations()->entries().at(*custom_fields::positionOf(
            &custom_fields::changeActionResponseFieldsToClearOrganisationUnitField));
    EXPECT_EQ(entry.id, "edit_action_response");
    // With both flags off in the entry, the read-only and hidden results further down can only
    // come from the form's own options.
    EXPECT_FALSE(entry.readOnly);
    EXPECT_FALSE(entry.hidden);
    EXPECT_FALSE(entry.captionRewrite);
    EXPECT_TRUE(entry.hasInputBuilder);

    // An action's standard action keeps the ordinary input.
    const auto action = request(miravolt_api::ObjectType_Action);
    form::RecordField actionRow(standardActionField(miravolt_api::ObjectType_Action), action, false, false, 14);
    EXPECT_FALSE(actionRow.findChild<custom_fields::ClearOrganisationUnitInput *>());
    EXPECT_TRUE(actionRow.input());

    const auto controller = request();
    form::RecordField editable(standardActionField(miravolt_api::ObjectType_Request), controller, false, false, 14);
    auto *input = editable.findChild<custom_fields::ClearOrganisationUnitInput *>();
    ASSERT_TRUE(input);
    // The first `input()` is the wrapped object input and the second the widget inside it. Its
    // focus policy is how the test tells an editable field from a read-only one.
    EXPECT_NE(input->input()->input()->focusPolicy(), Qt::NoFocus);

    const auto always = [](const meta::Record *) { return true; };
    form::RecordField readOnly(standardActionField(miravolt_api::ObjectType_Request, {.calculateReadOnly = always}),
                               controller, false, false, 14);
    input = readOnly.findChild<custom_fields::ClearOrganisationUnitInput *>();
    ASSERT_TRUE(input);
    EXPECT_EQ(input->input()->input()->focusPolicy(), Qt::NoFocus) << "read-only as the field is";

    form::RecordField hidden(standardActionField(miravolt_api::ObjectType_Request, {.calculateHidden = always}),
                             controller, false, false, 14);
    // A hidden field yields a row without content, so the row itself is asked instead of searching
    // it for an input.
    EXPECT_TRUE(hidden.isEmptyRow()) << "hidden as the field is";
}

} // namespace
