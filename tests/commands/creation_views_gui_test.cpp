// The creation commands' views as command_views installs them, against the fixture server: the
// standard action selector with its "<none>" tile, chosen or cancelled, and the history's list
// page.
#include "commands/creation_dependencies.h"
#include "commands/views/command_views.h"

#include "lists/list_item_tile.h"
#include "lists/object_list_page.h"
#include "lists/object_selector.h"
#include "record/header_service.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/buttons/text_button.h"
#include "../lists/wait_until.h"

#include <QAbstractItemView>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using lists_testing::waitUntil;

// Uses the real views instead of recording fakes, and answers the dialogs with mouse clicks.
class CreationViews : public ::testing::Test {
protected:
    CreationViews()
    {
        commands::installCreationViews();
        window.resize(1000, 800);
        window.show();
    }
    // Replaces the installed views with empty dependencies, so they do not carry over into tests
    // that run later in the process.
    ~CreationViews() override { commands::CreationDependencies::install({}); }

    // Builds a fresh request for each selector that is opened. The tile pairs its caption with the
    // ad hoc key, which is what choosing it must return.
    commands::ObjectSelectorRequest standardActionsOfThePump() const
    {
        query::ContextQuery::ContextOptions options;
        options.parameterObjectKey = meta::objectKeyFor(miravolt_api::ObjectType_AssetType, {.id = 3});
        commands::ObjectSelectorRequest request{
            .query = query::ContextQuery::forContext("StandardActionsAvailableForAssetType", options)};
        request.titleType = miravolt_api::ObjectType_StandardAction;
        request.adhocTile = std::pair<std::string, miravolt_api::ObjectKey>("<none>", record::adHocObjectKey());
        return request;
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    // Declared after the server because it is built on it.
    testing_support::FixtureSession session{server};
    QWidget window;
};

TEST_F(CreationViews, TheNoneTileChoosesTheAdHocKeyAndCancelChoosesNothing)
{
    // Started rather than run to its end: the task finishes only once the dialog is answered, and
    // the test has to do that itself.
    auto chosen = testing_support::startTask(
        commands::CreationDependencies::current().selectObject(&window, standardActionsOfThePump()));
    lists::AdhocTile *none = nullptr;
    // The dialog and its tile appear only as events are processed, so each try looks both up
    // again, and a dialog that is not open yet counts as not ready.
    ASSERT_TRUE(waitUntil([&] {
        lists::ObjectSelectorDialog *dialog = lists::openObjectSelectorDialog(&window);
        none = dialog ? dialog->content()->findChild<lists::AdhocTile *>() : nullptr;
        return none != nullptr;
    }));
    testing_support::saveScreenshot(&window, "creation_standard_action_selector");
    none->updateSelection();
    lists::ObjectSelectorDialog *dialog = lists::openObjectSelectorDialog(&window);
    // Waits for the button to be enabled, since a click on a disabled button does nothing.
    ASSERT_TRUE(waitUntil([&] { return dialog->content()->button("Select") && !dialog->content()->button("Select")->isDisabled(); }));
    QTest::mouseClick(dialog->content()->button("Select"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return chosen.isDone(); }));
    ASSERT_TRUE(chosen.value());
    // The ad hoc key carries -1, so choosing no standard action is still a value.
    EXPECT_EQ(chosen.value()->int32value(), -1);

    auto cancelled = testing_support::startTask(
        commands::CreationDependencies::current().selectObject(&window, standardActionsOfThePump()));
    ASSERT_TRUE(waitUntil([&] {
        lists::ObjectSelectorDialog *open = lists::openObjectSelectorDialog(&window);
        return open && open->content()->button("Cancel");
    }));
    QTest::mouseClick(lists::openObjectSelectorDialog(&window)->content()->button("Cancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return cancelled.isDone(); }));
    // Cancelling gives an empty optional, which a command can tell apart from the ad hoc key
    // above.
    EXPECT_FALSE(cancelled.value());
}

TEST_F(CreationViews, TheHistoryIsAListPageOfItsContext)
{
    query::ContextQuery::ContextOptions options;
    options.parameterObjectKey = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3});
    QWidget *page = commands::CreationDependencies::current().objectListPage(
        &window, {.query = query::ContextQuery::forContext("AssetConditionHistoriesForAsset", options),
                  .title = "Inspection History",
                  .refresh = true});
    // The dependency returns a plain widget, so the cast proves that the real list page was built.
    auto *list = qobject_cast<lists::ObjectListPage *>(page);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), "Inspection History");
    EXPECT_EQ(list->query().findQuery().context(), "AssetConditionHistoriesForAsset");
    page->resize(window.size());
    // The page must be shown before the wait, because the check below counts visible views only.
    page->show();
    // The rows arrive later than the page, so this polls until one visible view holds at least one
    // row.
    EXPECT_TRUE(waitUntil([&] {
        for (QAbstractItemView *view : page->findChildren<QAbstractItemView *>())
            if (view->isVisible() && view->model() && view->model()->rowCount() > 0)
                return true;
        return false;
    })) << "the asset's condition history lists its row";
    testing_support::saveScreenshot(page, "creation_inspection_history_page");
}

} // namespace
