// The two-pane editors in the running client against the fixture server: the drawer's
// "Contractors" opens on the first contractor with its page on the right, whose "Sub
// Contractors" view ticks the record's sub-contractors among the free contractors and saves a
// new tick; "Locations" opens the "Location Editor" on its tree; "Hierarchies" shows one tree
// per code-list hierarchy under its list's name.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "hierarchy_rows.h"
#include "object_page_steps.h"

#include "explorers/contractor_views.h"
#include "meta/keys/object_key.h"
#include "explorers/hierarchy_browser.h"
#include "explorers/object_hierarchy_editor_view.h"
#include "explorers/object_list_editor_view.h"
#include "explorers/object_list_editor_view_provider.h"
#include "pages/object_page.h"
#include "shell/models/drawer_entries.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;

class EditorsEndToEnd : public ClientEndToEnd {
protected:
    void open(shell::KnowledgeBaseEditor editor)
    {
        shell::Routes::clearTabGuard();
        // The opener's result is dropped on purpose: the tests wait for the editor's widget
        // itself, which also covers the time it takes to build.
        static_cast<void>(shell::openKnowledgeBaseEditor(shown(root(), QStringLiteral("findToolHeaderView")), editor));
    }

    // Waits for the first visible hierarchy editor whose first tree exists; an entry of `trees()`
    // can still be null while the view is loading. The answer is null if no such view was showing
    // at the last poll, so callers assert on it.
    explorers::ObjectHierarchyEditorView *hierarchyEditor()
    {
        explorers::ObjectHierarchyEditorView *found = nullptr;
        waitUntil([&] {
            found = shown<explorers::ObjectHierarchyEditorView>(root(), QStringLiteral("ObjectHierarchyEditorView"), 0);
            return found && !found->trees().empty() && found->trees().front();
        });
        return found;
    }
};

// Turns each row into text, so that ticks and titles can be compared in one string. A ticked row
// reads "[x] Harbour Drainage" and an unticked one "[ ] Coastal Electrical".
QStringList contractorRows(const explorers::ContractorListBase &list)
{
    QStringList out;
    const QAbstractItemModel *model = list.view()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // A row without a check state gives an invalid value and gets no prefix, which is how the
        // picker's plain rows differ from the tickable ones.
        const QVariant check = index.data(Qt::CheckStateRole);
        out << (check.isValid() ? (check.toInt() == Qt::Checked ? "[x] " : "[ ] ") : "") + index.data().toString();
    }
    return out;
}

