// Security permissions in the running client against the fixture server: the "Valve" asset
// type's "Security" tab lists the active users and the groups of the folder-laid user hierarchy
// with their stored permissions, and a changed "Assets" cell is saved as the whole list; the
// drawer's "Accounts and Permissions" opens "User Accounts", whose tree shows "Users" and
// "Groups" (not a lasting "Loading ...") and opens "Users" on the fixture's users, and a click
// on a user opens the user's page beside the tree; a selection result on the root shows the
// snack bar "Select User" in white.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "drawer_tools.h"
#include "hierarchy_rows.h"
#include "object_page_steps.h"

#include "admin/security/accounts_explorer.h"
#include "admin/security/accounts_explorer_rules.h"
#include "admin/security/security_page.h"
#include "admin/security/security_page_state.h"
#include "explorers/hierarchy_browser.h"
#include "explorers/hierarchy_store.h"
#include "meta/keys/object_key.h"
#include "pages/object_page.h"
#include "support/run_task.h"
#include "widgets/notifications/snack_bar.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace security_end_to_end {

using namespace end_to_end_testing;

// Reads column 0 of each row from top to bottom, so a comparison with the result checks the order
// of the rows as well as their names. Each row must have an item in that column, since its text is
// read without a null check.
QStringList names(admin::SecurityDataGridView *view)
{
    QStringList out;
    for (int r = 0; r < view->table()->rowCount(); ++r)
        out << view->table()->item(r, 0)->text();
    return out;
}

// The permission cells are widgets set into the table, not table items, so they are reached
// through cellWidget. The result is null where the cell holds no combo box; the callers use it at
// once, so they wait for the rows first.
QComboBox *cell(admin::SecurityDataGridView *view, int row, int column)
{
    return qobject_cast<QComboBox *>(view->table()->cellWidget(row, column));
}

