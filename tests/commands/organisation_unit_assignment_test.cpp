// The changed organisation unit of an action or a request: the assignment note dialog (from API
// 4.4.3 unless "DisableAssignDialog"), whose submission becomes the record's pending note and
// sends nothing, and the e-mail flag (none below 4.1.21, yes under "AutoSend", else the answer).
#include "command_system_settings.h"
#include "command_test_support.h"
#include "field_guard_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/command_for_record_model_page.h"
#include "commands/field_command.h"
#include "commands/field_command_registry.h"
#include "commands/field_guard_commands.h"

#include "api/session/session_dependencies.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/values/boolean_value.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/object_value.h"
#include "meta/values/string_value.h"
#include "record/form_items.h"
#include "record/object_state.h"
#include "record/record_form_description.h"
#include "record/record_model.h"
#include "support/fake_clock.h"
#include "support/fake_record_controller.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"

#include <gtest/gtest.h>

namespace organisation_unit_assignment_test {

using namespace command_testing;
using miravolt_api::ObjectType;
using testing_support::FixtureServer;

constexpr const char *question = "The Organisation Unit has changed. Do you want to email the recipient?";

// A value for the unit field that wraps the key of the organisation unit with this id.
meta::ValuePtr unit(int id)
{
    return std::make_shared<const meta::HierarchyValue>(
        std::make_shared<const miravolt_api::ObjectKey>(meta::objectKeyFor(ObjectType::ObjectType_OrganisationUnit, {.id = id})));
}

// An open action or request whose unit is 9.
struct AssignedRecord {
    // `formFields`: the form holds the note and the e-mail flag.
    AssignedRecord(ObjectType type, int id, bool formFields = true)
        : target(type == ObjectType::ObjectType_Action ? "NewAssignAction" : "NewAssignRequest"),
          controller(testing_support::FakeRecordController::withFields(fields(type, target, formFields),
                                                                        meta::objectKeyFor(type, {.id = id}))),
          feed(controller),
          state(std::make_shared<meta::FieldState>(fieldOf(type, "OrganisationUnitID", "Hierarchy"), controller))
    {
    }

    // Static because the constructor calls it while the members are still being set up. The unit
    // is always there with the stored value 9; the note and the e-mail flag are added on request,
    // so a form that lacks them can be tested too.
    static meta::RecordFieldMap fields(ObjectType type, const std::string &target, bool formFields)
    {
        std::vector<meta::RecordFieldMap::Entry> entries{{"OrganisationUnitID", unit(9)}};
        if (formFields) {
            // The note starts as an empty command message of the type that suits the record, under
            // the field name in `target`.
            entries.emplace_back(target, type == ObjectType::ObjectType_Action
                                             ? meta::ValuePtr(meta::ObjectValue::of(std::make_shared<const miravolt_api::AssignActionOrganisationUnitCommand>()))
                                             : meta::ValuePtr(meta::ObjectValue::of(std::make_shared<const miravolt_api::AssignRequestOrganisationUnitCommand>())));
            // The stored flag is false. Answering no therefore changes nothing, which is why
            // sendEmail() is empty in that case and not false.
            entries.emplace_back("sendEmail", std::make_shared<const meta::BooleanValue>(false));
        }
        return meta::RecordFieldMap(std::move(entries));
    }

    const meta::Record &record() const { return controller->state->objectRecord(); }
    // A change of type `none` counts as no change, just like a missing entry.
    bool pending(const std::string &name) const
    {
        const meta::ChangePtr change = record().changes()[name];
        return change && change->type() != meta::ChangeType::none;
    }
    // Empty when no change is pending, so a result with a value means that the reaction really
    // altered the flag.
    std::optional<bool> sendEmail() const
    {
        if (!pending("sendEmail"))
            return std::nullopt;
        return std::get<bool>(record().currentValue("sendEmail")->loosePayload());
    }
    // The pending note: its id, comments and date, as the one message type both share.
    std::optional<miravolt_api::AssignActionOrganisationUnitCommand> note() const
    {
        if (!pending(target))
            return std::nullopt;
        const auto value = std::dynamic_pointer_cast<const meta::ObjectValue>(record().currentValue(target));
        miravolt_api::AssignActionOrganisationUnitCommand read;
        // Either message is read by way of its bytes as the action's message. This works as long
        // as the fields checked here have the same numbers in both, as with the object's id in
        // field 1.
        read.ParseFromString(value->value()->SerializeAsString());
        return read;
    }

