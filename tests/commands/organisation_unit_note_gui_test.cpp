// The assignment note dialog as the command views show it: a changed organisation unit of an
// action opens "Assign Organisational Unit" with the note's date and comments over the page;
// closing it keeps no note, and the reaction goes on to its end.
#include "command_system_settings.h"
#include "field_guard_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/field_command.h"
#include "commands/field_guard_commands.h"
#include "commands/views/command_views.h"

#include "api/session/session_dependencies.h"
#include "meta/records/change.h"
#include "meta/records/field_state.h"
#include "meta/values/boolean_value.h"
#include "meta/values/hierarchy_value.h"
#include "meta/values/object_value.h"
#include "support/fake_record_controller.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/navigation/navigator.h"

#include "miravolt_software/api_v4/actions.pb.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Builds the hierarchy value around an organisation unit key; the starting field (id 9) and the
// update (id 3) both come from here and differ by id alone.
meta::ValuePtr organisationUnit(int id)
{
    return std::make_shared<const meta::HierarchyValue>(
        std::make_shared<const miravolt_api::ObjectKey>(meta::objectKeyFor(miravolt_api::ObjectType_OrganisationUnit, {.id = id})));
}

// Searches the labels at any depth below the root and matches on part of the text. Hidden labels
// do not count, so a page that was built but not shown gives false.
bool labelShown(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->isVisible() && label->text().contains(text))
            return true;
    return false;
}

TEST(OrganisationUnitNoteGuiTest, TheNoteDialogShowsOverThePageAndClosedKeepsNoNote)
{
    // Taken before the command views are installed, so that putting it back at the end undoes them
    // together with the scripted dialog.
    const commands::CommandDependencies previous = commands::CommandDependencies::current();
    commands::installCommandViews();
    // Copied after the views are installed: it keeps their functions and replaces the options
    // dialog alone.
    commands::CommandDependencies scripted = commands::CommandDependencies::current();
    std::vector<std::string> asked;
    // Notes the question's message and finishes without choosing anything, so the reaction can run
    // to its end with nobody to answer.
    scripted.displayOptions = [&asked](QObject *, commands::MessageDialogRequest request) -> QCoro::Task<void> {
        asked.push_back(request.message);
        co_return;
    };
    commands::CommandDependencies::install(scripted);
    command_testing::systemSettings({});
    testing_support::FixtureSession session(testing_support::FixtureServer::shared(), {.apiVersion = "4.4.3"});
    const api::SessionDependencies sessionBefore = api::SessionDependencies::current();
    api::SessionDependencies online = sessionBefore;
    online.offlineModeActive = [] { return false; };
    api::SessionDependencies::install(online);

    QWidget window;
    window.resize(1000, 700);
    auto *navigator = new widgets::Navigator(&window);
    navigator->resize(1000, 700);
    auto *base = new QLabel(QStringLiteral("Action 7"));
    navigator->push(base);
    window.show();
    testing_support::processPendingEvents();

    // Action 7 starts on unit 9 with an empty assign command and no email wish; the update below
    // to unit 3 is the change that the reaction gets to see.
    auto controller = testing_support::FakeRecordController::withFields(
        {{"OrganisationUnitID", organisationUnit(9)},
         {"NewAssignAction", meta::ObjectValue::of(std::make_shared<const miravolt_api::AssignActionOrganisationUnitCommand>())},
         {"sendEmail", std::make_shared<const meta::BooleanValue>(false)}},
        meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 7}));
    testing_support::ScopedRecordStateFeed feed(controller);
    auto state = std::make_shared<meta::FieldState>(
        command_testing::fieldOf(miravolt_api::ObjectType_Action, "OrganisationUnitID", "Hierarchy"), controller);
    state->performUpdate(meta::makeUpdate(organisationUnit(3)));
    const commands::FieldCommand command = commands::newChangeOrganisationUnitTypeCommand();
    // Started but not waited for: the reaction stays open until the dialog closes, and the dialog
    // is closed further down in this same function.
    testing_support::StartedTask<void> running(command.fields().react(base, state));

    QWidget *page = nullptr;
    // The page appears while events are processed. If it never does, the pointer stays null and
    // the assertion below ends the test before the pointer is used.
    testing_support::waitFor([&] {
        page = window.findChild<QWidget *>(QStringLiteral("CommandForRecordModelPage"));
        return page != nullptr;
    });
    ASSERT_TRUE(page);
    EXPECT_TRUE(labelShown(page, QStringLiteral("Assign Organisational Unit")));
    // With the window 1000 wide this asks for at least 399: 40 percent is 400, less one pixel for
    // rounding.
    EXPECT_GE(page->width(), int(window.width() * 0.4) - 1);
    testing_support::saveScreenshot(&window, QStringLiteral("organisation_unit_note_dialog"));
    EXPECT_TRUE(asked.empty()) << "the question waits for the note";

    // Closing through the installed dependencies lets the waiting reaction go on; the wait below
    // gives it the events it needs to finish.
    commands::CommandDependencies::current().closeNavigation(page);
    testing_support::waitFor([&] { return running.isDone(); });
    EXPECT_FALSE(running.failed());
    // A null pointer and a change of type none both count as no note, and the null test has to
    // come before type() is read.
    const meta::ChangePtr note = controller->state->objectRecord().changes()["NewAssignAction"];
    EXPECT_FALSE(note && note->type() != meta::ChangeType::none) << "closed without a note";
    commands::CommandDependencies::install(previous);
    api::SessionDependencies::install(sessionBefore);
}

} // namespace
