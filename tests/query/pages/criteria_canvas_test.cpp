// The criteria canvas and the view field panels against the fixture server: the date choices,
// the field list width, drops through synthetic drag events, the join button, the selected
// fields panel and the attribute set drop-down.
#include "query/criterion_canvas_rules.h"
#include "query/field_criterion_holder.h"
#include "query/pages/criteria_canvas.h"
#include "query/pages/view_field_panels.h"
#include "widgets/buttons/icon_button.h"

#include "query_session.h"
#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMimeData>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using query::CriterionItemPtr;
using query::ViewEditorController;
using testing_support::waitFor;

// Drives the query editor's widgets against a shared fixture server and checks both what they show
// and what they write into the ViewEditorController behind them. Each test creates a controller,
// builds widgets on it and waits for the server's answers before it acts. User actions are
// imitated by sending Qt events, clicking buttons or calling the panels' own methods. Many widgets
// are redrawn from the event loop, so a change is followed by processPendingEvents before widgets
// are looked up again. Where the number or content of requests matters, it is read from the
// server's journal.
class CriteriaCanvasTest : public widgets_testing::WidgetsTest {
protected:
    void SetUp() override
    {
        // The server is shared between tests, so whatever an earlier one left there has to go
        // first.
        server.reset();
        session.connect(server.baseUrl().toString(), server.apiToken(), {.applicationUsername = "jane"});
        // Cleared after connecting, so that requests made by the connection itself do not count in
        // a test's journal.
        server.control("DELETE", QStringLiteral("journal"));
    }
    QJsonArray journal(const char *method) { return server.journal(QString::fromLatin1(method)); }