    // Declared first because the controller's initialiser reads it. The feed and the field state
    // then need the controller, so the order of these four members must stay.
    std::string target;
    std::shared_ptr<testing_support::FakeRecordController> controller;
    testing_support::ScopedRecordStateFeed feed;
    std::shared_ptr<meta::FieldState> state;
};

// Plays the user for the reaction to a changed unit. `press` names the button pressed in the
// question and `comments` is the text typed into the note dialog, while `asked`, `pages`,
// `dialogs` and `closed` record what the command did. change() runs one reaction to its end.
class OrganisationUnitAssignmentTest : public ::testing::Test {
protected:
    OrganisationUnitAssignmentTest()
        : m_dependencies({
              .displayOptions = [this](QObject *, commands::MessageDialogRequest request) -> QCoro::Task<void> {
                  asked.push_back(request.message);
                  // A `press` that matches no caption runs no action, as when the dialog is
                  // dismissed.
                  for (const auto &[caption, action] : request.actions)
                      if (caption == press)
                          action();
                  co_return;
              },
              .closeNavigation = [this](QObject *) { ++closed; },
              .showCommandPageInDialog = [this](QObject *, std::shared_ptr<const commands::CommandForRecordModelPage> page,
                                                commands::CommandPageDialog dialog) -> QCoro::Task<void> {
                  pages.push_back(page);
                  dialogs.push_back(dialog);
                  // The submission is awaited inside the dialog call, so the command goes on only
                  // after the note has been submitted, as with a real dialog that stays open until
                  // then.
                  if (comments)
                      co_await submit(*page, *comments);
              },
          })
    {
        systemSettings({});
        // 4.4.3 is the first version with the note dialog, so a test that does not choose a
        // version gets the full behaviour.
        connect("4.4.3");
    }
    ~OrganisationUnitAssignmentTest() override
    {
        // Settings and session dependencies are shared by the process and would otherwise reach
        // the next test.
        systemSettings({});
        setOffline(false);
    }

    // Opens a session with a server of the given version. The old session is ended first, so that
    // two never overlap.
    void connect(std::string version)
    {
        session.reset();
        session.emplace(server, testing_support::SessionOptions{.apiVersion = std::move(version)});
    }
    static void setOffline(bool offline)
    {
        // Taken once, at the first call, and reused as the baseline from then on. That call must
        // come before anything has replaced the dependencies; each later call starts from this
        // copy, so passing false undoes an earlier true.
        static const api::SessionDependencies online = api::SessionDependencies::current();
        api::SessionDependencies dependencies = online;
        if (offline)
            dependencies.offlineModeActive = [] { return true; };
        api::SessionDependencies::install(dependencies);
    }

    // The user types the comments into the dialog's form and submits it.
    QCoro::Task<void> submit(const commands::CommandForRecordModelPage &page, std::string text)
    {
        const std::unique_ptr<record::RecordModel> model = page.selectModel(page.getRecordKey());
        const meta::Result<record::RecordFormDescription> built = co_await model->buildRecord();
        // The ASSERT macros leave with a plain return, which a coroutine does not allow. The check
        // therefore reports the failure and the next lines leave with co_return before the missing
        // value is read.
        EXPECT_TRUE(built.isSuccess());
        if (!built.isSuccess())
            co_return;
        meta::ChangeMap changes;
        changes.set("Comments", meta::makeUpdate(std::make_shared<const meta::StringValue>(std::move(text))));
        // The comments go into a new record with the change applied, and this is what gets
        // submitted together with the form's own items.
        const meta::Record record = built.value()->record().updated(changes);
        co_await page.submitRecord(&pageContext, std::make_shared<const record::ObjectRecordState>(meta::RecordStateFields{}, record),
                                   std::make_shared<record::FormItemCollection>(built.value()->formItems()));
    }

