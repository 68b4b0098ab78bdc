// The record form over a real record controller: the items of the controller's builds, the
// form's view state kept until the next build, typed edits published through the
// controller with none lost while the store's reports are on their way, and asset 3 read
// from the fixture server, shown and edited.
#include "form/record_form.h"
#include "form/record_form_controller.h"

#include "api/network/network_status.h"
#include "meta/keys/record_key.h"
#include "meta/results/err.h"
#include "meta/results/grpc_service_error.h"
#include "meta/metadata/metadata_registry.h"
#include "record/object_record_model.h"
#include "record/object_state.h"
#include "record/record_controller.h"
#include "support/fake_connectivity_service.h"
#include "support/fake_record_store.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include "record_form_fixture.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace form_testing;
using form::RecordForm;
using form::RecordFormController;
using testing_support::processPendingEvents;

// Drives a record form, or its controller adapter alone, over a real record controller with a fake
// store. The first fixture builds asset 3 from a scripted model: a test sets the shared Control's
// failure or gate, triggers a refresh, lets pending events run, then reads the form, the
// controller and the store. The second fixture loads the same asset through the real model from
// the fixture server. Typed text goes from the editor through the controller into the store, so a
// test compares all three. Each test disposes its controller at the end.
meta::RecordKey asset3()
{
    return meta::RecordKey(meta::RecordType::Object, objectKey(miravolt_api::ObjectType_Asset, 3));
}

// Rows of the form are looked up by this full path, while the record's own data uses only the last
// part, "AssetDescription".
const QString descriptionKey = QStringLiteral("asset_identity.Identity.AssetDescription");

using form_testing::AssetFormModel;

form::RecordFormState::Services offlineServices() { return offlineFormServices(); }

// Runs pending events for at most 200 turns, stopping early once the form is complete, then once
// more for work queued by the last turn. Running out of turns is not reported here, so a test that
// depends on a complete form must check it itself.
void settle(RecordForm &view)
{
    for (int turn = 0; turn < 200 && !view.complete(); ++turn)
        processPendingEvents();
    processPendingEvents();
}

// Shows the form at `size` and lets it make and lay out its rows.
void showSettled(RecordForm &view, QSize size)
{
    view.resize(size);
    view.show();
    settle(view);
}

// Returns null when the description has no row or when the row's focus target is not a plain text
// editor. Callers assert on the result before they use it.
QPlainTextEdit *descriptionEditor(const RecordForm &view)
{
    form::RecordField *row = view.fieldRow(descriptionKey);
    return row ? qobject_cast<QPlainTextEdit *>(row->focusTarget()) : nullptr;
}

// A value of another type gives a marker text instead of the exception std::get would throw, so a
// failed comparison shows what went wrong.
std::string heldText(const record::RecordController &controller, const std::string &name)
{
    const meta::LooseValue value = controller.recordData()[name];
    return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "<not a text>";
}

// Members are destroyed in reverse order, so the network status goes before the connectivity
// service it was given, and the preferences are put back last.
class RecordFormControllerTest : public ::testing::Test {
protected:
    // Creates the controller and runs pending events, so that the first build has ended before a
    // test looks at it. A gate set before this call would leave that build waiting.
    record::RecordController::Ptr open()
    {
        // The lambda holds its own reference to the Control, so every model made by the service
        // counts its builds in, and reads its failure and gate from, the same object the test
        // changes.
        record::RecordServiceWrapper service([c = control](const meta::RecordKey &key, meta::Duration) {
            return std::make_unique<AssetFormModel>(key, c);
        });
        auto controller = record::RecordController::create(&context, asset3(), service, &context);
        processPendingEvents();
        return controller;
    }

    ScopedFormPreferences preferences;
    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    testing_support::FakeRecordStore store;
    record::UiContext context;
    std::shared_ptr<AssetFormModel::Control> control = std::make_shared<AssetFormModel::Control>();
};

TEST_F(RecordFormControllerTest, TheItemsAreThoseOfTheLastBuildAndKeepTheFormsViewStateUntilTheNext)
{
    auto controller = open();
    const auto adapter = RecordFormController::create(controller);
    ASSERT_TRUE(adapter->loaded());
    // Holding this pointer keeps the first collection alive over the rebuild, which makes the
    // later comparison of addresses meaningful.
    const auto first = adapter->formItemCollection();
    ASSERT_TRUE(first);
    EXPECT_EQ(adapter->formItemCollection().get(), first.get());
    EXPECT_EQ(first.get(), controller->formItemCollection());
    EXPECT_EQ(adapter->formHiddenGroupsKey(), "Asset_form_hidden_groups");

    // The form collapses a group: its view state lives on the collection it was handed.
    adapter->formItemCollection()->collapsedGroups.insert("Identity");
    EXPECT_TRUE(first->collapsedGroups.contains("Identity"));

    // A rebuild hands out a new collection; the old one stays readable for whoever holds it.
    controller->refresh();
    processPendingEvents();
    const auto second = adapter->formItemCollection();
    ASSERT_TRUE(second);
    EXPECT_NE(second.get(), first.get());
    EXPECT_FALSE(second->collapsedGroups.contains("Identity"));
    EXPECT_FALSE(first->fieldItems().empty());

    // A failed build leaves the form with what the controller keeps.
    control->failure = std::make_shared<const meta::Err>(meta::ErrStatusCode::failed_precondition, "no form");
    // The comparison below is with the controller's current collection, not with `second`, so it
    // only requires that form and controller agree after the failure.
    controller->refresh();
    processPendingEvents();
    EXPECT_EQ(adapter->formItemCollection().get(), controller->formItemCollection());
    controller->dispose();
}