TEST_F(ClientEndToEnd, TheSecurityTabShowsStoredPermissionsAndSavesTheWholeList)
{
    startClient();
    // The folder layout is set before the sign-in, so that a user hierarchy requested by the
    // signed-in client already comes in that form.
    server->updateSettings(QJsonObject{{"userHierarchyLayout", "folders"}});
    // This hierarchy is reached through a free function and not through the client, so a value set
    // earlier in the same process could still be there. Emptying it keeps the lists below from
    // being built on that.
    admin::sharedUserHierarchy().set(std::nullopt);
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    shell::Routes::clearTabGuard();
    // The returned task is dropped, not awaited: the test goes on from what appears on screen,
    // first the page and then its settled state.
    static_cast<void>(shell::Routes::showObject(
        shown(root(), QStringLiteral("findToolHeaderView")), QStringLiteral("Valve"),
        meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_AssetType, {.id = 5}))));
    auto *page = qobject_cast<pages::ObjectPage *>(shown(root(), QStringLiteral("objectPage")));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return app_testing::settled(*page); }));
    QWidget *tab = app_testing::showTab(*page, "Security");
    ASSERT_TRUE(tab) << "the tab of an asset type";
    admin::SecurityPage *security = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The tab's widget may be the security page itself or only hold it, so both are tried, and
        // again on each poll, because the page may not be there on the first one.
        security = qobject_cast<admin::SecurityPage *>(tab);
        if (!security)
            security = tab->findChild<admin::SecurityPage *>();
        // Five rows alone would not be enough: the cells checked below show stored permissions, so
        // the wait also asks that these have been loaded.
        return security && security->users()->table()->rowCount() == 5 && security->state()->permissionsLoaded();
    })) << (security ? "page: rows " + std::to_string(security->users()->table()->rowCount()) + " groups " +
                               std::to_string(security->groups()->table()->rowCount()) + " loaded " +
                               std::to_string(security->state()->permissionsLoaded()) + " missing " +
                               std::to_string(security->state()->fieldMissing()) + " hierarchy " +
                               std::to_string(admin::sharedUserHierarchy().value().has_value()) + " stored " +
                               std::to_string(security->state()->table().storedRows().size())
                         + [] {
                               // gtest evaluates a streamed message only when its assertion fails,
                               // so none of this runs in a passing test. It tells a user tree that
                               // is still loading from one that was cached with an error and from
                               // one that never arrived.
                               const auto root = *meta::rootObjectKeyForType(miravolt_api::ObjectType_User);
                               const auto key = record::HierarchyStoreKey::fromObjectKey(root);
                               const auto cached = explorers::hierarchyStore().getHierarchy(root);
                               return std::string(" loading ") + std::to_string(explorers::hierarchyStore().isLoadingHierarchyByKey(key)) +
                                      " cached " + std::to_string(cached.has_value()) + " error " +
                                      (cached && cached->error ? cached->error->toString() : std::string("-")) + " trees " +
                                      std::to_string(explorers::hierarchyStore().hierarchies().size());
                           }()
                         : [&] {
                               // Without a security page there is no state to print, so the
                               // message lists the class and object name of each widget under the
                               // tab, cut to 1500 characters.
                               std::string out = "no page:";
                               for (QWidget *w : tab->findChildren<QWidget *>())
                                   out += std::string(" ") + w->metaObject()->className() + "/" + w->objectName().toStdString();
                               return out.substr(0, 1500);
                           }())
        ;
    EXPECT_EQ(names(security->users()), (QStringList{"Dana Reyes", "Sam Okafor", "Priya Nair", "Tom Becker", "Office"}));
    EXPECT_EQ(names(security->groups()), (QStringList{"Field staff", "Office"}));
    // Row 1 is Sam Okafor by the order checked above, counting from 0, and column 1 is the first
    // one after the names. The streamed lambda dumps the stored and the user rows only if the
    // texts differ.
    EXPECT_EQ(cell(security->users(), 1, 1)->currentText(), "Read Only") << "Sam's stored permission" << [&] {
        std::string out;
        for (const auto &row : security->state()->table().storedRows())
            out += " [" + row.permission->ShortDebugString() + "]";
        out += " users:";
        for (const auto &row : security->state()->table().userRows())
            out += " [" + row.permission->ShortDebugString() + "]";
        out += " items " + std::to_string(security->state()->items().size());
        for (auto *p : root()->findChildren<admin::SecurityPage *>())
            out += " page(stored " + std::to_string(p->state()->table().storedRows().size()) + ", same " + std::to_string(p == security) + ")";
        out += " field " + std::to_string(security->state()->fieldMissing());
        return out;
    }();
    // Dana, in row 0, starts with a blank cell, so a permission sent for her further down can only
    // come from the choice this test makes.
    EXPECT_EQ(cell(security->users(), 0, 1)->currentText(), "");
    screenshot(QStringLiteral("security_tab"));

    // The journal is emptied just before the change, so that the first UpdateAssetType call found
    // afterwards is the one made by this save.
    server->control("DELETE", QStringLiteral("journal"));
    QComboBox *dana = cell(security->users(), 0, 1);
    dana->setCurrentIndex(3);
    // QComboBox emits activated only when a user picks an entry, not on setCurrentIndex, so the
    // test emits it itself to stand for the pick. Index 3 is the entry that is sent as
    // Permission_Edit below.
    Q_EMIT dana->activated(3);
    // The save must not start before the choice has reached the page as a pending change, or there
    // could be nothing to send.
    ASSERT_TRUE(waitUntil([&] { return page->hasUnsavedChanges(); })) << "the choice is a pending change";
    save(page);
    QJsonArray updates;
    ASSERT_TRUE(waitUntil([&] {
        updates = server->journal(QStringLiteral("AssetTypeService/UpdateAssetType"));
        return !updates.isEmpty();
    }));
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    EXPECT_TRUE(sent["Changes"].toArray().contains(QStringLiteral("securityPermissions")));
    QStringList entries;
    for (const QJsonValue &e : sent["Updated"].toObject()["securityPermissions"].toObject()["Items"].toArray())
        entries << e.toObject()["Username"].toString() + ":" + e.toObject()["AssetsPermission"].toString();
    // The whole list is sent, not just the changed entry. Olga Petrov and Former Contractor appear
    // in neither table above, yet their entries must survive the save; Sam's stays as it was, and
    // Dana's new one comes last, which makes three entries plus one.
    EXPECT_EQ(entries, (QStringList{"Olga Petrov:Permission_Edit", "Sam Okafor:Permission_ReadOnly",
                                    "Former Contractor:Permission_NoAccess", "Dana Reyes:Permission_Edit"}))
        << QJsonDocument(sent).toJson().toStdString();

}

