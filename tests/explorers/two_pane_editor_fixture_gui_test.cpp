// The two-pane editors against the fixture server: the "Hierarchies" editor shows a root per
// code-list hierarchy, has no filter box (a Function editor has one) and starts "New
// Hierarchy" from an empty user hierarchy record; an account shown by the list editor is a page
// that is not opened again on update, whose submit reloads the user tree, and a reset key
// brings back "Select an item".
#include "explorers/hierarchy_browser.h"
#include "explorers/hierarchy_browser_state.h"
#include "explorers/hierarchy_store.h"
#include "explorers/multi_hierarchy_controller.h"
#include "explorers/object_hierarchy_editor_view.h"
#include "explorers/object_list_editor_view.h"
#include "explorers/object_list_editor_view_provider.h"

#include "api/session/session_dependencies.h"
#include "lists/filtered_search_text_input_view.h"
#include "meta/keys/object_key.h"
#include "pages/object_page.h"
#include "record/current_object.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include "hierarchy_browser_test_support.h"

#include "miravolt_software/api_v4/user_hierarchy.pb.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace two_pane_editor_fixture_gui_tests {

using testing_support::processPendingEvents;
using testing_support::waitFor;

// Gives the names of the tree's node rows in row order. Rows of other kinds and nodes without a
// header are skipped, so a tree that has no such rows yet gives an empty list.
QStringList rowNames(const explorers::HierarchyBrowser &browser)
{
    QStringList names;
    for (const explorers::HierarchyBrowserRow &row : browser.state()->rows())
        if (row.kind == explorers::HierarchyBrowserRow::Kind::Node && row.item.header)
            names << QString::fromStdString(row.item.header->objectname());
    return names;
}

// Gives one string for each live tree, its names joined by "/": a tree showing Urgent and Routine
// becomes "Urgent/Routine". Trees whose pointer has gone null are skipped, so the list can be
// shorter than view.trees().
QStringList allRows(const explorers::ObjectHierarchyEditorView &view)
{
    QStringList names;
    for (const QPointer<explorers::HierarchyBrowser> &tree : view.trees())
        if (tree)
            names << rowNames(*tree).join("/");
    return names;
}

// Holds one editor in a real window against the shared fixture server. Members are destroyed in
// reverse order, so the window goes before the hierarchy store and the session, and both must stay
// declared above it.
class TwoPaneEditorFixtureGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server is shared between tests, so its state and its request journal are cleared
        // before each one; requests left by an earlier test would otherwise be counted here.
        server.reset();
        server.control("DELETE", QStringLiteral("journal"));
        // The focus is process-wide. It is blurred here and again in TearDown, so that no test
        // starts with another's focused node or leaves its own behind.
        record::currentHierarchyFocus().blur();
        window.resize(1100, 700);
        // A layout constructed with a widget installs itself on it and belongs to it, so no
        // pointer is kept and later code goes through window.layout().
        new QHBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
    }
    void TearDown() override
    {
        // The guarded pointer is null when no editor was shown or it is already gone, and deleting
        // null does nothing. Deleting a child also takes it out of the window, which therefore
        // does not delete it again.
        delete shown;
        // Work still queued after the deletion runs here, while the session's dependencies are
        // installed; they are replaced only at the end.
        processPendingEvents();
        record::currentHierarchyFocus().blur();
        api::SessionDependencies::install({});
    }
    // Builds the controller and its view, puts the view in the window and returns once the window
    // is exposed. The window owns the returned view and TearDown deletes it through shown, so
    // callers must not delete it.
    explorers::ObjectHierarchyEditorView *openHierarchyEditor(miravolt_api::ObjectType type)
    {
        auto controller = std::make_shared<explorers::MultiHierarchyController>(type);
        // The button callbacks hold the controller weakly, so the options cannot keep it alive by
        // themselves, and a press after it is gone does nothing.
        std::weak_ptr<explorers::MultiHierarchyController> weak = controller;
        std::vector<explorers::PopupButtonOptions> options{
            {QStringLiteral("New Item"), [weak] { if (auto c = weak.lock()) c->createFromParent(); }},
            {QStringLiteral("New Hierarchy"), [weak] { if (auto c = weak.lock()) c->createFromRoot(); }},
        };
        auto *view = new explorers::ObjectHierarchyEditorView(controller, std::move(options), &window);
        shown = view;
        window.layout()->addWidget(view);
        window.show();
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return view;
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    testing_support::FixtureSession session{server};
    explorers::ScopedHierarchyStore hierarchies;
    QWidget window;
    QPointer<QWidget> shown;
};