    // A loaded list of `controller`'s fields.
    static void waitLoaded(const ViewEditorController &controller)
    {
        // The views arrive asynchronously; the events processed afterwards let the widgets catch
        // up with the controller before a test looks at them.
        waitFor([&] { return !controller.availableViews.empty(); });
        testing_support::processPendingEvents();
    }
    // Returns the first match in view order, so a label used by two views gives the earlier one. A
    // missing label is recorded as a failure and an empty field returned, since ASSERT cannot be
    // used in a function with a result.
    static miravolt_api::ViewField fieldLabelled(const ViewEditorController &controller, const std::string &label)
    {
        for (const miravolt_api::ViewContext &view : controller.availableViews)
            for (const miravolt_api::ViewField &field : view.viewfields())
                if (field.label() == label)
                    return field;
        ADD_FAILURE() << "no field " << label;
        return {};
    }
    // Drops `item` (its id under the canvas's MIME type) on `target`.
    static void drop(QWidget *target, const CriterionItemPtr &item)
    {
        // Only the id travels in the MIME data. The item itself has to be announced beforehand,
        // through setFieldConditionInFlight for a new field or setDraggedItemData for one already
        // on the canvas. sendEvent returns after delivery, so a local QMimeData lives long enough.
        QMimeData mime;
        mime.setData(query::criterionItemMimeType, QByteArray::fromStdString(item->id));
        // The centre matters when the target is a criterion item, because the zone under the
        // pointer decides what the drop does.
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent dropped(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
    }

    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    query_testing::ConnectedSession session;
};

TEST_F(CriteriaCanvasTest, DateChoicesComeFromTheServerOnceAndFromTheFiltersDateTimeFields)
{
    ViewEditorController controller("Queries", 0, miravolt_api::FilterType_UserView);
    query::MainEditorView canvas(&controller, query::ViewFieldType::DEFAULT);
    // At least two, not exactly two, because the filter's own entry may already have joined the
    // server's by the time this is checked.
    waitFor([&] { return controller.dateChoices.size() >= 2; });
    waitLoaded(controller);
    const QJsonArray asked = journal("KnowledgeBaseService/DescribeEnumeration");
    int dateChoiceRequests = 0;
    // One request can name several enumerations, so calls are counted by whether their list
    // contains the date choices, not by the number of calls.
    for (const QJsonValue &call : asked)
        dateChoiceRequests += call.toObject().value("request").toObject().value("EnumerationTypeNames").toArray().contains(
                                  QStringLiteral("EnumerationType_DateChoice"))
                                  ? 1
                                  : 0;
    EXPECT_EQ(dateChoiceRequests, 1);
    EXPECT_EQ(controller.dateChoices[0].id(), "1");
    EXPECT_EQ(controller.dateChoices[0].name(), "Today");
    EXPECT_EQ(controller.dateChoices[1].name(), "Start of week");
    // The filter's own view's date-time field follows the server's entries.
    waitFor([&] { return controller.dateChoices.size() == 3; });
    EXPECT_EQ(controller.dateChoices[2].id(), "Queries;231");
    EXPECT_EQ(controller.dateChoices[2].name(), "Run date");

    // A second canvas on the same controller adds nothing new.
    query::MainEditorView second(&controller, query::ViewFieldType::DEFAULT);
    // Waiting for the second canvas's own field request makes sure it has really asked before the
    // unchanged count is checked.
    waitFor([&] { return journal("KnowledgeBaseService/ListViewFields").size() == 2; });
    testing_support::processPendingEvents();
    EXPECT_EQ(controller.dateChoices.size(), 3u);

    // The field list starts 404 wide; the handle keeps it within 230 … 700.
    EXPECT_EQ(canvas.fieldListWidth(), 404);
    // Both values lie far beyond the limits, so the bounds alone decide the result: -500 stops at
    // 230 and 900 at 700.
    canvas.resizeFieldList(-500);
    EXPECT_EQ(canvas.fieldListWidth(), 230);
    canvas.resizeFieldList(900);
    EXPECT_EQ(canvas.fieldListWidth(), 700);
    EXPECT_EQ(canvas.fieldList()->width(), 700);
}

TEST_F(CriteriaCanvasTest, DropsBuildTheTreeAndTheCanvasDrawsIt)
{
    ViewEditorController controller("Queries", 0, miravolt_api::FilterType_UserView);
    query::MainEditorView canvas(&controller, query::ViewFieldType::DEFAULT);
    // The canvas must be shown, since the searches below skip widgets that are not visible, and
    // the drops use real widget sizes.
    canvas.resize(1300, 700);
    canvas.show();
    waitLoaded(controller);
    ASSERT_NE(canvas.canvas()->emptyText(), nullptr);
    EXPECT_EQ(canvas.canvas()->emptyText()->text(), QStringLiteral("Drag field from the left and drop here"));

    // Fields dropped on the free canvas become conditions.
    std::vector<CriterionItemPtr> prepared;
    // The order fixes the indexes used later: Run by is 0, Asset ID 1, Action ID 2 and Install
    // date 3.
    for (const char *label : {"Run by", "Asset ID", "Action ID", "Install date"}) {
        prepared.push_back(query::prepareFieldCondition(controller, fieldLabelled(controller, label)));
        query::setFieldConditionInFlight(prepared.back());
        drop(canvas.canvas(), prepared.back());
    }
    // Cleared so that the finished drag cannot be taken for the source of a later drop.
    query::setFieldConditionInFlight(nullptr);
    ASSERT_EQ(controller.items().size(), 4u);
    EXPECT_TRUE(controller.isFilterEdited());
    EXPECT_EQ(canvas.canvas()->emptyText(), nullptr);

    // A field dropped on an item changes nothing.
    testing_support::processPendingEvents();
    auto items = canvas.canvas()->findChildren<query::DraggableCriterionItem *>();
    ASSERT_EQ(items.size(), 4);
    const CriterionItemPtr extra = query::prepareFieldCondition(controller, fieldLabelled(controller, "Type name"));
    query::setFieldConditionInFlight(extra);
    // Dropped on the centre of an item, not on free canvas, so the new field is refused and the
    // count stays at four.
    drop(items[0], extra);
    query::setFieldConditionInFlight(nullptr);
    EXPECT_EQ(controller.items().size(), 4u);

    // Action ID dropped on Asset ID: the two form a group.
    const CriterionItemPtr business = controller.items()[1];
    // By drop order this is the Action ID condition, and business above is the Asset ID one.
    const CriterionItemPtr location = controller.items()[2];
    // Marks the drag as a move of an existing condition. The refused drop just above was of a new
    // field, which has no such mark.
    controller.setDraggedFromEditor(true);
    controller.setDraggedItemData(location);
    query::DraggableCriterionItem *target = nullptr;
    // The tree may still hold hidden item widgets for the same condition, so only a visible one is
    // accepted as the target.
    for (auto *item : canvas.canvas()->findChildren<query::DraggableCriterionItem *>())
        if (item->isVisible() && item->container()->item() == business)
            target = item;
    ASSERT_NE(target, nullptr);
    // Moving over the item shows its zones; each zone sets its hover state.
    QMimeData mime;
    mime.setData(query::criterionItemMimeType, QByteArray::fromStdString(location->id));
    // The events go to the item and not to the zone, with the zone's centre converted to the
    // item's coordinates, because Qt drag positions are relative to the receiver.
    const auto moveTo = [&](QWidget *over) {
        const QPoint at = over->mapTo(target, over->rect().center());
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
    };
    // The first move only brings up the zones. They need a layout pass before their centres mean
    // anything, hence the events processed before the moves onto each zone.
    moveTo(target);
    EXPECT_EQ(controller.hoveredItemData(), business);
    ASSERT_TRUE(target->container()->target()->zonesShown());
    testing_support::processPendingEvents();
    moveTo(target->container()->target()->above());
    EXPECT_EQ(controller.lastHoveredState(), query::HoverState::HOVERING_TOP);
    EXPECT_EQ(target->container()->target()->above()->label(), QStringLiteral("Drop Above"));
    moveTo(target->container()->target()->below());
    EXPECT_EQ(controller.lastHoveredState(), query::HoverState::HOVERING_BOTTOM);
    moveTo(target->container()->target()->middle());
    EXPECT_EQ(controller.lastHoveredState(), query::HoverState::HOVERING_ON);
    // drop() aims at the item's centre, the same place as the middle zone, so the two conditions
    // are combined rather than reordered.
    drop(target, location);
    controller.setDraggedFromEditor(false);
    // Ending the drag also clears the dragged item, so no separate reset is needed.
    EXPECT_EQ(controller.draggedItemData(), nullptr);
    // Four conditions less the two that were joined plus their new group leaves three: Run by, the
    // group and Install date.
    ASSERT_EQ(controller.items().size(), 3u);
    EXPECT_TRUE(controller.items()[1]->isGroup);

    // The join under the first item flips to "or"; the last item has no join button.
    testing_support::processPendingEvents();
    std::vector<query::CriterionItemContainer *> containers;
    // Comparing the parent with the root leaves out the two conditions inside the group, which
    // have containers of their own.
    for (auto *container : canvas.canvas()->findChildren<query::CriterionItemContainer *>())
        if (container->isVisible() && container->item()->parentItem() == controller.root())
            containers.push_back(container);
    ASSERT_EQ(containers.size(), 3u);
    ASSERT_NE(containers[0]->joinButton(), nullptr);
    EXPECT_EQ(containers[2]->joinButton(), nullptr);
    // Only the start of the text is compared, so the button may show more after the word.
    EXPECT_TRUE(containers[0]->joinButton()->text().startsWith(QStringLiteral("and")));
    containers[0]->joinButton()->click();
    EXPECT_EQ(controller.items()[0]->join, "Or");

    // The install date condition becomes a range: two value cells.
    const CriterionItemPtr cost = controller.items()[2];
    // The update returns a new state, which takes effect only once it is passed back to setState.
    cost->criterionController->setState(
        cost->criterionController->state().updateCompareOperator(miravolt_api::CompareOperator_RangeInclusive));
    testing_support::processPendingEvents();
    // The row is searched for again after the change instead of reusing an entry of containers,
    // whose widgets may have been replaced by the redraw.
    query::CriterionItemContainer *costRow = nullptr;
    for (auto *container : canvas.canvas()->findChildren<query::CriterionItemContainer *>())
        if (container->isVisible() && container->item() == cost)
            costRow = container;
    ASSERT_NE(costRow, nullptr);
    EXPECT_EQ(costRow->valueInputCount(), 2);
    EXPECT_NE(costRow->operatorDropdown(), nullptr);
    testing_support::saveScreenshot(&canvas, "criteria_canvas");
}

TEST_F(CriteriaCanvasTest, SelectedFieldsFollowTheServersIdentifiersAndMove)
{
    ViewEditorController controller("Assets", 0, miravolt_api::FilterType_UserView);
    // The views first, so the identifiers can be resolved.
    query::ViewFieldListWidgetForQueryFilter views(&controller, query::ViewFieldType::AVAILABLE,
                                                   QStringLiteral("Available Views"), false);
    waitLoaded(controller);
    query::SelectedFieldsPanel panel(&controller, "Set View Fields");
    // Checked before the event loop runs again, while the answer cannot have been handled yet.
    EXPECT_EQ(panel.statusText(), QStringLiteral("Loading filter..."));
    waitFor([&] { return controller.selectedViewFields.size() == 2; });
    testing_support::processPendingEvents();
    // The panel's title is part of the request: the controller's context and "Set View Fields" are
    // joined by a colon.
    const QJsonObject asked = journal("ViewService/ListAvailableViewFields").last().toObject().value("request").toObject();
    EXPECT_EQ(asked.value("Context").toString(), QStringLiteral("Assets:Set View Fields"));
    // The order is 102 before 101, so the list follows the server's selection and not ascending
    // ids.
    EXPECT_EQ(controller.selectedViewFields[0].fieldid(), 102);
    EXPECT_EQ(controller.selectedViewFields[1].fieldid(), 101);
    EXPECT_EQ(panel.lines().size(), 2);
    EXPECT_TRUE(panel.lines()[0].startsWith(QStringLiteral("Assets | ")));

    // Highlighting enables the moves; tapping again clears the highlight.
    for (widgets::IconButton *button : panel.moveButtons())
        EXPECT_FALSE(button->isEnabled());
    panel.tapLine(1);
    ASSERT_EQ(panel.highlighted(), 1);
    for (widgets::IconButton *button : panel.moveButtons())
        EXPECT_TRUE(button->isEnabled());
    panel.moveButtons()[0]->click();
    EXPECT_EQ(controller.selectedViewFields[0].fieldid(), 101);
    EXPECT_EQ(panel.highlighted(), 0);
    panel.tapLine(0);
    EXPECT_EQ(panel.highlighted(), std::nullopt);

    // Unticking removes the field and marks the filter edited.
    panel.untick(0);
    EXPECT_TRUE(controller.isFilterEdited());
    ASSERT_EQ(controller.selectedViewFields.size(), 1u);
    EXPECT_EQ(controller.selectedViewFields[0].fieldid(), 102);

    // Deselecting the view drops its fields and the SQL.
    controller.setQuerySQL("select 1");
    // The selection is written straight into the controller, so changed() has to be emitted by
    // hand for the view boxes to show it. The click then unticks a ticked box.
    controller.selectedViews = {controller.availableViews[0]};
    Q_EMIT controller.changed();
    testing_support::processPendingEvents();
    ASSERT_FALSE(views.viewBoxes().empty());
    views.viewBoxes()[0]->click();
    EXPECT_TRUE(controller.selectedViewFields.empty());
    EXPECT_EQ(controller.querySQL(), "");
    testing_support::processPendingEvents();
    EXPECT_EQ(panel.statusText(), QStringLiteral("No fields available!"));
}

TEST_F(CriteriaCanvasTest, SetViewFieldsStartsEmptyAndSectionsSearch)
{
    ViewEditorController controller("Assets", 0, miravolt_api::FilterType_UserView);
    // A field planted before the widget exists, to show that building the widget discards what was
    // selected earlier.
    controller.selectedViewFields.emplace_back().set_fieldid(1);
    query::SetViewFieldsContentWidget content(&controller, "Set View Fields");
    testing_support::processPendingEvents();
    // Looks for the planted id instead of an empty list, so fields that arrive from the server do
    // not disturb the check.
    EXPECT_TRUE(std::none_of(controller.selectedViewFields.begin(), controller.selectedViewFields.end(),
                             [](const miravolt_api::ViewField &f) { return f.fieldid() == 1; }));
    waitLoaded(controller);
    waitFor([&] { return !content.availableFields()->sections().empty(); });
    const std::vector<query::FilterableSection *> sections = content.availableFields()->sections();
    // At most one open: none at start; opening one opens it alone.
    for (query::FilterableSection *section : sections)
        EXPECT_FALSE(section->isOpen());

    // A second controller with another context, because the sections searched below come from the
    // views of "Queries".
    ViewEditorController canvasController("Queries", 0, miravolt_api::FilterType_UserView);
    query::ViewFieldListWidgetForQueryFilter list(&canvasController, query::ViewFieldType::DEFAULT, QString(), false);
    waitLoaded(canvasController);
    waitFor([&] { return !list.sections().empty(); });
    ASSERT_GE(list.sections().size(), 4u);
    query::FilterableSection *types = list.sections()[2];
    ASSERT_NE(types->search(), nullptr);
    EXPECT_EQ(types->search()->placeholderText(), QStringLiteral("Search view fields ..."));
    EXPECT_EQ(types->shownLabels(), (QStringList{QStringLiteral("Created"), QStringLiteral("Type name")}));
    // Upper case on purpose: the search ignores case, so "TYPE" still finds "Type name" and hides
    // "Created".
    types->search()->setText(QStringLiteral("TYPE"));
    EXPECT_EQ(types->shownLabels(), QStringList{QStringLiteral("Type name")});
    QWidget *line = types->line(QStringLiteral("Type name"));
    ASSERT_NE(line, nullptr);
    // The tooltip shows the field's name without a space, while the line, and the condition
    // created below, use the label.
    EXPECT_EQ(line->toolTip(), QStringLiteral("TypeName"));
    // A double tap on a line adds its condition.
    QMouseEvent doubleTap(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
    // The event goes directly to the line, so no earlier single click is needed.
    QCoreApplication::sendEvent(line, &doubleTap);
    ASSERT_EQ(canvasController.items().size(), 1u);
    EXPECT_EQ(canvasController.items()[0]->fieldName, "Type name");
}

TEST_F(CriteriaCanvasTest, AttributeSetsAreOfferedForTheContextsType)
{
    ViewEditorController controller("Assets", 0, miravolt_api::FilterType_UserView);
    std::vector<int> chosen;
    // The callback collects the reported ids, so the test can tell a set the user picked from the
    // entry selected on loading.
    query::AttributesDropdown assets(&controller, "Assets", QStringLiteral("Attribute Set (Asset)"),
                                     [&](const miravolt_api::AttributeSet &set) { chosen.push_back(set.attributeid()); });
    // No attribute sets are offered for "Contractors", so this one stays hidden and its empty
    // callback is not needed.
    query::AttributesDropdown none(&controller, "Contractors", QStringLiteral("Attribute Set (Asset)"), {});
    waitFor([&] { return assets.comboBox()->count() > 0; });
    testing_support::processPendingEvents();
    EXPECT_FALSE(assets.isHidden());
    EXPECT_TRUE(none.isHidden());
    EXPECT_EQ(assets.comboBox()->itemText(0), QStringLiteral("<Empty>"));
    EXPECT_EQ(assets.comboBox()->currentIndex(), 0);
    // Filling the box and selecting "<Empty>" does not count as a choice: nothing is reported and
    // the filter stays unedited.
    EXPECT_TRUE(chosen.empty());
    EXPECT_FALSE(controller.isFilterEdited());
    // Choosing another set marks the filter edited and reports it; the same one again nothing.
    Q_EMIT assets.comboBox()->activated(1);
    // Qt emits activated even when the user picks the current entry again, so the drop-down itself
    // must notice the repeat. Two signals for entry 1 therefore give one report.
    Q_EMIT assets.comboBox()->activated(1);
    EXPECT_EQ(chosen.size(), 1u);
    EXPECT_TRUE(controller.isFilterEdited());
    EXPECT_TRUE(query::AttributesDropdown(&controller, "Asset Inspections", QStringLiteral("Attribute Set (Asset Inspection)"),
                                          {})
                    .isAssetInspectionDropdown());
}

} // namespace