TEST_F(ClientEndToEnd, AccountsAndPermissionsOfTheAdministrationDrawerOpensTheUserAccountsExplorer)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    shell::ContextMenuRow *accounts = administrationRow(root(), QStringLiteral("Accounts and Permissions"));
    ASSERT_TRUE(accounts) << "the Administration section lists Accounts and Permissions to the demo administrator";
    shell::Routes::clearTabGuard();
    click(accounts);
    QWidget *explorer = shown(root(), QStringLiteral("AccountsExplorer"));
    ASSERT_TRUE(explorer) << topTexts().toStdString() << " tabs " << desktopTabTitles().join(", ").toStdString();
    EXPECT_TRUE(desktopTabTitles().contains(QStringLiteral("User Accounts"))) << desktopTabTitles().join(", ").toStdString();
    // The tree is looked up each time: the page may build its panes again.
    const auto browser = [&]() -> explorers::HierarchyBrowser * {
        QWidget *shownExplorer = shown(root(), QStringLiteral("AccountsExplorer"));
        return shownExplorer ? shownExplorer->findChild<explorers::HierarchyBrowser *>() : nullptr;
    };
    // Hides the free function of the same name inside this test. While no tree is shown it gives
    // an empty list, so a wait can poll it without a null check.
    const auto names = [&] { return browser() ? rowNames(*browser()) : QStringList(); };
    // Takes the display text straight from the tree's model, row by row, so that a placeholder
    // such as "Loading ..." is seen as well.
    const auto painted = [&] {
        QStringList texts;
        if (explorers::HierarchyBrowser *tree = browser())
            for (int r = 0; r < tree->state()->model()->rowCount(); ++r)
                texts << tree->state()->model()->index(r).data().toString();
        return texts;
    };
    ASSERT_TRUE(waitUntil([&] {
        return names().contains(QStringLiteral("Users")) && names().contains(QStringLiteral("Groups"));
    })) << "rows " << names().join(", ").toStdString() << " painted " << painted().join(", ").toStdString()
        << " loading " << (browser() && browser()->state()->isLoading());
    EXPECT_FALSE(painted().contains(QStringLiteral("Loading ..."))) << painted().join(", ").toStdString();
    testing_support::processPendingEvents();
    screenshot(QStringLiteral("accounts_explorer_from_drawer"));

    // The arrow of "Users" opens it on the fixture's users.
    ASSERT_TRUE(browser());
    ASSERT_NO_FATAL_FAILURE(clickRow(*browser(), QStringLiteral("Users"), true));
    ASSERT_TRUE(waitUntil([&] {
        return names().contains(QStringLiteral("Dana Reyes")) && names().contains(QStringLiteral("Sam Okafor"));
    })) << names().join(", ").toStdString();
    // The list lays its rows out on its next turn of the event loop: the picture waits for it.
    testing_support::processPendingEvents();
    screenshot(QStringLiteral("accounts_explorer_users_open"));

    // A click on a user opens the user's page beside the tree.
    ASSERT_NO_FATAL_FAILURE(clickRow(*browser(), QStringLiteral("Dana Reyes")));
    // Looks the page up anew on each call and reads the text property by name, which QLineEdit and
    // QLabel both have. A widget without it yields an empty string and does not match. The whole
    // text must be equal, and hidden fields count too.
    const auto userPageShows = [&](const QString &text) {
        QWidget *userPage = shown(root(), QStringLiteral("editorObjectPage"));
        if (!userPage)
            return false;
        // The fields show their values in line edits or, read-only, in labels.
        for (const QWidget *field : userPage->findChildren<QWidget *>())
            if (field->property("text").toString() == text)
                return true;
        return false;
    };
    // Waiting for a value and not just for the page makes sure that the user's record has arrived
    // in the fields.
    ASSERT_TRUE(waitUntil([&] { return userPageShows(QStringLiteral("dana.reyes@harbourside.test")); }))
        << "the user's page shows the user's e-mail";
    testing_support::processPendingEvents();
    screenshot(QStringLiteral("accounts_explorer_user_page"));

    // A selection result on the root: the client's snack bar asks for a user, in white.
    auto *accountsExplorer = qobject_cast<admin::AccountsExplorer *>(shown(root(), QStringLiteral("AccountsExplorer")));
    ASSERT_TRUE(accountsExplorer);
    miravolt_api::ObjectHeader usersRoot;
    *usersRoot.mutable_objectkey() = admin::userHierarchyRootKey();
    // The result is handed to the explorer directly, without a click in the tree, and the header
    // carries nothing but the root's key.
    accountsExplorer->onResult(usersRoot);
    QLabel *snack = widgets::shownSnackBar(accountsExplorer->window());
    ASSERT_TRUE(snack) << "the running client shows snack bars";
    EXPECT_EQ(snack->text(), QStringLiteral("Select User"));
    // Qt may apply a widget's style only when it is polished, so the palette read before that
    // could still hold the unstyled colours.
    snack->ensurePolished();
    EXPECT_EQ(snack->palette().color(snack->foregroundRole()), QColor(Qt::white));
    testing_support::processPendingEvents();
    screenshot(QStringLiteral("accounts_explorer_select_user"));
}

} // namespace security_end_to_end

