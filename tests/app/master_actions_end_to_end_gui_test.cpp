// Master actions in the running client against the fixture server: an asset page's actions
// list makes a master action over the ticked action from its "Create Master" options, copies a
// ticked action to an asset picked in the hierarchy, and a master action's page manages its
// sub-actions in their dialog.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "hierarchy_rows.h"

#include "actions/manage_sub_action_dialog.h"
#include "custom_fields/master_action_inputs.h"
#include "form/object_inputs.h"
#include "lists/multiple_selection_controller.h"
#include "lists/object_list.h"
#include "lists/object_list_row_model.h"
#include "lists/object_list_view.h"
#include "lists/list_item_tile.h"
#include "lists/object_selector.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/provider.h"
#include "pages/object_page.h"
#include "shell/models/routes.h"
#include "widgets/buttons/text_button.h"
#include "widgets/tabs/tab_controller.h"

#include <QJsonArray>
#include <QListView>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace master_actions_end_to_end {

using namespace end_to_end_testing;

// Follows three flows of the signed-in client from a button on a page to the request the fixture
// server records, and back to what the window then shows. Two tick an action in an asset's related
// items and press a tile of the task drawer, ending in an options dialog or a hierarchy picker;
// the third removes a sub-action from a master action in a dialog. The helpers poll, because pages
// and drawers rebuild while they load. Each test clears the journal before its decisive steps, so
// the entries read later come from those. action makes the key by which actions are ticked and
// opened.
miravolt_api::ObjectKey action(int id)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = id});
}

// Opens the tab `id` of the object page `page`, once the page has its tabs.
bool openTab(pages::ObjectPage *page, const std::string &id)
{
    // -1 means the id has not been seen yet.
    int index = -1;
    const bool found = waitUntil([&] {
        for (std::size_t i = 0; i < page->tabs().size(); ++i)
            if (page->tabs()[i].id == id)
                index = int(i);
        // Both are needed: the tab's position, and the controller that is to switch to it, which
        // may not be there yet. On a timeout the function returns false and leaves the current tab
        // alone.
        return index >= 0 && page->tabController();
    });
    if (found)
        page->tabController()->setIndex(index);
    return found;
}

// The related items tab of `page` shows its actions list, holding `name`.
bool showsRelatedAction(const QPointer<pages::ObjectPage> &page, const QString &name)
{
    // Each turn starts again from the page, so a tab view that was replaced while loading is not
    // held on to. A deleted page or a hidden view counts as not shown yet.
    return waitUntil([&] {
        QWidget *related = page ? page->findChild<QWidget *>(QStringLiteral("relatedItemsView")) : nullptr;
        QTableView *grid = related && related->isVisible() ? gridOf(related) : nullptr;
        // All cell texts are joined into one string, so the name may stand in whichever column the
        // grid puts it.
        return grid && rowTexts(grid).join(QLatin1Char(' ')).contains(name);
    });
}

// The texts the drawer's buttons show ("(off)" after one that cannot be tapped), for messages.
QString drawerTexts(QWidget *drawer)
{
    // Stays empty for a null drawer, so a failure message can be built even when the drawer was
    // never found.
    QStringList texts;
    if (drawer)
        for (QAbstractButton *button : drawer->findChildren<QAbstractButton *>())
            if (button->isVisible())
                texts << button->toolTip() + (button->isEnabled() ? "" : "(off)");
    return texts.join(", ");
}

// The drawer's tile `caption`, once it can be tapped. The drawer builds its tiles again at each
// refresh, so the one shown now is taken.
QAbstractButton *enabledTile(QWidget *drawer, const QString &caption)
{
    QAbstractButton *tile = nullptr;
    waitUntil([&] {
        tile = buttonWith(drawer, caption);
        return tile && tile->isEnabled();
    });
    // The result of the wait is not used, so the state is checked again: after a timeout `tile`
    // may still point to a disabled button, and the caller gets null instead.
    return tile && tile->isEnabled() ? tile : nullptr;
}