// The steps build on one another in a single client: the saved tick must be settled before the
// category tick is judged, and the picker and Refresh button found early are used again at the
// end.
TEST_F(EditorsEndToEnd, TheContractorsEditorShowsTheFirstContractorAndSavesItsSubContractors)
{
    startClient();
    signInToHome();
    open(shell::KnowledgeBaseEditor::Contractors);
    explorers::ObjectListEditorPage *editor = nullptr;
    explorers::ContractorListPicker *picker = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        editor = shown<explorers::ObjectListEditorPage>(root(), QStringLiteral("ObjectListEditorPage"), 0);
        picker = editor ? editor->findChild<explorers::ContractorListPicker *>() : nullptr;
        return picker && contractorRows(*picker->list()).size() == 4;
    })) << topTexts().toStdString();
    EXPECT_EQ(contractorRows(*picker->list()).join(", ").toStdString(),
              "Brightline Plumbing, Coastal Electrical, Harbour Drainage, Northside Civil");
    ASSERT_TRUE(editor->view()->actionBar()) << "the editor's bar holds Refresh and New Contractor";
    EXPECT_TRUE(editor->view()->actionBar()->findChild<QWidget *>(QStringLiteral("editorNewItem_New Contractor")));

    pages::ObjectPage *page = nullptr;
    // The cast gives null until the right pane holds an object page, so the wait covers both the
    // pane being filled and the page finishing its load.
    ASSERT_TRUE(waitUntil([&] {
        page = qobject_cast<pages::ObjectPage *>(editor->view()->details());
        return page && page->isVisible() && app_testing::settled(*page);
    })) << "the right pane shows the first contractor";
    EXPECT_EQ(meta::objectKeyString(page->arguments().recordKey.objectKey()), "Contractor(1)");
    screenshot(QStringLiteral("contractors_editor"));

    QWidget *tab = app_testing::showTab(*page, "Sub Contractors");
    ASSERT_TRUE(tab) << "a top-level contractor has the view Sub Contractors";
    explorers::ContractorList *list = nullptr;
    // Three rows are the four contractors less the one whose page is open. The chooser must have
    // started too, so the ticks read below are those of the record.
    ASSERT_TRUE(waitUntil([&] {
        list = page->findChild<explorers::ContractorList *>();
        return list && list->isVisible() && list->chooser()->started() && contractorRows(*list->list()).size() == 3;
    }));
    EXPECT_EQ(contractorRows(*list->list()).join(", ").toStdString(),
              "[ ] Coastal Electrical, [x] Harbour Drainage, [ ] Northside Civil")
        << "the free contractors and its own sub-contractor, not itself";
    EXPECT_EQ(list->list()->query().valueKey(), std::optional<std::string>("Subcontractors(1)"));

    // Cleared so that the first UpdateContractor entry read below belongs to this save.
    server->control("DELETE", QStringLiteral("journal"));
    QAbstractItemModel *model = list->list()->view()->model();
    // Row 2 is "Northside Civil". The tick is set through the model's check role, as a view's own
    // checkbox would do it.
    model->setData(model->index(2, 0), Qt::Checked, Qt::CheckStateRole);
    // Waited for before saving, so that the save has a change to send.
    ASSERT_TRUE(waitUntil([&] { return page->hasUnsavedChanges(); })) << "the tick is a pending change";
    screenshot(QStringLiteral("contractor_sub_contractors"));
    save(page);
    QJsonArray updates;
    ASSERT_TRUE(waitUntil([&] {
        updates = server->journal(QStringLiteral("ContractorService/UpdateContractor"));
        return !updates.isEmpty();
    }));
    const QJsonObject sent = updates[0].toObject()["request"].toObject();
    // The request carries the full list and not only the addition: 3 was ticked before and 4 is
    // the new tick, hence [3,4].
    EXPECT_EQ(QJsonDocument(sent["Updated"].toObject()["SubContractors"].toObject()).toJson(QJsonDocument::Compact).toStdString(),
              R"({"Items":[3,4]})")
        << QJsonDocument(sent).toJson().toStdString();

    // The editor's Refresh loads the contractor list again.
    const qsizetype finds = server->journal(QStringLiteral("ViewService/Find")).size();
    auto *refresh = editor->view()->actionBar()->findChild<QAbstractButton *>(QStringLiteral("editorRefresh"));
    ASSERT_TRUE(refresh);
    click(refresh);
    // Earlier loads have already left Find calls in the journal, so the count has to rise above
    // the one taken before the click.
    EXPECT_TRUE(waitUntil([&] { return server->journal(QStringLiteral("ViewService/Find")).size() > finds; }));

    // The view "Action Categories" ticks a category into the record's list.
    ASSERT_TRUE(waitUntil([&] { return !page->hasUnsavedChanges(); }));
    ASSERT_TRUE(app_testing::showTab(*page, "Action Categories"));
    explorers::ActionCategoriesForContractor *categories = nullptr;
    // Besides being visible and started, the view must already list "Maintenance", because its row
    // number is needed for the click.
    ASSERT_TRUE(waitUntil([&] {
        categories = page->findChild<explorers::ActionCategoriesForContractor *>();
        return categories && categories->isVisible() && categories->chooser()->started() &&
               rowOf(*categories->browser(), QStringLiteral("Maintenance")) >= 0;
    })) << (categories ? rowNames(*categories->browser()).join(", ").toStdString() : std::string("no view"));
    const int row = rowOf(*categories->browser(), QStringLiteral("Maintenance"));
    const QRect box = categories->browser()->checkRect(row);
    // An empty rectangle would mean that the row has no checkbox on screen, and the click at its
    // centre would miss.
    ASSERT_FALSE(box.isEmpty());
    // Sent to the viewport, which is the widget that receives an item view's mouse events, and
    // aimed at the box rather than at the row's text.
    QTest::mouseClick(categories->browser()->view()->viewport(), Qt::LeftButton, {}, box.center());
    // The page was seen without unsaved changes before this view was opened, so the change can
    // only come from this click.
    EXPECT_TRUE(waitUntil([&] { return page->hasUnsavedChanges(); })) << "the tick is a pending change";
    EXPECT_TRUE(categories->chooser()->isTicked(1));
    screenshot(QStringLiteral("contractor_action_categories"));

    // A tap shows that contractor; a reload of the list, with one shown, changes nothing.
    picker->tapRow(1);
    // Reads the key from the provider on each call. The checks after the reload compare it with
    // the key of the page in the right pane, so the editor's idea of the current record and what
    // it displays must agree.
    const auto shownKey = [&] { return meta::objectKeyString(editor->provider()->currentHierarchicalViewRecordKey().objectkey()); };
    EXPECT_EQ(shownKey(), "Contractor(2)");
    // The spy is attached before the click, so the signal cannot be missed however quickly the
    // list reloads.
    QSignalSpy reloaded(picker->list(), &explorers::ContractorListBase::rowsShown);
    click(refresh);
    ASSERT_TRUE(waitUntil([&] { return reloaded.count() > 0; })) << "the list loads again";
    // Anything the reload has queued, such as a jump back to the first contractor, gets its chance
    // to run before the key is checked.
    testing_support::processPendingEvents();
    // Fetched again instead of using `page`, which was taken while the first contractor was shown.
    auto *shownPage = qobject_cast<pages::ObjectPage *>(editor->view()->details());
    ASSERT_TRUE(shownPage);
    EXPECT_EQ(meta::objectKeyString(shownPage->arguments().recordKey.objectKey()), "Contractor(2)");
    EXPECT_EQ(shownKey(), "Contractor(2)");
}

