// The cyclic actions of an asset in the running client against the fixture server: asset 3's
// page offers "Cyclic Actions" in its task drawer (a dialog on the desktop, else the page
// "Cyclic Actions"); one cycle ticked in each list starts both; "Edit Details" and "OK" load
// and update each cycle in turn; a tap on a cyclic action cell of the "Cyclic Actions" list
// opens the details dialog.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"

#include "actions/cyclic_action_dialogs.h"
#include "commands/command_dependencies.h"
#include "lists/multiple_selection_controller.h"
#include "meta/keys/object_key.h"
#include "query/context_query.h"
#include "shell/models/routes.h"
#include "widgets/navigation/navigator.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace cyclic_actions_end_to_end {

using namespace end_to_end_testing;

// Drives the signed-in client through its widgets and checks the result from two sides: the rows
// and texts on screen, and the calls journalled by the fixture server. Each test starts a client,
// signs in and navigates with the routes before touching the cyclic action widgets. The helpers
// link the two sides: one builds a cycle's server key, the next puts it in the dialog's selection,
// and the last reduces journal entries to method names so that the order of calls can be compared.
// Replies arrive while the event loop runs, so most checks poll.
miravolt_api::ObjectKey cycle(int id)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_CyclicAction, {.id = id});
}

// A row of cycle `id` on asset 3 ticked as a list ticks it: under the row's own key, sent as
// the row's server key.
void tick(actions::CyclicActionDialog *dialog, int id)
{
    // The row key has the same object type but a string value joining cycle and asset: ticking
    // cycle 1 gives "1:3", while the server key beside it keeps the plain id 1.
    miravolt_api::ObjectKey rowKey;
    rowKey.set_objecttype(miravolt_api::ObjectType_CyclicAction);
    rowKey.set_stringvalue(std::to_string(id) + ":3");
    dialog->selection().addRemoveObjectKeysOnSelection(cycle(id), rowKey);
}

QStringList methods(const QJsonArray &calls)
{
    // Journal order and repeated calls are kept, since the caller compares the sequence; an entry
    // without a method gives an empty string.
    QStringList out;
    for (const QJsonValue &call : calls)
        out << call.toObject()["method"].toString();
    return out;
}

