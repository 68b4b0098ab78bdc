// The screens behind the command framework's hooks: a command's own page opens as its command
// route, and the message dialog a command asks for shows its message and buttons.
#include "command_test_support.h"

#include "commands/command_dependencies.h"
#include "commands/command_page.h"
#include "commands/views/command_views.h"

#include "../shell/recording_presenter.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace command_testing;

// The command views installed over the defaults, for the test's lifetime.
class InstalledCommandViews {
public:
    // The member initializer runs before the constructor body, so the snapshot holds the
    // dependencies as they were before the views replaced them.
    InstalledCommandViews() : m_previous(commands::CommandDependencies::current())
    {
        commands::installCommandViews();
    }
    // Putting the snapshot back keeps the real views from leaking into later tests in the same
    // process.
    ~InstalledCommandViews() { commands::CommandDependencies::install(m_previous); }

private:
    commands::CommandDependencies m_previous;
};

TEST(CommandViewsTest, ACommandsPageOpensAsItsCommandRoute)
{
    InstalledCommandViews views;
    shell_testing::RecordingPresenter presenter;
    FakeCommandStore store;
    RecordedErrors errors;
    TestSpec spec = testSpec();
    // The page is a label whose text is the command carried by the form, so the check at the end
    // can tell which command reached the builder.
    spec.prepareCommand = commands::buildViewPrepareRecordCommand(
        "Test Command Page", [](QWidget *parent, commands::FormState form, commands::SendFunction) -> QWidget * {
            auto *page = new QLabel(QString::fromStdString(commands::commandOf<TextCommand>(form).value()), parent);
            page->setObjectName(QStringLiteral("testCommandPage"));
            return page;
        });
    const commands::RecordCommandPtr command = commands::makeRecordCommand(std::move(spec));
    QWidget window;
    // The caller has both an object key (id 3) and a parent key (id 1), so the semantic label
    // check below can show that the parent is dropped.
    const meta::RecordKey caller(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}),
                                 std::nullopt, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 1}));

    testing_support::runTask(command->run(&window, callerOf(caller), nullptr));

    ASSERT_EQ(presenter.requests.size(), 1u);
    const shell::RouteRequest &request = presenter.requests[0];
    EXPECT_EQ(request.name, QStringLiteral("/command_test_command"));
    EXPECT_EQ(request.title, QStringLiteral("Test Command Page"));
    // Only the caller's object key is carried over, and the parent slot is nullopt. The route data
    // must equal this key as well as the label.
    const meta::RecordKey pageKey(meta::RecordType::Command, caller.objectKey(), std::nullopt, std::nullopt, "test_command");
    EXPECT_EQ(request.semanticLabel, QString::fromStdString(pageKey.toString())) << "the key without the parent key";
    ASSERT_TRUE(request.routeData);
    EXPECT_EQ(*request.routeData, pageKey);
    // The route builds the command's page for the form.
    QWidget *page = request.builder(&window);
    // The recorded request holds a builder, not a widget, so the test calls it itself. The label
    // is parented to the window, which deletes it.
    ASSERT_TRUE(page);
    EXPECT_EQ(qobject_cast<QLabel *>(page)->text(), QString::fromStdString(commandKeyOf(caller).toString()));
    EXPECT_TRUE(errors.posted.empty());
}

TEST(CommandViewsTest, TheMessageDialogShowsTheMessageAndRunsTheChosenAction)
{
    InstalledCommandViews views;
    QWidget window;
    window.resize(900, 600);
    window.show();
    auto *context = new QWidget(&window);
    // Both action callbacks capture this vector by reference, so it has to outlive the dialog and
    // the task that shows it.
    std::vector<std::string> chosen;
    commands::MessageDialogRequest request;
    request.message = "Delete the asset **Inlet Pump 1**?";
    request.actions = {{"Cancel", [&chosen] { chosen.push_back("Cancel"); }},
                       {"Confirm Deletion", [&chosen] { chosen.push_back("Confirm Deletion"); }}};
    // The task is held instead of awaited here, because it can't finish until a button is pressed
    // and the click comes further down.
    QCoro::Task<void> shown = commands::CommandDependencies::current().displayOptions(context, request);

    QAbstractButton *confirm = nullptr;
    QWidget *dialog = nullptr;
    // Each poll searches the visible buttons of every top-level widget, so the dialog is found
    // whether it is a window of its own or sits inside the test window.
    testing_support::waitFor([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QAbstractButton *button : top->findChildren<QAbstractButton *>())
                if (button->isVisible() && button->text() == QStringLiteral("Confirm Deletion")) {
                    confirm = button;
                    dialog = button->window();
                }
        return confirm != nullptr;
    });
    ASSERT_TRUE(confirm);
    bool messageShown = false;
    // Just the asset's name is looked for, so the match does not depend on how the asterisks
    // around it are rendered.
    for (QLabel *label : dialog->findChildren<QLabel *>())
        messageShown = messageShown || label->text().contains(QStringLiteral("Inlet Pump 1"));
    EXPECT_TRUE(messageShown);
    testing_support::saveScreenshot(dialog, QStringLiteral("command_message_dialog"));
    QTest::mouseClick(confirm, Qt::LeftButton);
    // The dialog's task is awaited after the click that lets it end. A QCoro task can't be copied,
    // hence the move.
    testing_support::runTask(std::move(shown));
    // Comparing the whole vector also catches a second call or the Cancel action running too.
    EXPECT_EQ(chosen, std::vector<std::string>{"Confirm Deletion"});
}

} // namespace