// Ticks `key` in the related list of `page` and answers the tile `caption` of the drawer's
// section of that list once it can be tapped. The page builds its tabs again when its record
// arrives: the list and its selection are looked up at each turn.
QAbstractButton *tickedTile(const QPointer<pages::ObjectPage> &page, const miravolt_api::ObjectKey &key, const QString &caption)
{
    QAbstractButton *tile = nullptr;
    waitUntil([&] {
        // Cleared at each turn because the early return below would otherwise leave a button from
        // an earlier turn in place. If a rebuild had deleted that button, the check after the wait
        // would read a dangling pointer.
        tile = nullptr;
        QWidget *related = page ? page->findChild<QWidget *>(QStringLiteral("relatedItemsView")) : nullptr;
        auto *selection = related ? meta::find<lists::MultipleSelectionController>(related) : nullptr;
        if (!selection)
            return false;
        // Ticks only while nothing is selected. Later turns then leave the tick alone, and a list
        // that was rebuilt with an empty selection is ticked again.
        if (selection->selectedObjectKeys().empty())
            selection->addRemoveObjectKeysOnSelection(key);
        QWidget *drawer = shown(page.data(), QStringLiteral("recordTaskDrawer"), 0);
        QWidget *section = drawer ? shown(drawer, QStringLiteral("taskSection"), 0) : nullptr;
        // The caption counts only in a section labelled "Actions", so a button with the same text
        // in another section is not taken for it.
        tile = section && labelWith(section, QStringLiteral("Actions")) ? buttonWith(section, caption) : nullptr;
        return tile && tile->isEnabled();
    });
    return tile && tile->isEnabled() ? tile : nullptr;
}