TEST_F(ClientEndToEnd, CyclicActionsOfAnAssetStartTheTickedCyclesAndSaveTheirDetailsOneByOne)
{
    startClient();
    // A fatal assertion inside a helper only returns from that helper, so this wrapper is needed
    // to stop the test itself when signing in fails.
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    shell::Routes::clearTabGuard();
    static_cast<void>(shell::Routes::showObject(
        shown(root(), QStringLiteral("findToolHeaderView")), QStringLiteral("Inlet Pump 1"),
        meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}))));
    QWidget *page = shown(root(), QStringLiteral("objectPage"));
    ASSERT_TRUE(page);
    QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"));
    ASSERT_TRUE(drawer);
    // Looked up afresh on each poll, because the tile may appear late and be enabled later still;
    // a click on a disabled button would do nothing.
    QAbstractButton *tile = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        tile = buttonWith(drawer, QStringLiteral("Cyclic Actions"));
        return tile && tile->isEnabled();
    })) << "the asset's drawer offers Cyclic Actions";
    click(tile);

    auto *dialog = shown<actions::CyclicActionDialog>(root(), QStringLiteral("cyclicActionDialog"));
    ASSERT_TRUE(dialog) << "the dialog opens" << topTexts().toStdString();
    // Becomes null when the dialog is destroyed, so the closing checks can ask about the dialog
    // without touching a dangling pointer.
    const QPointer<actions::CyclicActionDialog> open(dialog);
    EXPECT_TRUE(waitUntil([&] { return rowsOf(dialog->activeList()).contains(QStringLiteral("Monthly pump inspection")); }))
        << "the active cycles: " << rowsOf(dialog->activeList()).toStdString();
    EXPECT_TRUE(waitUntil([&] { return rowsOf(dialog->availableList()).contains(QStringLiteral("Quarterly filter change")); }))
        << "the available cycles: " << rowsOf(dialog->availableList()).toStdString();
    // Multiplies before dividing, since 9 / 10 alone is 0 in integers: a root 1280 wide asks for
    // at least 1152.
    EXPECT_GE(dialog->width(), root()->width() * 9 / 10) << "the dialog fills the window";
    screenshot(QStringLiteral("cyclic_actions_dialog"));

    // Empties the journal so that the count of start calls below covers only what follows.
    server->control("DELETE", QStringLiteral("journal"));
    tick(dialog, 1);
    tick(dialog, 3);
    click(dialog->startButton());
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("ActionService/StartCyclicAction")).isEmpty(); }))
        << topTexts().toStdString();
    const QJsonArray started = server->journal(QStringLiteral("ActionService/StartCyclicAction"));
    // Both cycles must travel in one request with two keys, not in a request each. The sizes are
    // asserted fatally because the elements are indexed next.
    ASSERT_EQ(started.size(), 1);
    const QJsonArray keys = started[0].toObject()["request"].toObject()["cyclicActionObjectKeys"].toArray();
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys[0].toObject()["int32Value"].toInt(), 1);
    EXPECT_EQ(keys[1].toObject()["int32Value"].toInt(), 3);
    EXPECT_TRUE(waitUntil([&] { return textShown(QStringLiteral("Cyclic-actions Added successfully.")); }))
        << topTexts().toStdString();
    EXPECT_TRUE(waitUntil([&] { return rowsOf(dialog->activeList()).contains(QStringLiteral("Quarterly filter change")); }))
        << "the active list reloads: " << rowsOf(dialog->activeList()).toStdString();

    // Ticked in the reverse of the first round, so that the updates checked below show the order
    // of ticking and not the order of ids.
    tick(dialog, 3);
    tick(dialog, 1);
    click(dialog->editButton());
    auto *details = shown<actions::CyclicActionDetailsDialog>(root(), QStringLiteral("cyclicActionDetailsDialog"));
    ASSERT_TRUE(details) << "the details dialog opens" << topTexts().toStdString();
    EXPECT_TRUE(labelWith(details, QStringLiteral("Editing 2 action cycles.")));
    screenshot(QStringLiteral("cyclic_action_details_dialog"));
    // Cleared after the details dialog opens and before "OK", so the loads and updates expected
    // below all have to follow this click.
    server->control("DELETE", QStringLiteral("journal"));
    click(details->okButton());
    // Waits for the second update; comparing the calls after the first would see only half of the
    // sequence.
    ASSERT_TRUE(waitUntil([&] { return server->journal(QStringLiteral("ActionService/UpdateCyclicAction")).size() == 2; }))
        << topTexts().toStdString();
    // Keeps the calls that load or change a cycle and drops the searches, which list reloads may
    // put between them.
    QStringList saved;
    for (const QString &method : methods(server->journal()))
        if (method.contains(QStringLiteral("CyclicAction")) && !method.contains(QStringLiteral("Find")))
            saved << method;
    // The alternation is the point: loading both cycles first and then updating both would give
    // the same four calls in another order and fail.
    EXPECT_EQ(saved, (QStringList{"ActionService/GetCyclicActionDetails", "ActionService/UpdateCyclicAction",
                                  "ActionService/GetCyclicActionDetails", "ActionService/UpdateCyclicAction"}));
    const QJsonArray updates = server->journal(QStringLiteral("ActionService/UpdateCyclicAction"));
    EXPECT_EQ(updates[0].toObject()["request"].toObject()["StdActionID"].toInt(), 3);
    EXPECT_EQ(updates[1].toObject()["request"].toObject()["StdActionID"].toInt(), 1);
    EXPECT_TRUE(waitUntil([&] { return textShown(QStringLiteral("2 cyclic action(s) updated successfully.")); }))
        << topTexts().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("cyclicActionDetailsDialog"), 0); }));
    // Only the details dialog may have gone; the one beneath it must still exist, as its close
    // button is used next.
    ASSERT_TRUE(open);
    click(dialog->closeButton());
    // A destroyed dialog and a merely hidden one both count as closed.
    ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); })) << "the close button closes the dialog";
}

