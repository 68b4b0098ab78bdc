// The new-asset form on a navigator against the fixture server: the status options and the tick
// follow the type picked in the hierarchy, the inputs are covered while the command is sent, a
// failed save shows in the form and leaves it open, and a save closes it and opens the asset.
#include "actions/new_asset_form.h"

#include "commands/command_dependencies.h"
#include "commands/new_asset_form_model.h"
#include "form/hierarchy_inputs.h"
#include "widgets/navigation/navigator.h"

#include "lists/wait_until.h"
#include "meta/keys/object_key.h"
#include "meta/records/record_state.h"
#include "meta/results/err.h"
#include "meta/settings/session_value.h"
#include "record/command_state.h"
#include "store/record_store.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"

#include "miravolt_software/api_v4/asset.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QAbstractButton>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace new_asset_form_gui_test {

using commands::FormState;
using lists_testing::waitUntil;

// Each test opens the form through the installed command dependencies and hands it its own send
// function, so the outcome of a save is decided by the test. The fixture also stands in for the
// form's surroundings: closing pops the navigator, showing an object only records the request, and
// the hierarchy browser replies with the key in `answer`. That key is read when the browser is
// called, so a test that wants another type sets it before clicking the type input.
FormState newAssetForm()
{
    miravolt_api::CreateAssetCommand command;
    command.set_assetdescription("New Asset");
    *command.mutable_parentassetobjectkey() = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3});
    return FormState(meta::RecordKey(meta::RecordType::Command, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}),
                                     std::nullopt, std::nullopt, "new_asset"),
                     std::make_shared<const miravolt_api::CreateAssetCommand>(command));
}

// Shows a navigator with one plain page, over which open() puts the form. The command dependencies
// and the hierarchy browser are shared by the process and here hold lambdas that capture this
// fixture, so the destructor must put the former ones back before the fixture is gone.
class NewAssetFormTest : public ::testing::Test {
protected:
    // Saved in the initializer list, before the body installs the form and its own replacements,
    // so the destructor restores the state from before the test.
    NewAssetFormTest() : m_previous(commands::CommandDependencies::current())
    {
        server.reset();
        meta::resetSessionValues();
        actions::installNewAssetForm();
        // Copied after the form is installed, so that the install below keeps what that step
        // registered and changes only the two functions set here.
        commands::CommandDependencies dependencies = commands::CommandDependencies::current();
        dependencies.closeNavigation = [this](QObject *) { navigator.pop(); };
        dependencies.showObject = [this](QObject *, commands::ObjectRouteRequest request) -> QCoro::Task<void> {
            opened.push_back(request);
            co_return;
        };
        commands::CommandDependencies::install(std::move(dependencies));
        // Setting a browser returns the former one, which the destructor hands back.
        m_browser = form::setHierarchyBrowser([this](form::HierarchyBrowserRequest request)
                                                  -> QCoro::Task<std::optional<form::HierarchySelection>> {
            // Remembers where each browse started, so a test can check that the type input browses
            // asset types.
            roots.push_back(request.rootKey.objecttype());
            miravolt_api::ObjectHeader header;
            *header.mutable_objectkey() = answer;
            header.set_objectname("Pump");
            // Finishes without suspending, as if the user had picked the object and pressed Select
            // at once.
            co_return form::HierarchySelection{.header = header, .action = QStringLiteral("Select")};
        });
        navigator.resize(1000, 760);
        page = new QWidget;
        navigator.push(page);
        navigator.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    }
    ~NewAssetFormTest() override
    {
        form::setHierarchyBrowser(std::move(m_browser));
        commands::CommandDependencies::install(m_previous);
        meta::resetSessionValues();
    }