// Action 4 belongs to asset 5, and with a single ticked action the common parent is that action's
// own asset. The form therefore proposes 5, and the request is expected to carry it without the
// user picking an asset.
TEST_F(ClientEndToEnd, CreateMasterOnAnAssetsActionsMakesAMasterOverTheTickedActionAndOpensIt)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    shell::Routes::clearTabGuard();
    // The result is dropped; the page is looked up in the window by its object name instead.
    static_cast<void>(shell::Routes::showObject(
        shown(root(), QStringLiteral("findToolHeaderView")), QStringLiteral("Outlet Valve A"),
        meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 5}))));
    auto *page = qobject_cast<pages::ObjectPage *>(shown(root(), QStringLiteral("objectPage")));
    ASSERT_TRUE(page);
    ASSERT_TRUE(openTab(page, "Related Items")) << "the asset's related items tab";
    // The page may be replaced while it loads; through this pointer the polling helpers see null
    // instead of a deleted page.
    const QPointer<pages::ObjectPage> shownPage(page);
    ASSERT_TRUE(showsRelatedAction(shownPage, QStringLiteral("Exercise valve"))) << "the asset's actions list";
    // Cleared before the tile is pressed, so the count of one request further down covers this
    // flow alone.
    server->control("DELETE", QStringLiteral("journal"));
    QAbstractButton *tile = tickedTile(shownPage, action(4), QStringLiteral("Create Master"));
    ASSERT_TRUE(tile) << "the actions section offers Create Master for the ticked action: "
                      << drawerTexts(shown(page, QStringLiteral("recordTaskDrawer"), 0)).toStdString();
    click(tile);

    QWidget *dialog = shown(root(), QStringLiteral("CommandForRecordModelPage"));
    ASSERT_TRUE(dialog) << "the options dialog opens" << topTexts().toStdString();
    EXPECT_TRUE(labelShown(QStringLiteral("Master Action Creation Options")));
    QWidget *description = nullptr;
    // The dialog appears before its form has loaded, so the description field is waited for.
    ASSERT_TRUE(waitUntil([&] { return (description = fieldEdit(dialog, "ActionDescription")) != nullptr; }))
        << "the options form loads";
    EXPECT_EQ(textOf(description), QStringLiteral("Master Action"));
    EXPECT_TRUE(labelWith(dialog, QStringLiteral("Selection Method")));
    EXPECT_TRUE(labelWith(dialog, QStringLiteral("Standard Master Actions")));
    // The organisation's default asset and the ticked action's common parent are offered; the
    // common parent is chosen for the user.
    custom_fields::SelectionMethodView *method = nullptr;
    // Reads `method` by reference, so it may be called only once that is set; the wait below sets
    // it first in each turn. A checked option gets a star, as in "Common Parent*", which lets one
    // comparison cover titles, order and choice.
    const auto shownOptions = [&] {
        QStringList titles;
        for (QRadioButton *radio : method->findChildren<QRadioButton *>(QStringLiteral("RadioTileButton")))
            titles << radio->text() + (radio->isChecked() ? QStringLiteral("*") : QString());
        return titles;
    };
    // Waits for three options and not just for the view, since the common parent may be added
    // after the view is built. Comparing earlier could see a shorter list.
    ASSERT_TRUE(waitUntil([&] {
        method = dialog->findChild<custom_fields::SelectionMethodView *>();
        return method && shownOptions().size() == 3;
    })) << "the selection method asks for the common parent";
    EXPECT_EQ(shownOptions(), (QStringList{QStringLiteral("Default Master Action Asset"), QStringLiteral("Common Parent*"),
                                           QStringLiteral("Other")}));
    // The common parent's card names the asset.
    EXPECT_TRUE(waitUntil([&] {
        for (QWidget *card : method->findChildren<QWidget *>(QStringLiteral("SelectionMethodAssetCard")))
            if (card->isVisible() && labelWith(card, QStringLiteral("Outlet Valve A")))
                return true;
        return false;
    })) << topTexts().toStdString();
    screenshot(QStringLiteral("create_master_options"));
    // The common parent was chosen without asking the user, so no selector may have opened by
    // itself. It also means the selector found below is the one opened by the click.
    EXPECT_FALSE(lists::openObjectSelectorDialog(root())) << topTexts().toStdString();

    // The standard master actions: the selector lists the master ones below "<none>", which
    // starts ticked for the empty field; the one chosen is written into the field.
    auto *standard = dialog->findChild<custom_fields::StdMasterActionInput *>();
    ASSERT_TRUE(standard) << "the standard master action input";
    QTest::mouseClick(standard->input()->input(), Qt::LeftButton);
    lists::ObjectSelectorDialog *selector = nullptr;
    QListView *rows = nullptr;
    // The chain from dialog to rows is walked anew at each turn, and a missing link leaves `rows`
    // null. A row count above zero is required because the list can be up before its data.
    ASSERT_TRUE(waitUntil([&] {
        selector = lists::openObjectSelectorDialog(root());
        auto *view = selector && selector->content() ? selector->content()->findChild<lists::ObjectListView *>() : nullptr;
        lists::ObjectList *list = view ? view->objectList() : nullptr;
        rows = list && list->narrowLayout() ? list->narrowLayout()->listView() : nullptr;
        return rows && rows->model() && rows->model()->rowCount() > 0;
    })) << "the selector lists the standard master actions" << topTexts().toStdString();
    EXPECT_EQ(rows->model()->rowCount(), 1);
    EXPECT_EQ(rows->model()->index(0, 0).data().toString(), QStringLiteral("Pump station master"));
    auto *none = selector->content()->findChild<lists::AdhocTile *>();
    ASSERT_TRUE(none) << "and the <none> tile";
    EXPECT_TRUE(none->selected()) << "ticked for the empty field";
    screenshot(QStringLiteral("create_master_standard_master_actions"));
    // The rows are painted by the view and are no widgets themselves, so the click goes to the
    // viewport at the centre of the row's rectangle.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
    // The choice has to reach the button first; a click on a disabled button would do nothing.
    ASSERT_TRUE(waitUntil([&] { return selector->content()->button("Select") && !selector->content()->button("Select")->isDisabled(); }));
    QTest::mouseClick(selector->content()->button("Select"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !lists::openObjectSelectorDialog(root()); })) << "the selector closes, the only one";
    // Either text form of the value is accepted, a plain number or a StandardAction key. The exact
    // id 2 is checked later on the request.
    ASSERT_TRUE(waitUntil([&] {
        for (form::RecordField *field : dialog->findChildren<form::RecordField *>())
            if (field->fieldState().field().name() == "StdMasterActionID")
                return field->fieldState().toString().find("int32Value: 2") != std::string::npos ||
                       field->fieldState().toString().find("StandardAction(2)") != std::string::npos;
        return false;
    })) << "the field holds the chosen standard master action";

    // The button is looked up at each turn and taken only when enabled, so the click below cannot
    // land on a disabled one.
    QAbstractButton *save = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        save = buttonWith(dialog, QStringLiteral("Save"));
        return save && save->isEnabled();
    })) << "the options can be saved once they name an asset";
    shell::Routes::clearTabGuard();
    click(save);
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("ActionService/CreateMasterActionForSubActions")).isEmpty(); }))
        << topTexts().toStdString();
    const QJsonArray sent = server->journal(QStringLiteral("ActionService/CreateMasterActionForSubActions"));
    // The wait ends with the first request; exactly one means that a single press of Save did not
    // create two master actions.
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject request = sent[0].toObject()["request"].toObject();
    // Ticked action 4 is the only sub-action, and the common parent resolves to asset 5, the one
    // whose page was opened at the start.
    EXPECT_EQ(request["ActionIDs"].toArray(), (QJsonArray{4}));
    EXPECT_EQ(request["MasterActionAssetID"].toInt(), 5) << QJsonDocument(request).toJson().toStdString();
    EXPECT_EQ(request["ActionDescription"].toString(), QStringLiteral("Master Action"));
    EXPECT_EQ(request["StdMasterActionID"].toInt(), 2) << QJsonDocument(request).toJson().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !shown(root(), QStringLiteral("CommandForRecordModelPage"), 0); })) << "the dialog closes";
    // The new master action's page opens, titled with the description.
    EXPECT_TRUE(waitUntil([&] { return desktopTabTitles().contains(QStringLiteral("Master Action")); }))
        << desktopTabTitles().join(", ").toStdString() << topTexts().toStdString();
    // Checked at the end as well, because a picker could also have come up between saving and the
    // opening of the new page.
    EXPECT_FALSE(lists::openObjectSelectorDialog(root())) << "no picker comes up on the way";
    screenshot(QStringLiteral("create_master_opened"));
}