    // Changes the unit to `to` (none: a change undone) and runs the reaction to its end.
    void change(AssignedRecord &open, std::optional<int> to)
    {
        // Without a target the unit is set to 9, the value already stored, which amounts to no
        // change.
        open.state->performUpdate(to ? meta::makeUpdate(unit(*to)) : meta::makeUpdate(unit(9)));
        testing_support::StartedTask<void> running(command.fields().react(&context, open.state));
        // The reaction is a coroutine that waits for dialogs, so events are processed until it is
        // done; the checks that follow then see its final state.
        testing_support::waitFor([&] { return running.isDone(); });
        EXPECT_FALSE(running.failed());
    }

    FixtureServer &server = FixtureServer::shared();
    // Optional so that connect() can replace it in the middle of a test.
    std::optional<testing_support::FixtureSession> session;
    // A fixed time makes the page's key and the note's date predictable.
    testing_support::FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(8, 30), Qt::UTC)};
    const commands::FieldCommand command = commands::newChangeOrganisationUnitTypeCommand();
    std::vector<std::string> asked;
    std::string press = "Confirm";
    // The comments the user submits the note with; none: the dialog is closed without.
    std::optional<std::string> comments = "Handed to the east crew";
    std::vector<std::shared_ptr<const commands::CommandForRecordModelPage>> pages;
    std::vector<commands::CommandPageDialog> dialogs;
    int closed = 0;
    QObject context;
    QObject pageContext;

private:
    // Declared last, so that the members its callbacks write to exist before it is installed and
    // are still there when it is removed.
    commands::ScopedCommandDependencies m_dependencies;
};

TEST_F(OrganisationUnitAssignmentTest, TheCommandWatchesTheUnitOfActionsAndRequests)
{
    EXPECT_EQ(command.id(), "change_organisation_unit");
    AssignedRecord action(ObjectType::ObjectType_Action, 7);
    // A defect has a unit as well, and the command must leave it alone.
    AssignedRecord defect(ObjectType::ObjectType_Defect, 7);
    EXPECT_TRUE(command.commandAvailable(*action.state));
    EXPECT_FALSE(command.commandAvailable(*defect.state));
    EXPECT_TRUE(testing_support::runTask(command.fields().intentToChange(&context, *action.state)));
    // Looks the command up as the forms do, which also proves that it is registered and chosen for
    // this field.
    const auto registered = commands::selectIntentToChangeFieldCommand(commands::fieldCommandRegistry(), *action.state);
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->id(), "change_organisation_unit") << "the registry's row";
}