TEST_F(TwoPaneEditorFixtureGuiTest, TheHierarchiesEditorHasNoFilterBoxAndStartsANewHierarchyFromAnEmptyRecord)
{
    explorers::ObjectHierarchyEditorView *view = openHierarchyEditor(miravolt_api::ObjectType_Hierarchy);
    // One tree per code list named Hierarchy, each root named by its list.
    try {
        // waitFor throws when the condition is not met in time. The catch turns that into a
        // failure that lists the rows that did appear.
        waitFor([&] {
            const QString rows = allRows(*view).join(",");
            return view->trees().size() == 2 && rows.contains("Asset priorities") && rows.contains("Network zones");
        });
    } catch (const std::exception &) {
        FAIL() << "the roots show " << allRows(*view).join(", ").toStdString();
    }
    EXPECT_TRUE(view->findChildren<lists::FilteredSearchTextInputView *>().isEmpty()) << "user hierarchies have no filter box";
    testing_support::saveScreenshot(&window, QStringLiteral("hierarchies_editor_roots"));

    view->controller().createFromRoot();
    pages::ObjectPage *page = nullptr;
    // The cast gives null for any other widget, so the wait goes on until the details pane holds
    // an object page, and page is set by the same expression.
    waitFor([&] { return (page = qobject_cast<pages::ObjectPage *>(view->details())); });
    const auto *entity = dynamic_cast<const miravolt_api::UserHierarchyEntity *>(page->arguments().initialSource.get());
    ASSERT_TRUE(entity) << "a new hierarchy starts from a user hierarchy entity";
    // A present but empty record differs from an unset one: has_record() is true while the record
    // serializes to zero bytes.
    EXPECT_TRUE(entity->has_record());
    EXPECT_EQ(entity->record().ByteSizeLong(), 0u) << "its record is empty";
    // An unset option counts as true here, so this passes only when the page was explicitly told
    // not to reopen.
    EXPECT_FALSE(page->arguments().reOpenPageOnUpdate.value_or(true));
}

TEST_F(TwoPaneEditorFixtureGuiTest, EachCodeListRootShowsItsCodesOnTheFirstLoadWithoutATapOnItsArrow)
{
    explorers::ObjectHierarchyEditorView *view = openHierarchyEditor(miravolt_api::ObjectType_Hierarchy);
    // Urgent and North zone belong to different code lists, so both trees must have loaded their
    // codes. The test never expands a row itself.
    const auto codesShown = [&] {
        const QString rows = allRows(*view).join(",");
        return view->trees().size() == 2 && rows.contains("Urgent") && rows.contains("North zone");
    };
    try {
        waitFor(codesShown);
    } catch (const std::exception &) {
        // The picture is taken first because FAIL returns from the test.
        testing_support::saveScreenshot(&window, QStringLiteral("hierarchies_editor_first_load_failed"));
        FAIL() << "the trees show " << allRows(*view).join(", ").toStdString();
    }
    EXPECT_TRUE(allRows(*view).join(",").contains("South zone"));
    for (const QPointer<explorers::HierarchyBrowser> &tree : view->trees()) {
        ASSERT_TRUE(tree);
        const QWidget *empty = tree->findChild<QWidget *>(QStringLiteral("noFacilitiesText"));
        // The empty text may be missing altogether or exist hidden; only a visible one fails.
        EXPECT_TRUE(!empty || !empty->isVisible()) << "a loaded code-list tree is not told empty";
    }
    testing_support::saveScreenshot(&window, QStringLiteral("hierarchies_editor_first_load"));
}

TEST_F(TwoPaneEditorFixtureGuiTest, AFunctionEditorHasTheSharedFilterBox)
{
    explorers::ObjectHierarchyEditorView *view = openHierarchyEditor(miravolt_api::ObjectType_Function);
    waitFor([&] { return !view->trees().empty() && view->trees().front(); });
    // The search goes through all descendants of the view, so a second box inside one of the trees
    // would be counted too.
    EXPECT_EQ(view->findChildren<lists::FilteredSearchTextInputView *>().size(), 1);
}

TEST_F(TwoPaneEditorFixtureGuiTest, AnAccountsSubmitReloadsTheUserTreeAndAResetKeyShowsSelectAnItem)
{
    auto *page = new explorers::ObjectListEditorPage([](QWidget *parent) { return new QLabel(parent); },
                                                     explorers::ObjectListEditorView::DetailsBuilder{}, std::nullopt, &window);
    shown = page;
    window.layout()->addWidget(page);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    processPendingEvents();
    miravolt_api::RecordKey key;
    *key.mutable_objectkey() = meta::objectKeyFor(miravolt_api::ObjectType_User, {.id = 2});
    // Setting the key on the provider stands in for a tap in the list: the details pane follows
    // the provider.
    page->provider()->setCurrentHierarchicalViewRecordKey(key);
    pages::ObjectPage *account = nullptr;
    waitFor([&] { return (account = qobject_cast<pages::ObjectPage *>(page->view()->details())); });
    EXPECT_FALSE(account->arguments().reOpenPageOnUpdate.value_or(true));
    ASSERT_TRUE(account->arguments().onSubmit);

    // Opening the account may already have sent requests. Clearing the journal now makes the first
    // hierarchy request found below one that arrived after this point.
    server.control("DELETE", QStringLiteral("journal"));
    // The callback is called directly, so the reload is tested without filling in or sending the
    // form.
    account->arguments().onSubmit(account->controller());
    waitFor([&] { return !hierarchy_browser_testing::hierarchyRequests(server).empty(); });
    const QJsonObject asked = hierarchy_browser_testing::hierarchyRequests(server).front();
    EXPECT_EQ(asked["ObjectKey"].toObject()["objectType"].toString(), QStringLiteral("ObjectType_User"));
    EXPECT_EQ(asked["ObjectKey"].toObject()["int32Value"].toInt(), 0);
    EXPECT_TRUE(asked["IncludeInactiveItems"].toBool()) << QJsonDocument(asked).toJson().toStdString();

    // An account deleted: the key is reset and the pane asks for a choice again.
    page->provider()->resetHierarchyRecordKey();
    // While the account page is still in the pane the cast gives null, and the wait continues
    // until the label has replaced it.
    waitFor([&] {
        auto *label = qobject_cast<QLabel *>(page->view()->details());
        return label && label->text() == QStringLiteral("Select an item");
    });
}

} // namespace two_pane_editor_fixture_gui_tests