TEST_F(ClientEndToEnd, OutsideTheDesktopLayoutCyclicActionsOpensAsThePageCyclicActions)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    // Copies the current dependencies and replaces just the desktop check, so commands otherwise
    // work as in the running client. This happens after signing in and before the asset's page
    // opens.
    commands::CommandDependencies dependencies = commands::CommandDependencies::current();
    dependencies.isDesktop = [] { return false; };
    // Needs a name to live until the end of the test; an unnamed temporary would be gone after
    // this statement. The local copy is moved from here, which is why the tabs are read through
    // current() below.
    commands::ScopedCommandDependencies notDesktop(std::move(dependencies));
    shell::Routes::clearTabGuard();
    static_cast<void>(shell::Routes::showObject(
        shown(root(), QStringLiteral("findToolHeaderView")), QStringLiteral("Inlet Pump 1"),
        meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}))));
    QWidget *page = shown(root(), QStringLiteral("objectPage"));
    ASSERT_TRUE(page);
    QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"));
    ASSERT_TRUE(drawer);
    QAbstractButton *tile = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        tile = buttonWith(drawer, QStringLiteral("Cyclic Actions"));
        return tile && tile->isEnabled();
    }));
    shell::Routes::clearTabGuard();
    click(tile);
    auto *dialog = shown<actions::CyclicActionDialog>(root(), QStringLiteral("cyclicActionDialog"));
    ASSERT_TRUE(dialog) << topTexts().toStdString();
    widgets::Navigator *navigator = widgets::Navigator::nearest(dialog);
    // Passes when no navigator is found as well as when the dialog's route is not a dialog route;
    // the tab check below then asks for positive proof of a page.
    EXPECT_FALSE(navigator && navigator->isDialogRoute(navigator->routeOf(dialog))) << "a page, not a dialog";
    // Declared outside the wait so that the failure message can print the labels of the last poll.
    std::vector<std::string> tabs;
    EXPECT_TRUE(waitUntil([&] {
        tabs = commands::CommandDependencies::current().openTabLabels(dialog);
        // The tab's label is the route's name as the tabs spell it ("Cyclic actions").
        return std::any_of(tabs.begin(), tabs.end(), [](const std::string &label) {
            return QString::fromStdString(label).compare(QStringLiteral("Cyclic Actions"), Qt::CaseInsensitive) == 0;
        });
    })) << "the page Cyclic Actions among the tabs " << ::testing::PrintToString(tabs);
}

TEST_F(ClientEndToEnd, ATapOnACyclicActionCellOfTheCyclicActionsListOpensTheDetailsDialog)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    shell::Routes::clearTabGuard();
    static_cast<void>(shell::Routes::showList(shown(root(), QStringLiteral("findToolHeaderView")),
                                              QStringLiteral("Cyclic Actions"),
                                              query::ContextQuery::forContext("Cyclic Actions")));
    // Set only by a poll that finds the list page. Waiting for a known row also ensures that row
    // 0, clicked below, exists.
    QTableView *grid = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QWidget *list = shown(root(), QStringLiteral("ObjectListPage"), 0);
        grid = list ? gridOf(list) : nullptr;
        return grid && rowTexts(grid).join(QLatin1Char(' ')).contains(QStringLiteral("Monthly pump inspection"));
    })) << topTexts().toStdString();
    // The cells of the first row, one after another, until the cyclic action's opens the dialog.
    QWidget *details = nullptr;
    // Tries the columns from left to right instead of assuming where the cyclic action's cell
    // stands, and stops at the first click that opens the dialog.
    for (int column = 0; column < grid->model()->columnCount() && !details; ++column) {
        const QModelIndex index = grid->model()->index(0, column);
        // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
        // table, whose headers would shift the position.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
        details = shown(root(), QStringLiteral("cyclicActionDetailsDialog"), 3'000);
    }
    ASSERT_TRUE(details) << "the details dialog opens: " << rowTexts(grid).join(QLatin1Char('\n')).toStdString()
                         << topTexts().toStdString();
    // One tapped cell edits one cycle, unlike the two ticked ones in the first test; the label
    // keeps its plural wording for 1.
    EXPECT_TRUE(labelWith(details, QStringLiteral("Editing 1 action cycles.")));
    EXPECT_TRUE(labelWith(details, QStringLiteral("Monthly pump inspection")));
    screenshot(QStringLiteral("cyclic_action_details_from_cell"));
}

} // namespace cyclic_actions_end_to_end