// The action is ticked on the page of one asset and copied to another, so the request must name
// the picked asset and not the one the page shows.
TEST_F(ClientEndToEnd, CopyOnAnAssetsActionsCopiesTheTickedActionToTheAssetPickedInTheHierarchy)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    openAssetList();
    auto *page = qobject_cast<pages::ObjectPage *>(openRow(QStringLiteral("Inlet Pump 1")));
    ASSERT_TRUE(page);
    ASSERT_TRUE(openTab(page, "Related Items"));
    const QPointer<pages::ObjectPage> shownPage(page);
    ASSERT_TRUE(showsRelatedAction(shownPage, QStringLiteral("Replace mechanical seals"))) << "the asset's actions list";
    // The journal is read by its first entry below, so earlier requests have to be gone by now.
    server->control("DELETE", QStringLiteral("journal"));
    QAbstractButton *tile = tickedTile(shownPage, action(2), QStringLiteral("Copy"));
    ASSERT_TRUE(tile) << "the actions section offers Copy for the ticked action: "
                      << drawerTexts(shown(page, QStringLiteral("recordTaskDrawer"), 0)).toStdString();
    click(tile);

    // The picker lays its tree out again as it opens: the dialog, its browser and its button are
    // found afresh after every wait.
    const auto picker = [this]() -> lists::ObjectSelectorDialog * {
        // An open dialog without content counts as not open yet, so callers may use the content of
        // a non-null result without a check.
        lists::ObjectSelectorDialog *open = lists::openObjectSelectorDialog(root());
        return open && open->content() ? open : nullptr;
    };
    const auto pickerBrowser = [&picker]() -> explorers::HierarchyBrowser * {
        lists::ObjectSelectorDialog *open = picker();
        return open ? open->content()->findChild<explorers::HierarchyBrowser *>() : nullptr;
    };
    // Gives an empty list while there is no browser, so the waits and failure messages below can
    // call it at any moment.
    const auto pickerRows = [&pickerBrowser] {
        explorers::HierarchyBrowser *browser = pickerBrowser();
        return browser ? rowNames(*browser) : QStringList();
    };
    ASSERT_TRUE(waitUntil([&] { return pickerBrowser() != nullptr; }))
        << "the hierarchy picker opens" << topTexts().toStdString();
    EXPECT_TRUE(labelShown(QStringLiteral("Copy Action To")));
    // The star in a row name stands for a marked row. The picker starts with the asset the action
    // is copied from, which shows that the tree has loaded before a row is clicked.
    ASSERT_TRUE(waitUntil([&] { return pickerRows().contains(QStringLiteral("Inlet Pump 1*")); }))
        << "the caller asset is marked: " << pickerRows().join(", ").toStdString();
    clickRow(*pickerBrowser(), QStringLiteral("Outlet Valve A"));
    widgets::TextButton *select = nullptr;
    // Waits for the star to reach the new row as well as for an enabled button. The button alone
    // could still stand for the earlier mark, and the copy would go to the wrong asset.
    ASSERT_TRUE(waitUntil([&] {
        select = picker() ? picker()->content()->button(QStringLiteral("Select")) : nullptr;
        return select && !select->isDisabled() && pickerRows().contains(QStringLiteral("Outlet Valve A*"));
    })) << pickerRows().join(", ").toStdString();
    screenshot(QStringLiteral("copy_actions_picker"));
    ASSERT_TRUE(picker());
    // The button is fetched again instead of using `select`, which may have been replaced since
    // the wait ended.
    click(picker()->content()->button(QStringLiteral("Select")));

    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("ActionService/CopyActions")).isEmpty(); }))
        << topTexts().toStdString();
    const QJsonObject request = server->journal(QStringLiteral("ActionService/CopyActions"))[0].toObject()["request"].toObject();
    // 5 is Outlet Valve A, the row clicked in the picker; the 2 below is the action ticked on the
    // page of Inlet Pump 1.
    EXPECT_EQ(request["AssetObjectKey"].toObject()["int32Value"].toInt(), 5);
    const QJsonArray copied = request["ActionObjectKeys"].toArray();
    ASSERT_EQ(copied.size(), 1);
    EXPECT_EQ(copied[0].toObject()["int32Value"].toInt(), 2);
    EXPECT_TRUE(waitUntil([&] { return !lists::openObjectSelectorDialog(root()); })) << "the picker closes";
}

