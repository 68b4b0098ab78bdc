// The Manage Sub Actions dialog of "Quarterly pump service" (action 1, of asset 3) against the
// fixture server: its title, panes and tabs, the current sub-actions, the saved filters, and
// a removal that reloads every list.
#include "actions/manage_sub_action_dialog.h"

#include "lists/multiple_selection_controller.h"
#include "lists/object_list.h"
#include "lists/object_list_narrow_layout.h"
#include "lists/object_list_row_model.h"
#include "lists/object_list_view.h"

#include "meta/keys/object_key.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/screenshot.h"
#include "lists/wait_until.h"
#include "list_titles.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace manage_sub_action_dialog_gui_test {

using actions_testing::titles;
using lists_testing::waitUntil;
using testing_support::FixtureServer;


// One dialog is driven through a single session in a fixed order: the first half reads what was
// loaded, the second half removes a sub-action, so the later checks rest on the reset server and
// on a selection that is still empty. Lists and filters arrive asynchronously, so each stage polls
// with waitUntil before it reads them. The server's journal of calls then tells which requests a
// click did or did not cause.
TEST(ManageSubActionDialogTest, ShowsTheSubActionsOfTheMasterAndRemovesOneReloadingEveryList)
{
    FixtureServer &server = FixtureServer::shared();
    server.reset();
    testing_support::FixtureSession session(server);
    QWidget window;
    auto *dialog = new actions::ManageSubActionDialog(
        {.masterActionId = 1, .assetKey = meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3})}, &window);
    window.resize(480, 800);
    dialog->resize(window.size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // titles() is empty as long as there is no object list, so waiting for two rows also waits out
    // the loading.
    ASSERT_TRUE(waitUntil([&] { return titles(dialog->currentActionsList()).size() == 2; }));
    EXPECT_EQ(titles(dialog->currentActionsList()), (QStringList{"Replace mechanical seals", "Vibration check"}));
    // The title is looked up by its text among all labels below the dialog, and one match is
    // enough.
    bool titled = false;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        titled = titled || label->text() == QStringLiteral("Manage Master Action - Master Action");
    EXPECT_TRUE(titled);
    ASSERT_EQ(dialog->tabs()->count(), 3);
    EXPECT_EQ(dialog->tabs()->tabText(1), QStringLiteral("Actions related to this Asset and any of its children"));
    EXPECT_EQ(dialog->tabs()->tabToolTip(1), dialog->tabs()->tabText(1));
    EXPECT_EQ(dialog->tabs()->widget(2)->objectName(), QStringLiteral("filter_tab"));
    EXPECT_EQ(dialog->upperPane()->height(), 300);
    EXPECT_EQ(dialog->divider()->height(), 12);
    EXPECT_EQ(dialog->divider()->cursor().shape(), Qt::SplitVCursor);
    // An unset optional means the filters have not arrived; the filter text and the combo box
    // count are read only after that.
    ASSERT_TRUE(waitUntil([&] { return dialog->model().filters().has_value(); }));
    EXPECT_EQ(dialog->filterListText()->text(), QStringLiteral("Please select a filter to view actions"));
    EXPECT_EQ(dialog->findChild<QComboBox *>()->count(), 1);
    QCoreApplication::processEvents();
    testing_support::saveScreenshot(&window, QStringLiteral("manage_sub_actions_dialog"));

    // Nothing ticked: the text and no call.
    dialog->removeButton()->click();
    EXPECT_TRUE(server.journal(QStringLiteral("ActionService/RemoveSubAction")).isEmpty());

    // Counted before the click so that the reloads show as a difference: with 5 calls here, the
    // last wait needs at least 8.
    const int finds = server.journal(QStringLiteral("ViewService/Find")).size();
    // Action 2 is ticked through the selection controller, not by a click on its row. It is
    // "Replace mechanical seals", as the title that remains shows.
    dialog->selection().addRemoveObjectKeysOnSelection(meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = 2}));
    dialog->removeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return titles(dialog->currentActionsList()) == QStringList{"Vibration check"}; }));
    EXPECT_EQ(server.journal(QStringLiteral("ActionService/RemoveSubAction")).size(), 1);
    EXPECT_TRUE(dialog->selection().selectedObjectKeys().empty());
    // The test uses "at least", so a further reload would not fail it.
    EXPECT_TRUE(waitUntil([&] { return server.journal(QStringLiteral("ViewService/Find")).size() >= finds + 3; }))
        << "the current list and both asset tabs reload";
}

} // namespace manage_sub_action_dialog_gui_test
