// The object list editor page in a test window: the left pane's width for the run (start,
// drags clamped, shared by later editors of its kind, separate from the hierarchy editors'),
// the bar by the number of actions, Refresh, "Select an item" and the reset after the first
// frame, a fixed details view, and the "Search Contractor" field's close icon.
#include "explorers/contractor_views.h"
#include "explorers/dynamic_explorer_action_bar.h"
#include "explorers/object_list_editor_view.h"
#include "explorers/object_list_editor_view_provider.h"

#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/buttons/legacy_buttons.h"
#include "widgets/navigation/drawer_width.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <memory>

namespace object_list_editor_gui_tests {

using explorers::EditorActions;
using explorers::ObjectListEditorPage;
using testing_support::processPendingEvents;

// Both arguments are optional: without actions the view has no bar, and without a details builder
// the right pane falls back to its own label. The page comes back shown and with its pending
// events processed, so whatever it does right after the first frame is already over. A test that
// wants to watch that moment has to build the page itself.
std::unique_ptr<ObjectListEditorPage> page(std::optional<EditorActions> actions = std::nullopt,
                                           explorers::ObjectListEditorView::DetailsBuilder details = {})
{
    auto made = std::make_unique<ObjectListEditorPage>(
        [](QWidget *parent) {
            auto *list = new QLabel(QStringLiteral("hosted list"), parent);
            list->setObjectName(QStringLiteral("hostedList"));
            return list;
        },
        std::move(details), std::move(actions));
    made->resize(1000, 600);
    made->show();
    processPendingEvents();
    return made;
}

// Drags in one step: press at x = 5, a single move over the whole distance, release. The positions
// are local to the handle, so a negative dx pulls to the left and makes the left pane narrower.
void drag(QWidget *handle, int dx)
{
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 100));
    // Built by hand so that the event states the left button as held, without which it would be a
    // hover and not a drag, and so that local and global positions both lie dx from the press.
    QMouseEvent move(QEvent::MouseMove, QPointF(5 + dx, 100), handle->mapToGlobal(QPointF(5 + dx, 100)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(5 + dx, 100));
}

TEST(ObjectListEditorGui, ThePaneKeepsOneWidthPerEditorKindForTheRun)
{
    // Both widths outlive the editors that use them, so a test that ran earlier in the same
    // process could have left another value. Starting from the known width keeps the numbers below
    // independent of test order.
    explorers::objectListEditorDrawerWidth().set(explorers::editorPaneStartWidth);
    explorers::objectHierarchyEditorDrawerWidth().set(explorers::editorPaneStartWidth);
    auto first = page();
    explorers::EditorLeftPane *pane = first->view()->leftPane();
    EXPECT_EQ(pane->width(), 404);
    // 404 - 1000 would be negative and stops at 230. The next drag starts from that clamped width:
    // 230 + 2000 stops at 700, and 700 - 100 gives 600. Overshoot is not remembered, or the last
    // drag would still sit at the upper limit.
    drag(pane->handle(), -1000);
    EXPECT_EQ(pane->width(), 230);
    drag(pane->handle(), 2000);
    EXPECT_EQ(pane->width(), 700);
    drag(pane->handle(), -100);
    EXPECT_EQ(pane->width(), 600);
    // The first page is destroyed before the second is built, so the 600 can come from nothing but
    // the shared width.
    first.reset();

    auto second = page();
    EXPECT_EQ(second->view()->leftPane()->width(), 600) << "a later editor starts at the last width";
    EXPECT_EQ(explorers::objectHierarchyEditorDrawerWidth().value(), 404.0) << "the hierarchy editors keep theirs";
}