// At the client's 1280-wide window with the app drawer and the task drawer open, the record
// beside the accounts tree has less room than its rows and buttons need: the form keeps them
// whole, one below the other, and shows a scroll bar across, which brings the rest into view.
TEST_F(ClientEndToEnd, AUserRecordBesideTheTreeWithBothDrawersOpenScrollsAcrossWhereItIsWiderThanItsRoom)
{
    startClient(QSize(1280, 800));
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    shell::ContextMenuRow *accounts = administrationRow(root(), QStringLiteral("Accounts and Permissions"));
    ASSERT_TRUE(accounts);
    shell::Routes::clearTabGuard();
    click(accounts);
    const auto browser = [&]() -> explorers::HierarchyBrowser * {
        QWidget *shownExplorer = shown(root(), QStringLiteral("AccountsExplorer"));
        return shownExplorer ? shownExplorer->findChild<explorers::HierarchyBrowser *>() : nullptr;
    };
    const auto names = [&] { return browser() ? rowNames(*browser()) : QStringList(); };
    ASSERT_TRUE(waitUntil([&] { return names().contains(QStringLiteral("Users")); }));
    ASSERT_NO_FATAL_FAILURE(clickRow(*browser(), QStringLiteral("Users"), true));
    ASSERT_TRUE(waitUntil([&] { return names().contains(QStringLiteral("Dana Reyes")); }));
    ASSERT_NO_FATAL_FAILURE(clickRow(*browser(), QStringLiteral("Dana Reyes")));
    QWidget *email = nullptr;
    // Only a visible field counts here, because its position is measured later. A missing page
    // gives an empty list, so the poll simply goes on.
    ASSERT_TRUE(waitUntil([&] {
        QWidget *userPage = shown(root(), QStringLiteral("editorObjectPage"));
        for (QWidget *field : userPage ? userPage->findChildren<QWidget *>() : QList<QWidget *>())
            if (field->isVisible() && field->property("text").toString() == QStringLiteral("dana.reyes@harbourside.test"))
                email = field;
        return email != nullptr;
    })) << "the user's page shows the user's e-mail";
    testing_support::processPendingEvents();
    QWidget *userPage = shown(root(), QStringLiteral("editorObjectPage"));
    ASSERT_TRUE(userPage);
    auto *form = userPage->findChild<QScrollArea *>(QStringLiteral("RecordForm"));
    QWidget *drawer = shown(userPage, QStringLiteral("recordTaskDrawer"));
    ASSERT_TRUE(form && drawer);
    QWidget *view = form->viewport();
    // The form's viewport and the drawer have different parents, so both are mapped to the root
    // before their edges are compared.
    const auto inWindow = [&](const QWidget *widget) { return QRect(widget->mapTo(root(), QPoint(0, 0)), widget->size()); };
    // QRect::right() is the last pixel column, left + width - 1: a view at 300 that is 500 wide
    // ends at 799, and a drawer starting at 800 passes.
    EXPECT_LE(inWindow(view).right(), inWindow(drawer).left()) << "the form lies beside the task drawer, not under it";
    // If the form fitted its pane there would be nothing to scroll and the checks below would
    // prove nothing, so the test stops here.
    ASSERT_GT(form->widget()->width(), view->width()) << "the case: the rows need more room than the pane leaves";

    QScrollBar *across = form->horizontalScrollBar();
    EXPECT_TRUE(across->isVisible()) << "a scroll bar shows where the form is wider than its room";
    EXPECT_GE(across->height(), 8);
    // The range is exactly the hidden part: with a form 700 wide in a view of 500 the maximum is
    // 200, and scrolled that far the form's right edge meets the view's.
    EXPECT_EQ(across->maximum(), form->widget()->width() - view->width());
    screenshot(QStringLiteral("accounts_user_page_1280"));

    // The rows are whole and apart, and the bar reaches both their edges: at its start the left
    // of every row is in view, at its end the right.
    const auto rowsInView = [&] {
        // Pending events are handled first, so that the rows are measured after the scroll has
        // taken effect. Positions are relative to the viewport: scrolled by 200, a row that began
        // at 10 begins at -190.
        testing_support::processPendingEvents();
        QList<QRect> rows;
        for (QWidget *row : form->widget()->findChildren<QWidget *>(QStringLiteral("RecordField")))
            if (row->isVisible())
                rows << QRect(row->mapTo(view, QPoint(0, 0)), row->size());
        return rows;
    };
    across->setValue(0);
    const QList<QRect> atStart = rowsInView();
    across->setValue(across->maximum());
    const QList<QRect> atEnd = rowsInView();
    // An empty list would pass the loop unchecked, and the loop uses one index for both lists, so
    // the number of rows is settled before it.
    ASSERT_GT(atEnd.size(), 5);
    ASSERT_EQ(atStart.size(), atEnd.size());
    for (qsizetype a = 0; a < atEnd.size(); ++a) {
        EXPECT_GE(atStart[a].left(), 0) << "row " << a;
        EXPECT_LE(atEnd[a].right(), view->width()) << "row " << a << " is cut at the pane's edge";
        // Each pair is compared once, and only at the end position, since scrolling moves all rows
        // by the same amount and cannot change whether they overlap.
        for (qsizetype b = a + 1; b < atEnd.size(); ++b)
            EXPECT_FALSE(atEnd[a].intersects(atEnd[b])) << "rows " << a << " and " << b << " overlap";
    }
    // The bar still stands at its maximum here. The point mapped is one past the box's last pixel,
    // so being equal to the view's width still means that the box is whole.
    EXPECT_LE(email->mapTo(view, QPoint(email->width(), 0)).x(), view->width()) << "the e-mail's box ends in view";
    screenshot(QStringLiteral("accounts_user_page_1280_scrolled"));
}