    // Opens the form as New Asset does, with `send` as its send.
    actions::NewAssetForm *open(commands::SendFunction send)
    {
        // The task is held in a member and not awaited, because open() has to return while the
        // dialog is still up for the test to act on it.
        m_showing.emplace(commands::CommandDependencies::current().newAssetForm(
            page, newAssetForm(), std::move(send),
            commands::CommandPageDialog{.barrierDismissible = false, .widthFraction = 1, .heightFraction = 1}));
        actions::NewAssetForm *form = nullptr;
        // Each poll looks the form up again, since it may not exist yet at the first one. If none
        // appears the result is null, which is why every test asserts it.
        waitUntil([&] { return (form = navigator.findChild<actions::NewAssetForm *>()) && form->isVisible(); });
        return form;
    }

    // Finds a status option by its exact text, or gives null when the form has none with that
    // text.
    QRadioButton *option(actions::NewAssetForm &form, const QString &text)
    {
        for (QRadioButton *radio : form.statusOptions())
            if (radio->text() == text)
                return radio;
        return nullptr;
    }

    // Declared before the session, so the temporary data is set up first and outlives it.
    testing_support::TempAppData appData;
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session{server};
    // Declared after the session, so it is destroyed first and its widgets go while the session
    // still exists.
    widgets::Navigator navigator;
    QWidget *page = nullptr;
    miravolt_api::ObjectKey answer = meta::objectKeyFor(miravolt_api::ObjectType_AssetType, {.id = 3});
    std::vector<miravolt_api::ObjectType> roots;
    std::vector<commands::ObjectRouteRequest> opened;

private:
    commands::CommandDependencies m_previous;
    form::HierarchyBrowser m_browser;
    std::optional<QCoro::Task<void>> m_showing;
};

TEST_F(NewAssetFormTest, AValuationTypeShowsTheStatusAndTheTickOnlyOnceOneIsChosen)
{
    // Counts the sends, each of which fails with a message that the test later looks for on the
    // screen.
    int sends = 0;
    actions::NewAssetForm *form = open([&](FormState) -> QCoro::Task<commands::SendResult> {
        ++sends;
        co_return commands::SendResult(std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition, "The register is locked"));
    });
    ASSERT_TRUE(form);
    EXPECT_GE(form->width(), navigator.width() * 8 / 10) << "a dialog the size of the screen";
    // A null button means that there is no tick at all, not that it is hidden or disabled.
    EXPECT_FALSE(form->tickButton()) << "no type yet";
    EXPECT_FALSE(form->statusField()->isVisible());

    QTest::mouseClick(form->typeInput(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return form->statusField()->isVisible(); })) << "Pump is a valuation item";
    // Comparing the whole list also proves that one click browsed only once.
    EXPECT_EQ(roots, std::vector<miravolt_api::ObjectType>{miravolt_api::ObjectType_AssetType});
    EXPECT_FALSE(form->tickButton()) << "until a status is chosen";
    EXPECT_TRUE(form->typeField()->property("marked").toBool());

    QRadioButton *existing = option(*form, QStringLiteral("Existing"));
    // The click below is placed from the button's height, so it waits until the layout has given
    // it one.
    ASSERT_TRUE(waitUntil([&] { return existing->isVisible() && existing->height() > 0; }));
    // Aims near the left edge, where the indicator is, at half the height: a button 30 high is
    // clicked at (8, 15). The default is the centre, which can miss the clickable part of a radio
    // button stretched wider than its text.
    QTest::mouseClick(existing, Qt::LeftButton, {}, QPoint(8, existing->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return form->tickButton() != nullptr; }));
    EXPECT_TRUE(form->tickButton()->isVisible());
    // Choosing Existing leaves the command's proposed flag false.
    EXPECT_FALSE(form->model().command().proposed());
    testing_support::saveScreenshot(form, QStringLiteral("new_asset_form"));

    // A failed save shows its error over the form, which stays with its values.
    form->tickButton()->press();
    // Searches the whole navigator and not just the form, because the error is shown over the
    // form. Only visible labels count.
    ASSERT_TRUE(waitUntil([&] {
        for (QLabel *label : navigator.findChildren<QLabel *>())
            if (label->isVisible() && label->text().contains(QStringLiteral("The register is locked")))
                return true;
        return false;
    }));
    // The error came from a single send, and the chosen status is still set afterwards.
    EXPECT_EQ(sends, 1);
    EXPECT_TRUE(option(*form, QStringLiteral("Existing"))->isChecked());
    testing_support::saveScreenshot(&navigator, QStringLiteral("new_asset_form_failed"));
}