TEST_F(EditorsEndToEnd, TheLocationsAndHierarchiesEditorsShowTheirTrees)
{
    startClient();
    signInToHome();
    open(shell::KnowledgeBaseEditor::Locations);
    explorers::ObjectHierarchyEditorView *locations = hierarchyEditor();
    ASSERT_TRUE(locations);
    EXPECT_TRUE(desktopTabTitles().contains(QStringLiteral("Location Editor"))) << desktopTabTitles().join(", ").toStdString();
    // The result is kept rather than asserted at once, so that a failure still leaves a screenshot
    // before the ASSERT below ends the test.
    const bool treeShown = waitUntil([&] {
        return locations->trees().front() && rowNames(*locations->trees().front()).join(",").contains("Harbourside");
    });
    if (!treeShown) {
        screenshot(QStringLiteral("location_editor_failed"));

    }
    ASSERT_TRUE(treeShown) << (locations->trees().front() ? rowNames(*locations->trees().front()).join(", ").toStdString()
                                                          : std::string("no tree"));
    ASSERT_TRUE(locations->actionBar());
    EXPECT_TRUE(locations->actionBar()->findChild<QWidget *>(QStringLiteral("explorerBarMenu")));
    screenshot(QStringLiteral("location_editor"));

    open(shell::KnowledgeBaseEditor::Hierarchies);
    explorers::ObjectHierarchyEditorView *hierarchies = nullptr;
    // Both editors use the same view class and object name, so the search can still find the
    // Locations editor. Comparing with `locations` rejects it, and both trees must exist before
    // they are read.
    ASSERT_TRUE(waitUntil([&] {
        hierarchies = hierarchyEditor();
        return hierarchies && hierarchies != locations && hierarchies->trees().size() == 2 && hierarchies->trees()[0] &&
               hierarchies->trees()[1];
    }));
    QStringList names;
    // The names are rebuilt on each poll, with "/" between the rows of a tree and "," between
    // trees. Both roots must be there, since the trees may fill at different times.
    ASSERT_TRUE(waitUntil([&] {
        names.clear();
        for (const auto &tree : hierarchies->trees())
            if (tree)
                names << rowNames(*tree).join("/");
        return names.join(",").contains("Asset priorities") && names.join(",").contains("Network zones");
    })) << names.join(", ").toStdString();
    // Each root shows its codes on the first load, without a tap on its arrow.
    EXPECT_TRUE(waitUntil([&] {
        names.clear();
        for (const auto &tree : hierarchies->trees())
            if (tree)
                names << rowNames(*tree).join("/");
        // One code of each hierarchy is looked for, so a single tree unfolding is not enough.
        return names.join(",").contains("North zone") && names.join(",").contains("Urgent");
    })) << names.join(", ").toStdString();
    screenshot(QStringLiteral("hierarchies_editor"));
}

} // namespace

// At the client's own 1280-wide window, with the drawer, the editor's list, the record and its
// task drawer side by side, the record's title gives way (cut with an ellipsis) rather than
// widening the window past the screen.
TEST_F(EditorsEndToEnd, TheContractorsEditorFitsTheWindowItOpensIn)
{
    startClient(QSize(1280, 800));
    signInToHome();
    open(shell::KnowledgeBaseEditor::Contractors);
    // The title must already hold the contractor's name, because an empty label would ask for less
    // width and the check below would prove little.
    ASSERT_TRUE(waitUntil([&] {
        auto *editor = shown<explorers::ObjectListEditorPage>(root(), QStringLiteral("ObjectListEditorPage"), 0);
        auto *page = editor ? qobject_cast<pages::ObjectPage *>(editor->view()->details()) : nullptr;
        auto *title = page ? page->findChild<QLabel *>(QStringLiteral("objectPageTitle")) : nullptr;
        return page && page->isVisible() && app_testing::settled(*page) && title && title->isVisible() &&
               title->text() == QStringLiteral("Brightline Plumbing");
    }));
    // Layout requests are posted events. Delivering them now brings the size hints up to date
    // before they are measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    screenshot(QStringLiteral("contractors_editor_1280"));
    EXPECT_EQ(root()->width(), 1280);
    // The width alone could still read 1280 while the content asks for more, so the smallest width
    // that the layout accepts is checked too.
    EXPECT_LE(root()->minimumSizeHint().width(), 1280);
}
