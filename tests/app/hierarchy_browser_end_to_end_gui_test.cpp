// The hierarchy browser in the running client against the fixture server: a hierarchy field of
// an asset page picks another node in the hierarchy picker, and the view manager's tree in the
// drawer shows the saved views, opens a folder by its arrow and a view's list by a click.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "hierarchy_rows.h"

#include "explorers/hierarchy_browser.h"
#include "form/hierarchy_inputs.h"
#include "lists/object_selector.h"
#include "shell/models/drawer_entries.h"
#include "shell/views/app_drawer.h"
#include "widgets/buttons/text_button.h"

#include <QJsonDocument>
#include <QListView>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;
using explorers::HierarchyBrowser;

// The record form row of the field `name`.
form::RecordField *recordField(QWidget *page, const std::string &name)
{
    for (form::RecordField *field : page->findChildren<form::RecordField *>())
        if (field->isVisible() && field->fieldState().field().name() == name)
            return field;
    return nullptr;
}

TEST_F(ClientEndToEnd, AHierarchyFieldPicksAnotherNodeInTheHierarchyPicker)
{
    startClient();
    signInToHome();
    openAssetList();
    QWidget *page = openRow(QStringLiteral("Inlet Pump 1"));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return fieldText(page, "DepartmentID") == QStringLiteral("Water Services"); }))
        << fieldText(page, "DepartmentID").toStdString();
    form::RecordField *department = recordField(page, "DepartmentID");
    ASSERT_TRUE(department);
    for (QWidget *above = department->parentWidget(); above; above = above->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(above)) {
            area->ensureWidgetVisible(department);
            break;
        }
    auto *input = department->findChild<form::SimpleHierarchyInput *>();
    ASSERT_TRUE(input);
    // A click on the field (of the active window: the field opens its picker as it takes the
    // focus) opens the picker over the window.
    root()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root()));
    QTest::mouseClick(input, Qt::LeftButton, {}, input->rect().center());
    lists::ObjectSelectorDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = lists::openObjectSelectorDialog(root())) != nullptr && dialog->content(); }))
        << "the picker opens";
    EXPECT_EQ(root()->findChildren<lists::ObjectSelectorDialog *>().size(), 1) << "once";
    HierarchyBrowser *browser = dialog->content()->findChild<HierarchyBrowser *>();
    ASSERT_TRUE(browser);
    EXPECT_TRUE(browser->state()->inDialog());
    ASSERT_TRUE(waitUntil([&] { return rowNames(*browser).contains(QStringLiteral("Water Services*")); }))
        << rowNames(*browser).join(", ").toStdString();
    EXPECT_EQ(rowNames(*browser).join(", ").toStdString(), "Facilities, Water Services*")
        << "the rows named like the organisation are hidden; a removed unit is not offered";
    screenshot(QStringLiteral("hierarchy_picker_department"));

    clickRow(*browser, QStringLiteral("Facilities"));
    widgets::TextButton *select = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        select = dialog->content()->button(QStringLiteral("Select"));
        return select && !select->isDisabled();
    })) << "a unit is selectable";
    EXPECT_TRUE(rowNames(*browser).contains(QStringLiteral("Facilities*")));
    click(select);
    ASSERT_TRUE(waitUntil([&] { return !lists::openObjectSelectorDialog(root()); })) << "the picker closes" << topTexts().toStdString();
    EXPECT_TRUE(waitUntil([&] { return fieldText(page, "DepartmentID") == QStringLiteral("Facilities"); }))
        << fieldText(page, "DepartmentID").toStdString();
    EXPECT_TRUE(waitUntil([&] { return saveBadge(page) >= 1; })) << "the change waits to be saved";
    screenshot(QStringLiteral("hierarchy_field_picked"));
}

TEST_F(ClientEndToEnd, TheViewManagersTreeShowsTheSavedViewsAndAClickOpensAViewsList)
{
    startClient();
    signInToHome();
    auto *menu = shown<shell::DrawerContextMenu>(root(), QStringLiteral("drawerContextMenu"));
    ASSERT_TRUE(menu) << "the desktop drawer shows its menu";
    menu->tap(shell::DrawerEntry::ViewManagerTree);
    // The drawer builds its rows again as the panel opens: the browser is looked up each time.
    const auto browser = [&]() -> HierarchyBrowser * {
        return menu->openPanel() ? menu->openPanel()->findChild<HierarchyBrowser *>() : nullptr;
    };
    const auto names = [&] { return browser() ? rowNames(*browser()) : QStringList(); };
    ASSERT_TRUE(waitUntil([&] { return browser() != nullptr; })) << "the tree panel opens with a hierarchy browser";
    // The organisation's root row is hidden and opens by itself: the context folders show.
    ASSERT_TRUE(waitUntil([&] { return names().contains(QStringLiteral("Assets")); })) << names().join(", ").toStdString();
    EXPECT_EQ(names().join(", ").toStdString(), "Actions, Assets, Map Views");

    clickRow(*browser(), QStringLiteral("Assets"), true);
    ASSERT_TRUE(waitUntil([&] { return names().contains(QStringLiteral("Shared")); })) << names().join(", ").toStdString();
    clickRow(*browser(), QStringLiteral("Shared"), true);
    ASSERT_TRUE(waitUntil([&] { return names().contains(QStringLiteral("Pumps in poor condition")); }))
        << names().join(", ").toStdString();
    // The rows are laid out in the panel before the picture is taken.
    ASSERT_TRUE(waitUntil([&] {
        HierarchyBrowser *shownBrowser = browser();
        const int row = shownBrowser ? rowOf(*shownBrowser, QStringLiteral("Pumps in poor condition")) : -1;
        return row >= 0 && shownBrowser->isVisible() &&
               shownBrowser->view()->viewport()->rect().intersects(shownBrowser->rowRect(row));
    }));
    screenshot(QStringLiteral("view_manager_tree"));

    // A click on a view opens its list, once the double-click time has passed.
    shell::Routes::clearTabGuard();
    clickRow(*browser(), QStringLiteral("Pumps in poor condition"));
    EXPECT_TRUE(names().contains(QStringLiteral("Pumps in poor condition*")));
    QWidget *list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = listPage()) != nullptr; })) << "the view's list opens";
    EXPECT_TRUE(waitUntil([&] { return rowsAre(gridOf(list), {QStringLiteral("Inlet Pump 2")}); }))
        << "the list shows the view's rows: the pumps rated poor" << topTexts().toStdString() << "\ncalls: "
        << QJsonDocument(server->journal()).toJson(QJsonDocument::Compact).right(3000).toStdString();
    screenshot(QStringLiteral("view_manager_tree_opened_view"));
}

} // namespace