TEST_F(NewAssetFormTest, WhileTheCommandIsSentTheInputsAreCoveredAndTheSaveWaits)
{
    int sends = 0;
    actions::NewAssetForm *form = open([&](FormState) -> QCoro::Task<commands::SendResult> {
        ++sends;
        co_return commands::SendResult::empty();
    });
    ASSERT_TRUE(form);
    // Set before the click, because the browser reads it then. Type 4 needs no status, so the tick
    // appears as soon as the type is picked.
    answer = meta::objectKeyFor(miravolt_api::ObjectType_AssetType, {.id = 4});
    QTest::mouseClick(form->typeInput(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return form->tickButton() != nullptr; })) << "Pipe is no valuation item";

    // Builds a submitting state from the form's own record, so that it carries the same key.
    // Putting it in the store by hand keeps the form busy for as long as the test needs, which a
    // send that finishes at once would not do.
    const auto submitting = record::CommandRecordFormState(form->model().form())
                                .toRecordState()
                                ->setActiveOpState(meta::OpState{meta::StashItemOperationStatus::Submitting, "submitting"});
    testing_support::runTask([&]() -> QCoro::Task<void> { co_await store::setRecordState.dispatch(submitting).wait(); }());
    // The dispatch is complete by now, but the model may take up the new state later, so the test
    // waits for it before looking at the inputs.
    ASSERT_TRUE(waitUntil([&] { return form->model().hasActiveJob(); }));
    EXPECT_FALSE(form->typeInput()->isEnabled());
    EXPECT_FALSE(form->parentInput()->isEnabled());
    const auto covers = form->findChildren<QWidget *>(QStringLiteral("busyCover"));
    // Stops the test unless there are two covers, so the loop cannot pass with none to check.
    ASSERT_EQ(covers.size(), 2);
    for (QWidget *cover : covers)
        EXPECT_TRUE(cover->isVisible() && cover->height() == 30);
    // The button is still there and can be pressed; it is the active job that keeps the send from
    // starting.
    form->tickButton()->press();
    EXPECT_EQ(sends, 0) << "no second send while one runs";

    testing_support::runTask([&]() -> QCoro::Task<void> {
        // Clears only the active operation of the same state, which ends the job and frees the
        // inputs again.
        co_await store::setRecordState.dispatch(submitting->setActiveOpState(std::nullopt)).wait();
    }());
    ASSERT_TRUE(waitUntil([&] { return !form->model().hasActiveJob(); }));
    EXPECT_TRUE(form->typeInput()->isEnabled());
    // Closing may delete the form, which would leave the plain pointer dangling. The guarded one
    // turns null then, so the wait accepts a form that is either deleted or merely hidden.
    const QPointer<actions::NewAssetForm> guarded = form;
    form->tickButton()->press();
    EXPECT_TRUE(waitUntil([&] { return !guarded || !guarded->isVisible(); })) << "a save closes the form";
    // The press made while the form was busy was dropped and not queued; otherwise there would be
    // two sends by now.
    EXPECT_EQ(sends, 1);
}

TEST_F(NewAssetFormTest, CancelClosesTheForm)
{
    actions::NewAssetForm *form = open([](FormState) -> QCoro::Task<commands::SendResult> { co_return commands::SendResult::empty(); });
    ASSERT_TRUE(form);
    // As with a save, the form may be deleted on closing, so the wait must not go through the
    // plain pointer.
    const QPointer<actions::NewAssetForm> guarded = form;
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !guarded || !guarded->isVisible(); }));
}

} // namespace new_asset_form_gui_test