TEST_F(OrganisationUnitAssignmentTest, AChangedUnitTakesANoteAndTheEmailFlag)
{
    // One case: the conditions first, then the outcome. `question` says whether the e-mail
    // question is asked, `sendEmail` whether the flag ends up as yes.
    struct Row {
        std::string name;
        ObjectType type;
        std::string version;
        std::vector<std::pair<std::string, std::string>> settings;
        std::string press;
        // The note dialog opens, and the note it gives (none: closed without).
        bool dialog;
        std::optional<std::string> comments;
        bool question;
        bool sendEmail;
    };
    // The versions 4.4.2 and 4.1.20 lie just below the two limits. The AutoSend row presses Cancel
    // and still expects yes, so the flag can only come from the setting. The last row has AutoSend
    // on and expects neither question nor flag, so the version is decisive before the setting.
    const std::vector<Row> rows{
        {"action, confirmed", ObjectType::ObjectType_Action, "4.4.3", {}, "Confirm", true, "Handed over", true, true},
        {"request, cancelled", ObjectType::ObjectType_Request, "4.4.3", {}, "Cancel", true, "Handed over", true, false},
        {"note closed without, still asked", ObjectType::ObjectType_Action, "4.4.3", {}, "Confirm", true, std::nullopt, true, true},
        {"DisableAssignDialog", ObjectType::ObjectType_Action, "4.4.3", {{"DisableAssignDialog", "true"}}, "Confirm", false, std::nullopt, true, true},
        {"AutoSend", ObjectType::ObjectType_Request, "4.4.3", {{"AutoSend", "true"}}, "Cancel", true, "x", false, true},
        {"below 4.4.3", ObjectType::ObjectType_Action, "4.4.2", {}, "Confirm", false, std::nullopt, true, true},
        {"below 4.1.21", ObjectType::ObjectType_Action, "4.1.20", {{"AutoSend", "true"}}, "Confirm", false, std::nullopt, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        systemSettings(row.settings);
        connect(row.version);
        press = row.press;
        comments = row.comments;
        // The rows share one fixture, so the records of the previous row are emptied before its
        // successor runs.
        asked.clear();
        pages.clear();
        dialogs.clear();
        closed = 0;
        AssignedRecord open(row.type, 7);

        // The unit goes from the stored 9 to 3, a real change.
        change(open, 3);

        // Stops the test on a wrong number of pages, because the first one is read next.
        ASSERT_EQ(pages.size(), row.dialog ? 1u : 0u);
        if (row.dialog) {
            const bool action = row.type == ObjectType::ObjectType_Action;
            EXPECT_EQ(pages[0]->title(), "Assign Organisational Unit");
            const meta::RecordKey &key = pages[0]->model().recordKey();
            EXPECT_EQ(key.type(), meta::RecordType::Object);
            EXPECT_EQ(key.objectKey().objecttype(), row.type);
            EXPECT_EQ(key.objectKey().int32value(), 7);
            const std::string prefix =
                action ? "assign_action_organisation_unit_command-" : "assign_request_organisation_unit_command-";
            // The key ends in the clock's time in microseconds. For 2024-03-05 08:30 UTC that is
            // 1709627400000 ms times 1000, or 1709627400000000.
            EXPECT_EQ(key.typeParameter(), prefix + std::to_string(clock.now().toMSecsSinceEpoch() * 1000));
            EXPECT_FALSE(dialogs[0].barrierDismissible);
            EXPECT_FALSE(dialogs[0].rootNavigator);
            EXPECT_DOUBLE_EQ(dialogs[0].widthFraction, 0.4);
            EXPECT_DOUBLE_EQ(dialogs[0].heightFraction, 0.6);
        }
        const auto note = open.note();
        // A note is pending just when the dialog opened and was submitted; closing it without
        // comments leaves the field unchanged.
        ASSERT_EQ(note.has_value(), row.dialog && row.comments.has_value());
        if (note) {
            EXPECT_EQ(note->actionid(), 7) << "the object's id, in field 1 of either message";
            EXPECT_EQ(note->comments().value(), *row.comments);
            // The note is dated by the same clock in whole seconds, here 1709627400.
            EXPECT_EQ(note->assigndate().seconds(), clock.now().toSecsSinceEpoch());
            EXPECT_FALSE(note->has_departmentid());
            EXPECT_EQ(closed, 1) << "the dialog closes after the submission";
        }
        EXPECT_EQ(asked, row.question ? std::vector<std::string>{question} : std::vector<std::string>{});
        EXPECT_EQ(open.sendEmail(), row.sendEmail ? std::optional<bool>(true) : std::nullopt)
            << "false is the stored value, so no change is kept for it";
        EXPECT_TRUE(server.journal(QStringLiteral("ActionService/UpdateAction")).isEmpty()) << "nothing is sent";
    }
}

TEST_F(OrganisationUnitAssignmentTest, OfflineOrUnchangedNothingHappens)
{
    AssignedRecord open(ObjectType::ObjectType_Action, 7);
    // Setting 9 again is an edit without a change, so neither dialog may open.
    change(open, std::nullopt);
    EXPECT_TRUE(pages.empty());
    EXPECT_TRUE(asked.empty());

    setOffline(true);
    // The same edit opens both dialogs when online with this version, so being offline is the one
    // thing that stops them here.
    change(open, 3);
    EXPECT_TRUE(pages.empty());
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(open.sendEmail());
    EXPECT_TRUE(open.pending("OrganisationUnitID")) << "only the edited field changes";
}

TEST_F(OrganisationUnitAssignmentTest, AFormWithoutTheNoteOrTheFlagIsAskedNothing)
{
    setOffline(false);
    // The version and the settings would allow both dialogs; the form just lacks the two fields.
    // The command has to check for them before it asks, while the edit of the unit itself is kept.
    AssignedRecord open(ObjectType::ObjectType_Request, 7, false);
    change(open, 3);
    EXPECT_TRUE(pages.empty()) << "a note it could not keep";
    EXPECT_TRUE(asked.empty()) << "an answer it could not keep";
    EXPECT_TRUE(open.pending("OrganisationUnitID"));
}

} // namespace organisation_unit_assignment_test