TEST(ObjectListEditorGui, TheBarFollowsTheActionsAndRefreshCountsUp)
{
    // No action list and an empty one are different inputs with the same result. The pages are
    // temporaries that die with their statement, so the returned pointer is tested for null and
    // not kept.
    EXPECT_FALSE(page()->view()->actionBar());
    EXPECT_FALSE(page(EditorActions{})->view()->actionBar());

    // Declared before the page because the action captures it by reference.
    int created = 0;
    auto one = page(EditorActions{{QStringLiteral("New Contractor"), [&] { ++created; }}});
    ASSERT_TRUE(one->view()->actionBar());
    // The button's object name is made from the action's label, so changing the label changes the
    // name to look for.
    ASSERT_TRUE(one->view()->actionBar()->findChild<QWidget *>(QStringLiteral("editorNewItem_New Contractor")));
    auto *refresh = one->view()->actionBar()->findChild<QAbstractButton *>(QStringLiteral("editorRefresh"));
    ASSERT_TRUE(refresh);
    EXPECT_EQ(refresh->toolTip(), QStringLiteral("Refresh"));
    refresh->click();
    refresh->click();
    EXPECT_EQ(one->refreshCounter()->value(), 2);
    auto *newContractor = one->view()->actionBar()->findChild<widgets::BuildButton *>();
    ASSERT_TRUE(newContractor);
    QTest::mouseClick(newContractor, Qt::LeftButton);
    EXPECT_EQ(created, 1);
    testing_support::saveScreenshot(one.get(), QStringLiteral("object_list_editor_one_action"));

    // From the second action on, the bar offers one menu button in place of a button per action.
    auto two = page(EditorActions{{QStringLiteral("A"), [] {}}, {QStringLiteral("B"), [] {}}});
    auto *more = two->view()->actionBar()->findChild<explorers::ExplorerBarMenuButton *>();
    ASSERT_TRUE(more);
    ASSERT_TRUE(more->menu());
    ASSERT_EQ(more->menu()->actions().size(), 2);
    for (QAction *action : more->menu()->actions()) {
        // The cast is unchecked and relies on the menu being filled with widget actions; a plain
        // QAction here would be undefined behaviour, not a failed expectation.
        auto *tile = static_cast<QWidgetAction *>(action)->defaultWidget();
        EXPECT_EQ(tile->height(), 48);
    }
}

TEST(ObjectListEditorGui, TheRightPaneShowsSelectAnItemUntilSomethingIsPickedAndAFixedViewWins)
{
    // Built without page(), which would process the events before a spy could be attached and so
    // lose the signals counted here.
    auto shown = std::make_unique<ObjectListEditorPage>([](QWidget *parent) { return new QLabel(parent); },
                                                        explorers::ObjectListEditorView::DetailsBuilder{}, std::nullopt);
    QSignalSpy told(shown->provider(), &explorers::ObjectListEditorViewProvider::changed);
    EXPECT_EQ(told.count(), 0);
    shown->resize(1000, 600);
    shown->show();
    processPendingEvents();
    EXPECT_EQ(told.count(), 2) << "both resets after the first frame";
    auto *label = qobject_cast<QLabel *>(shown->view()->details());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Select an item"));
    EXPECT_EQ(label->font().pointSize(), 22);
    EXPECT_TRUE(label->font().bold());
    testing_support::saveScreenshot(shown.get(), QStringLiteral("object_list_editor_select_an_item"));

    auto fixed = page(std::nullopt, [](QWidget *parent) { return new QLabel(QStringLiteral("code editor"), parent); });
    miravolt_api::RecordKey key;
    key.mutable_objectkey()->set_objecttype(miravolt_api::ObjectType_Code);
    // The number is arbitrary; what counts is that some record is now picked.
    key.mutable_objectkey()->set_int32value(3);
    fixed->provider()->setCurrentHierarchicalViewRecordKey(key);
    // Gives the view the chance to rebuild its details before the check that it did not.
    processPendingEvents();
    EXPECT_EQ(qobject_cast<QLabel *>(fixed->view()->details())->text(), QStringLiteral("code editor"));
}

TEST(ObjectListEditorGui, TheSearchFieldsCloseIconEmptiesTheFilter)
{
    explorers::ContractorFilterField field(QStringLiteral("coast"));
    // Starts with text the field never sends, so a missing signal can be told from one that
    // carries the empty string.
    QString last = QStringLiteral("unchanged");
    QObject::connect(&field, &explorers::ContractorFilterField::filterChanged, [&](const QString &text) { last = text; });
    EXPECT_EQ(field.input()->placeholderText(), QStringLiteral("Search Contractor"));
    QTest::mouseClick(field.closeIcon(), Qt::LeftButton);
    EXPECT_EQ(field.input()->text(), QString());
    EXPECT_EQ(last, QString());

    explorers::ContractorRowModel model(nullptr);
    model.setRows({{1, QStringLiteral("Brightline Plumbing")}, {2, QStringLiteral("Coastal Electrical")}});
    // The match ignores case: "coast" finds "Coastal Electrical" and leaves out "Brightline
    // Plumbing". The rows stay in the model while filtered, which is why the empty filter brings
    // both back.
    model.setFilter(QStringLiteral("coast"));
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.shown()[0].id, 2);
    model.setFilter(QString());
    EXPECT_EQ(model.rowCount(), 2);
}

} // namespace object_list_editor_gui_tests