// Master action 1 starts with at least two sub-actions, of which number 3, "Vibration check", is
// removed and "Replace mechanical seals" has to stay.
TEST_F(ClientEndToEnd, ManageSubActionsShowsTheMastersSubActionsAndRemovesOne)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    shell::Routes::clearTabGuard();
    static_cast<void>(shell::Routes::showObject(
        shown(root(), QStringLiteral("findToolHeaderView")), QStringLiteral("Quarterly pump service"),
        meta::RecordKey(meta::RecordType::Object, action(1))));
    QWidget *page = shown(root(), QStringLiteral("objectPage"));
    ASSERT_TRUE(page);
    QWidget *drawer = shown(page, QStringLiteral("recordTaskDrawer"));
    ASSERT_TRUE(drawer);
    QAbstractButton *tile = enabledTile(drawer, QStringLiteral("Manage Sub Actions"));
    ASSERT_TRUE(tile) << "the master action's drawer offers Manage Sub Actions: " << drawerTexts(drawer).toStdString();
    click(tile);

    auto *dialog = shown<actions::ManageSubActionDialog>(root(), QStringLiteral("manageSubActionDialog"));
    ASSERT_TRUE(dialog) << "the dialog opens" << topTexts().toStdString();
    EXPECT_TRUE(labelWith(dialog, QStringLiteral("Manage Master Action - Master Action")));
    // Both names are awaited together, so the removal starts from a fully loaded list.
    EXPECT_TRUE(waitUntil([&] {
        const QString rows = rowsOf(dialog->currentActionsList());
        return rows.contains(QStringLiteral("Replace mechanical seals")) && rows.contains(QStringLiteral("Vibration check"));
    })) << "the current actions: " << rowsOf(dialog->currentActionsList()).toStdString();
    screenshot(QStringLiteral("manage_sub_actions"));

    server->control("DELETE", QStringLiteral("journal"));
    // The selection is set through the dialog's controller instead of a click on a row; the remove
    // button then acts on that selection.
    dialog->selection().addRemoveObjectKeysOnSelection(action(3));
    click(dialog->removeButton());
    ASSERT_TRUE(waitUntil([&] { return !server->journal(QStringLiteral("ActionService/RemoveSubAction")).isEmpty(); }))
        << topTexts().toStdString();
    const QJsonObject request = server->journal(QStringLiteral("ActionService/RemoveSubAction"))[0].toObject()["request"].toObject();
    // The request names the master and its sub-actions in separate fields: 1 is the action whose
    // page was opened, 3 the one selected.
    EXPECT_EQ(request["ActionObjectKey"].toObject()["int32Value"].toInt(), 1);
    const QJsonArray removed = request["SubActionObjectKeys"].toArray();
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0].toObject()["int32Value"].toInt(), 3);
    EXPECT_TRUE(waitUntil([&] { return textShown(QStringLiteral("Sub-actions removed successfully.")); })) << topTexts().toStdString();
    // The remaining action is checked along with the removed one: a list that is empty while it
    // reloads would also lack "Vibration check" and would end the wait too soon.
    EXPECT_TRUE(waitUntil([&] {
        const QString rows = rowsOf(dialog->currentActionsList());
        return rows.contains(QStringLiteral("Replace mechanical seals")) && !rows.contains(QStringLiteral("Vibration check"));
    })) << "the current actions reload: " << rowsOf(dialog->currentActionsList()).toStdString();
    screenshot(QStringLiteral("manage_sub_actions_removed"));
}

} // namespace master_actions_end_to_end