TEST_F(RecordFormControllerTest, CollapsedGroupsAreReadThroughTheController)
{
    preferences.store.setText("Asset_form_hidden_groups", R"(["Identity", "Location"])");
    auto controller = open();
    const auto adapter = RecordFormController::create(controller);
    // The stored groups are not known until the preference has been read; the task below does
    // that, and only then do adapter and controller return the set.
    EXPECT_FALSE(adapter->hiddenGroups());
    testing_support::runTask(adapter->setPreferencesForExcludeCollapseGroups());
    EXPECT_EQ(adapter->hiddenGroups(), (std::set<std::string>{"Identity", "Location"}));
    EXPECT_EQ(controller->hiddenGroups(), adapter->hiddenGroups());
    controller->dispose();
}

TEST_F(RecordFormControllerTest, TheFormShowsTheRecordAndKeepsEveryTypedEdit)
{
    auto controller = open();
    RecordForm view(RecordFormController::create(controller), {}, {}, offlineServices());
    showSettled(view, {900, 700});
    ASSERT_TRUE(view.complete());
    QPlainTextEdit *editor = descriptionEditor(view);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->toPlainText(), "Inlet Pump 1");
    // Remembered to show later that publishing the edits kept this very row instead of replacing
    // it, which would have cost the editor its focus and cursor.
    QWidget *row = view.fieldRow(descriptionKey);

    // Each key is published through the controller before the store has answered the one
    // before it; the controller starts every edit from its newest state.
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    // The held text is checked before any events run, so it proves that the controller took the
    // keys at once and did not wait for the store.
    QTest::keyClicks(editor, " AB");
    EXPECT_EQ(heldText(*controller, "AssetDescription"), "Inlet Pump 1 AB");
    processPendingEvents();

    EXPECT_EQ(editor->toPlainText(), "Inlet Pump 1 AB");
    EXPECT_EQ(view.fieldRow(descriptionKey), row);
    const auto held = record::ObjectRecordState::cast(controller->heldState());
    ASSERT_TRUE(held);
    EXPECT_EQ(held, store.get(asset3()));
    EXPECT_EQ(std::get<std::string>(held->record()["AssetDescription"]), "Inlet Pump 1 AB");
    // Three keys were typed, but they all changed one field, so there is one change. The writes
    // are counted per key instead: at least 3 for " AB".
    EXPECT_EQ(controller->nChanges(), 1u);
    EXPECT_GE(store.written.size(), 3u);
    testing_support::saveScreenshot(&view, QStringLiteral("record_form_over_controller"));
    controller->dispose();
}

// A pull's circle turns through the real controller's reload (its load's own state, with the
// operation running, notifies first) and stops once the rebuilt record is published.
TEST_F(RecordFormControllerTest, APullsCircleTurnsUntilTheControllersReloadEnds)
{
    auto controller = open();
    RecordForm view(RecordFormController::create(controller), {}, {}, offlineServices());
    showSettled(view, {900, 500});
    ASSERT_EQ(control->builds, 1);
    // Set only after the first build has ended, so the reload started by the pull is the one that
    // waits.
    control->gate.emplace();
    QWidget *window = view.window();
    // The mouse events go to the window's handle, so the point in the viewport has to be
    // translated to the window's coordinates.
    const QPoint start = view.viewport()->mapTo(window, QPoint(view.viewport()->width() - 6, 200));
    // Right of the rows: a gap of the group's body.
    QWidget *gap = view.viewport()->childAt(QPoint(view.viewport()->width() - 6, 200));
    ASSERT_TRUE(gap);
    // The exact class name shows that the press lands on a plain widget and not on an editor or
    // label, which could take the mouse for itself.
    ASSERT_STREQ(gap->metaObject()->className(), "QWidget");
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, start);
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, start + QPoint(0, 100));
    processPendingEvents();
    // The model counts a build before it waits at the gate, so 2 means that the reload has
    // started, not that it has finished.
    EXPECT_EQ(control->builds, 2);
    EXPECT_TRUE(controller->refreshing());
    ASSERT_TRUE(view.pullSpinner());
    EXPECT_TRUE(view.pullSpinner()->isVisible());

    // The gate is completed before it is reset, because the reset destroys the object the build is
    // waiting on.
    control->gate->complete();
    control->gate.reset();
    processPendingEvents();
    EXPECT_FALSE(controller->refreshing());
    EXPECT_FALSE(view.pullSpinner()->isVisible());
    controller->dispose();
}

// A reload the server refuses keeps the record's fields as they were and says why in a bar above
// them, which stays in sight however far the form is scrolled; a reload that succeeds takes it
// away. "Refresh" and F5 both reload.
TEST_F(RecordFormControllerTest, AFailedRefreshKeepsTheFieldsAndShowsTheServersMessageAboveThem)
{
    auto controller = open();
    RecordForm view(RecordFormController::create(controller), {}, {}, offlineServices());
    showSettled(view, {900, 500});
    ASSERT_TRUE(view.complete());
    EXPECT_FALSE(view.refreshFailureBar());
    const struct {
        int code;
        const char *message;
    } refusals[] = {{14, "Asset service is down for maintenance"}, {13, "Asset record is locked by the nightly job"}};
    // The second refusal arrives while the bar of the first is still up, so this also checks that
    // the message is replaced.
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.code);
        QScrollBar *scroll = view.verticalScrollBar();
        // Scrolled to the end before each reload, so a bar that moved with the rows would be out
        // of sight.
        scroll->setValue(scroll->maximum());
        control->failure = std::make_shared<const meta::GrpcServiceError>(refusal.code, refusal.message, "api.example");
        QTest::keyClick(&view, Qt::Key_F5);
        settle(view);
        QLabel *bar = view.refreshFailureBar();
        ASSERT_TRUE(bar) << "the failure reached the user nowhere";
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->text(), refusal.message);
        // QRect's bottom() is the last row inside the rectangle: a bar 30 pixels high at the top
        // ends at 29, and a viewport starting at 30 passes.
        EXPECT_GE(view.viewport()->geometry().top(), bar->geometry().bottom()) << "the bar covers the fields";
        EXPECT_EQ(bar->geometry().width(), view.width());
        ASSERT_TRUE(descriptionEditor(view));
        EXPECT_EQ(descriptionEditor(view)->toPlainText(), "Inlet Pump 1");
    }
    testing_support::saveScreenshot(&view, QStringLiteral("record_form_refresh_failed"));

    // Cleared before the click, since the model reads the failure during the build.
    control->failure.reset();
    view.verticalScrollBar()->setValue(0);
    processPendingEvents();
    auto *refresh = view.controlButtons()->findChild<QToolButton *>(QStringLiteral("Refresh"));
    ASSERT_TRUE(refresh);
    refresh->click();
    settle(view);
    // One build on opening, two refused reloads and this one make 4; the model counts refused
    // builds too.
    EXPECT_EQ(control->builds, 4);
    EXPECT_FALSE(view.refreshFailureBar());
    EXPECT_EQ(view.viewport()->geometry().top(), 0);
    controller->dispose();
}

// The real model needs the application's metadata registry. The constructor body sets it after the
// members exist, and the destructor body clears it before they are destroyed.
class RecordFormOnServerTest : public ::testing::Test {
protected:
    RecordFormOnServerTest()
    {
        // A function's static is initialised once, so the metadata is loaded for the first test
        // and shared by later ones, while setting and clearing it happens for each test.
        static const std::shared_ptr<const meta::MetadataRegistry> registry =
            testing_support::runTask(meta::MetadataRegistry::load());
        meta::MetadataRegistry::setApplication(registry);
    }
    ~RecordFormOnServerTest() override { meta::MetadataRegistry::setApplication(nullptr); }

    ScopedFormPreferences preferences;
    // The server is shared and outlives a test, so a test that edits must reset it before it
    // starts.
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session{server};
    testing_support::FakeConnectivityService connectivity;
    api::ScopedNetworkStatus network{connectivity};
    testing_support::FakeRecordStore store;
    record::UiContext context;
};

TEST_F(RecordFormOnServerTest, ShowsAndEditsAsset3)
{
    server.reset();
    const record::RecordServiceWrapper service([](const meta::RecordKey &key, meta::Duration) {
        return std::make_unique<record::ObjectRecordModel>(key);
    });
    auto controller = record::RecordController::create(&context, asset3(), service, &context);
    RecordForm view(RecordFormController::create(controller), {}, {}, offlineServices());
    view.resize(900, 700);
    view.show();
    // The record comes over a connection here, so running the pending events once is not enough.
    // Both conditions are needed: the controller's load has ended and the form has made its rows.
    testing_support::waitFor([&] { return !controller->refreshing() && view.complete(); });
    ASSERT_TRUE(controller->formItemCollection());
    QPlainTextEdit *editor = descriptionEditor(view);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->toPlainText(), "Inlet Pump 1");

    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, " (spare)");
    processPendingEvents();
    EXPECT_EQ(heldText(*controller, "AssetDescription"), "Inlet Pump 1 (spare)");
    // The controller and the store must hold the same state, so the edit has reached the store and
    // no older state has replaced it.
    EXPECT_EQ(controller->heldState(), store.get(asset3()));
    EXPECT_EQ(controller->nChanges(), 1u);
    testing_support::saveScreenshot(&view, QStringLiteral("record_form_asset3"));
    controller->dispose();
}

} // namespace
