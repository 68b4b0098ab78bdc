// What the user sees of the inspection inputs: the asset's two histories as server lists and
// its due dates as groups with their "Next Inspection" date and menu; the standard
// inspection's cycle with its unit beside it; and the table of frequencies by asset priority,
// in both table kinds. With screenshots.
#include "custom_fields_test_support.h"

#include "custom_fields/inspection_cycle_units.h"
#include "custom_fields/inspection_frequencies_input.h"
#include "custom_fields/inspection_history_field.h"
#include "custom_fields/inspection_history_rules.h"
#include "custom_fields/message_field.h"

#include "form/date_inputs.h"
#include "form/date_time_picker.h"
#include "form/enumeration_inputs.h"
#include "form/growing_text_edit.h"
#include "form/text_field_cell.h"
#include "form/text_input.h"
#include "lists/datatable/custom_data_table.h"
#include "lists/datatable/data_table_view.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "lists/object_list_view.h"
#include "meta/runtime/provider.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/values/object_value.h"
#include "query/context_query.h"
#include "record/attribute_set.h"
#include "support/fake_preference_store.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/display/expansion_tile.h"
#include "widgets/display/progress_circle.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/enumeration.pb.h"
#include "miravolt_software/api_v4/standard_objects.pb.h"

#include <QAction>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace inspection_inputs_gui_test {

using namespace custom_fields_testing;
using namespace miravolt_api;

// Ids 1 and 2 come back later as tile names and as keys of the inspection lists. The second entry
// has no date, for the case where there is nothing to clear. With withDueDates false the message
// is never touched, so the field is unset and not an empty list.
AssetEntity inletPump1(bool withDueDates = true)
{
    AssetEntity entity;
    entity.set_assetid(3);
    entity.mutable_record()->set_assetdescription("Inlet Pump 1");
    if (withDueDates) {
        auto *dates = entity.mutable_record()->mutable_assetinspectionsduedates();
        *dates->add_inspectionduedatedetails() = dueDate(1, "Annual pump inspection", QDate(2024, 9, 1));
        *dates->add_inspectionduedatedetails() = dueDate(2, "Quarterly vibration survey", std::nullopt);
    }
    return entity;
}

class InspectionInputsTest : public CustomFieldsTest {
protected:
    // The date picker of the window answers with `pickedDay`.
    class Picker final : public form::DateTimePickerService {
    public:
        // The answer comes at once and ignores the request, so no dialog opens and nothing waits
        // for a user. While `day` is unset the picker returns no date.
        QCoro::Task<std::optional<QDate>> pickDate(QWidget *, DateRequest) override { co_return day; }
        QCoro::Task<std::optional<QTime>> pickTime(QWidget *, QTime) override { co_return std::nullopt; }
        std::optional<QDate> day;
    };

    bool refreshing = false;
    // The flag is read when it is called, not when the field is built, so a test can set
    // `refreshing` later and the next notification sees the new value. It holds `this`, which
    // makes the fixture the owner of the state.
    custom_fields::RefreshingFlag refreshingFlag()
    {
        return [this] { return refreshing; };
    }
};

TEST_F(InspectionInputsTest, TheHistoriesAreServerListsMadeAnewWithARefresh)
{
    const auto form = open(objectKey(ObjectType_Asset, 3), inletPump1());
    testing_support::ScopedRecordStateFeed feed(form->controller());
    Window window(QSize(900, 700));
    auto *conditions = new custom_fields::InspectionHistoryField(form->state("ConditionInspectionHistoryList"), refreshingFlag());
    auto *defects = new custom_fields::InspectionHistoryField(form->state("DefectInspectionHistoryList"), refreshingFlag());
    // The third field is given an attribute that is neither a history nor the due dates. It must
    // build without a view, so callers of view() have to allow for null.
    auto *other = new custom_fields::InspectionHistoryField(form->state("Condition"), refreshingFlag());
    window.layout->addWidget(conditions);
    window.layout->addWidget(defects);
    window.show(other);
    EXPECT_FALSE(other->view()) << "any other attribute: an empty box";

    // Both histories go through the same checks, as they differ in nothing but the context name.
    // That name serves three times: as the object name, as the query's context and as its value
    // key.
    for (const auto &[field, context] : {std::pair{conditions, "AssetConditionHistoriesForAsset"},
                                         std::pair{defects, "DefectInspectionsForAsset"}}) {
        auto *table = qobject_cast<custom_fields::ResizableDataTable *>(field->view());
        ASSERT_TRUE(table) << context;
        EXPECT_EQ(table->objectName(), QString::fromLatin1(context)) << "keyed by its context";
        EXPECT_EQ(table->query().context(), context);
        EXPECT_EQ(table->query().parameterObjectKey()->objecttype(), ObjectType_Asset);
        EXPECT_EQ(table->query().parameterObjectKey()->int32value(), 3);
        EXPECT_FALSE(table->query().parameterObjectKey2());
        EXPECT_EQ(table->query().valueKey(), context);
        EXPECT_EQ(table->minimumHeight(), 150);
        EXPECT_EQ(table->maximumHeight(), 400);
        // A history stands on its own without a frame, whereas the lists inside the due date tiles
        // are framed.
        EXPECT_FALSE(table->framed());
        ASSERT_TRUE(table->listView());
        EXPECT_EQ(table->listView()->currentQuery().context(), context);
    }

    auto *table = qobject_cast<custom_fields::ResizableDataTable *>(conditions->view());
    // This address is kept for comparison alone and is not read through after the refresh, when
    // the query it pointed to has been replaced. The QPointer beside it turns null by itself once
    // the list view is deleted.
    const query::ContextQuery *query = &table->query();
    QPointer<lists::ObjectListView> list = table->listView();
    // A notification outside a refresh keeps the list.
    form->controller()->notifySubscribers();
    testing_support::processPendingEvents();
    EXPECT_EQ(table->listView(), list.data());
    // While the record refreshes the list is made anew with a new query object.
    refreshing = true;
    form->controller()->notifySubscribers();
    testing_support::processPendingEvents();
    // An object passed to deleteLater() dies when its DeferredDelete event is handled, and
    // ordinary event processing at this level does not do that. Without this line the old view
    // could still be alive and the next check would fail.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(list) << "the old list view is gone";
    ASSERT_TRUE(table->listView());
    // The table widget stays the same while its query and list view are new, so code outside may
    // keep a pointer to the table but not to what it holds.
    EXPECT_NE(&table->query(), query);
    EXPECT_EQ(table->query().context(), "AssetConditionHistoriesForAsset");
}

TEST_F(InspectionInputsTest, EachDueDateIsAGroupWithItsDateAndItsInspections)
{
    const auto form = open(objectKey(ObjectType_Asset, 3), inletPump1());
    testing_support::ScopedRecordStateFeed feed(form->controller());
    Window window(QSize(900, 700));
    Picker picker;
    // The picker is provided at the window's root, above the field, so the date inputs inside the
    // tiles find it when they open a picker.
    meta::provide<form::DateTimePickerService>(&window.root, &picker);
    meta::FieldState &state = form->state("AssetInspectionsDueDates");
    auto *field = new custom_fields::InspectionHistoryField(state, refreshingFlag());
    window.show(field);
    auto *view = qobject_cast<custom_fields::InspectionDueDatesView *>(field->view());
    ASSERT_TRUE(view);
    ASSERT_EQ(view->tiles().size(), 2u);
    // The tile is named after the standard inspection's id and not after its position. The two
    // differ by one here: tile 0 carries the 1.
    EXPECT_EQ(view->tiles()[0]->objectName(), "expansion_tile_1");
    EXPECT_EQ(view->tiles()[0]->title(), "Annual pump inspection");
    EXPECT_EQ(view->tiles()[1]->objectName(), "expansion_tile_2");
    EXPECT_EQ(view->tiles()[1]->title(), "Quarterly vibration survey");
    EXPECT_FALSE(view->tiles()[0]->content()) << "folded until tapped";

    // Both tiles are opened because a folded tile has no content: the date rows and inspection
    // lists checked below do not exist before the tap.
    QTest::mouseClick(view->tiles()[0]->header(), Qt::LeftButton);
    QTest::mouseClick(view->tiles()[1]->header(), Qt::LeftButton);
    testing_support::processPendingEvents();
    ASSERT_TRUE(view->dateRow(0) && view->dateRow(1));
    for (int index : {0, 1}) {
        auto *list = view->tiles()[std::size_t(index)]->findChild<custom_fields::ResizableDataTable *>();
        ASSERT_TRUE(list);
        EXPECT_TRUE(list->framed());
        EXPECT_EQ(list->query().context(), custom_fields::relatedAssetInspectionsContext);
        EXPECT_EQ(list->query().parameterObjectKey()->objecttype(), ObjectType_StandardInspection);
        // Index 0 belongs to standard inspection 1 and index 1 to inspection 2, hence the + 1. The
        // first key names the inspection and the second the asset, so each tile lists the
        // inspections of that kind for asset 3 alone.
        EXPECT_EQ(list->query().parameterObjectKey()->int32value(), index + 1);
        EXPECT_EQ(list->query().parameterObjectKey2()->objecttype(), ObjectType_Asset);
        EXPECT_EQ(list->query().parameterObjectKey2()->int32value(), 3);
    }
    auto *date = view->dateRow(0)->findChild<form::SimpleDateTimeInput *>();
    ASSERT_TRUE(date);
    // The day comes first in the text: this is 1 September, the date given in inletPump1().
    EXPECT_EQ(date->dateInput()->picker()->text(), "01/09/2024");
    EXPECT_TRUE(view->menuButton(0)) << "a date can be cleared";
    EXPECT_FALSE(view->menuButton(1)) << "an unchanged entry without a date has no menu";
    testing_support::saveScreenshot(&window.root, QStringLiteral("inspection_due_dates"));

    // The user picks 15 October: the whole list is written once and the menu offers both.
    picker.day = QDate(2024, 10, 15);
    // The picker answers straight away with `day`, so it has to be set before this call.
    // Processing the events lets the field take the date and the view follow.
    date->dateInput()->openPicker();
    testing_support::processPendingEvents();
    const auto written = custom_fields::currentMessage<AssetInspectionsDueDates>(state);
    ASSERT_TRUE(written);
    // Both entries must be in the written message although one date changed. The field holds the
    // list as a single value, so writing the changed entry alone would drop the other inspection.
    ASSERT_EQ(written->inspectionduedatedetails_size(), 2);
    EXPECT_EQ(form::LocalDateTime::fromTimestampValue(written->inspectionduedatedetails(0).nextinspectiondate()).utc()->date(),
              QDate(2024, 10, 15));
    ASSERT_TRUE(state.change());
    EXPECT_EQ(state.change()->type(), meta::ChangeType::value) << "one update of the field";
    ASSERT_TRUE(view->menuButton(0));
    // A menu reflects the state at the moment it is built, so it is built again after the undo and
    // not reused. With a changed date it has two entries; with the loaded date back it has one.
    QMenu *menu = view->buildMenu(0, &window.root);
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text();
    EXPECT_EQ(texts, (QStringList{"Clear", "Undo"}));
    testing_support::saveScreenshot(view, QStringLiteral("inspection_due_dates_picked"));
    // "Undo": the loaded date again, and only "Clear".
    menu->actions().at(1)->trigger();
    testing_support::processPendingEvents();
    // The input is fetched again and not taken from `date`, since the rows may have been made anew
    // after the change.
    EXPECT_EQ(view->dateRow(0)->findChild<form::SimpleDateTimeInput *>()->dateInput()->picker()->text(), "01/09/2024");
    QMenu *after = view->buildMenu(0, &window.root);
    ASSERT_EQ(after->actions().size(), 1);
    EXPECT_EQ(after->actions().at(0)->text(), "Clear");
}

TEST_F(InspectionInputsTest, AnAssetWithoutDueDatesShowsNothing)
{
    const auto form = open(objectKey(ObjectType_Asset, 3), inletPump1(false));
    Window window(QSize(900, 700));
    auto *field = new custom_fields::InspectionHistoryField(form->state("AssetInspectionsDueDates"), refreshingFlag());
    window.show(field);
    auto *view = qobject_cast<custom_fields::InspectionDueDatesView *>(field->view());
    // The view is made even when there is nothing to list, unlike for an attribute the field does
    // not handle, where view() is null.
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->tiles().empty());
    EXPECT_LE(view->height(), 2);
}

// ---------------------------------------------------------------------------------------------

StandardInspectionEntity annualInspection()
{
    // A cycle of 3 months. The frequency tests start from the same record and add one entry to its
    // frequency list.
    StandardInspectionEntity entity;
    entity.set_stdinspectionid(1);
    entity.mutable_record()->mutable_stdinspectiondescription()->set_value("Annual pump inspection");
    entity.mutable_record()->mutable_inspectioncycle()->set_value(3);
    entity.mutable_record()->set_inspectioncycleunit(CalendarDurationUnit_Month);
    return entity;
}

TEST_F(InspectionInputsTest, TheCycleShowsItsUnitBesideItFromTheFormsOwnField)
{
    const auto form = open(objectKey(ObjectType_StandardInspection, 1), annualInspection());
    testing_support::ScopedRecordStateFeed feed(form->controller());
    meta::FieldState &cycle = form->state("InspectionCycle");
    const meta::Field unitField = form->state("InspectionCycleUnit").field();
    Window window(QSize(900, 700));

    // Without the unit among the form items: the number and the divider only.
    auto *bare = new custom_fields::InspectionCycleUnits(cycle, form->controller());
    window.layout->addWidget(bare);
    // The form does have the unit field, yet no unit input appears: the widget looks among the
    // controller's items and these have not been set.
    EXPECT_TRUE(bare->numberInput());
    EXPECT_TRUE(bare->divider());
    EXPECT_FALSE(bare->unitInput());

    // Setting the items now leaves `bare` as it was; the widget built next is the one that finds
    // the unit. The items must therefore be in place before the input is constructed.
    form->controller()->items = std::vector<meta::FormFieldData>{
        {cycle.field(), "InspectionCycle", cycle.currentValue()},
        {unitField, "InspectionCycleUnit", form->state("InspectionCycleUnit").currentValue()}};
    auto *input = new custom_fields::InspectionCycleUnits(cycle, form->controller());
    window.show(input);
    ASSERT_TRUE(input->unitInput());
    EXPECT_EQ(input->unitInput()->objectName(), "InspectionSingularCycleUnit");
    EXPECT_EQ(input->unitInput()->width(), custom_fields::InspectionCycleUnits::unitWidth);
    EXPECT_FALSE(input->unitState()->readOnly());
    // The order from left to right is number, divider, unit.
    EXPECT_LT(input->numberInput()->x(), input->divider()->x());
    EXPECT_LT(input->divider()->x(), input->unitInput()->x());
    testing_support::saveScreenshot(input, QStringLiteral("inspection_cycle"));

    // Choosing a unit writes the unit field as its own input would.
    EnumerationItem quarter;
    quarter.set_value(CalendarDurationUnit_Quarter);
    input->unitInput()->choose(quarter);
    // The record and the change are kept before the undo, so the two ways of choosing a unit can
    // be compared: first through the cycle's input, then through a plain enumeration input on the
    // same field.
    const meta::Record viaCycle = form->record();
    const meta::ChangePtr change = form->state("InspectionCycleUnit").change();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->type(), meta::ChangeType::value);
    // The undo takes the field back to its loaded value, so that the second choice starts from the
    // same state as the first.
    form->state("InspectionCycleUnit").undo();
    form::EnumerationInput own(form->state("InspectionCycleUnit"));
    own.choose(quarter);
    EXPECT_TRUE(form->state("InspectionCycleUnit").change()->equals(*change));
    // Equal entry counts show that choosing through the cycle's input leaves no additional entry
    // in the record.
    EXPECT_EQ(viaCycle.fields().entries().size(), form->record().fields().entries().size());

    // A read-only cycle makes the unit read-only.
    cycle.setForcedReadOnly(true);
    custom_fields::InspectionCycleUnits readOnly(cycle, form->controller());
    EXPECT_TRUE(readOnly.unitState()->readOnly());
    cycle.setForcedReadOnly(false);
}

// ---------------------------------------------------------------------------------------------

ObjectHeader node(int id, int parent, int depth, const std::string &name)
{
    // Depth is passed in and not worked out from the parent, so the caller has to keep the two in
    // step: a child needs its parent's id and a depth one greater.
    ObjectHeader header;
    header.mutable_objectkey()->set_objecttype(ObjectType_Hierarchy);
    header.mutable_objectkey()->set_int32value(id);
    header.mutable_parentkey()->set_objecttype(ObjectType_Hierarchy);
    header.mutable_parentkey()->set_int32value(parent);
    header.set_depth(depth);
    header.set_objectname(name);
    return header;
}

// The set has one field, and its hierarchy value names the code list of the priorities. The loader
// in make() ignores the key it is given, so these tests do not check that list 4 is the one asked
// for.
record::AttributeSetModel prioritySet()
{
    AttributeSet set;
    set.set_attributetype(ObjectType_Asset);
    AttributeSetField *field = set.add_fields();
    field->set_fieldname("SysUserHierarchy1");
    field->mutable_hierarchyvalue()->set_codelistid(4);
    return record::AttributeSetModel({"Attribute1"}, set);
}

// Low (1) with Pumps (12) under it, Medium (2), High (3).
std::vector<ObjectHeader> priorities()
{
    // The list is not in the order shown: "High" comes first here, while the table has "Low" in
    // row 0 and "Pumps" in row 1. The three top entries share the parent -4, which is the id of no
    // node in the list.
    return {node(3, -4, 1, "High"), node(1, -4, 1, "Low"), node(12, 1, 2, "Pumps"), node(2, -4, 1, "Medium")};
}

class FrequencyTableTest : public InspectionInputsTest {
protected:
    // High (3) is the one priority with a stored frequency, 6 months; the others start without an
    // item. The settings members are already built when this body runs, so the form opens with the
    // fake settings store in place.
    FrequencyTableTest()
    {
        StandardInspectionEntity entity = annualInspection();
        StdInspectionFrequency *high = entity.mutable_record()->mutable_stdinspectionfrequencylist()->add_items();
        high->set_hierarchyid(3);
        high->mutable_inspectioncycle()->set_value(6);
        high->set_inspectioncycleunits(CalendarDurationUnit_Month);
        form = open(objectKey(ObjectType_StandardInspection, 1), entity);
        feed = std::make_unique<testing_support::ScopedRecordStateFeed>(form->controller());
    }

    // Call this before make(), so that the input finds the wanted table kind when it is built. The
    // task is run to its end, which means the setting has been stored on return.
    void resizableTables(bool on)
    {
        testing_support::runTask(
            meta::setSetting.dispatch(meta::ISettingPtr(meta::showResizableColumnsDatatable()->update(on))).wait());
    }

    // The input over the priorities, or over a hierarchy that fails to load.
    custom_fields::StdInspectionAssetPriorityFrequencies *make(bool loads = true)
    {
        // The loaders answer without suspending, so the input has finished loading once it is
        // shown and the tests need not wait. The caller gets a bare pointer and hands it to the
        // window.
        return new custom_fields::StdInspectionAssetPriorityFrequencies(
            form->state("StdInspectionFrequencyList"),
            []() -> QCoro::Task<std::optional<record::AttributeSetModel>> { co_return prioritySet(); },
            [loads](ObjectKey) -> QCoro::Task<std::optional<std::vector<ObjectHeader>>> {
                // Returning nothing stands for a failed load, which is different from a hierarchy
                // that loads and has no entries.
                if (!loads)
                    co_return std::nullopt;
                co_return priorities();
            });
    }

    // Each entry is hierarchy id, number and unit, in the order stored, so a comparison also shows
    // where a new item was put. Without a message the list is empty. The cast is needed because
    // state() is not const.
    std::vector<std::tuple<int, int, CalendarDurationUnit>> written() const
    {
        std::vector<std::tuple<int, int, CalendarDurationUnit>> items;
        if (const auto value = custom_fields::currentMessage<StdInspectionFrequencyList>(
                const_cast<OpenForm &>(*form).state("StdInspectionFrequencyList")))
            for (const StdInspectionFrequency &item : value->items())
                items.emplace_back(item.hierarchyid(), item.inspectioncycle().value(), item.inspectioncycleunits());
        return items;
    }

    // The store comes before the settings that are built on it, and the form before the feed on
    // its controller. Members are destroyed in reverse order, so each user goes before the thing
    // it uses.
    testing_support::FakePreferenceStore settingsFile;
    meta::ScopedSettingsStore settings{settingsFile};
    std::unique_ptr<OpenForm> form;
    std::unique_ptr<testing_support::ScopedRecordStateFeed> feed;
};

TEST_F(FrequencyTableTest, AFailedHierarchyLeavesOnlyTheProgress)
{
    Window window(QSize(900, 700));
    auto *input = make(false);
    window.show(input);
    // The input stays in its loading state after the failure, which is why the progress circle
    // remains and neither table is made.
    EXPECT_TRUE(input->frequencies().loading());
    ASSERT_TRUE(input->progress());
    EXPECT_TRUE(input->progress()->isVisible());
    EXPECT_FALSE(input->grid());
    EXPECT_FALSE(input->plainTable());
}

TEST_F(FrequencyTableTest, ThePlainTableIndentsThePrioritiesAndRightAlignsItsHeaders)
{
    resizableTables(false);
    Window window(QSize(900, 700));
    auto *input = make();
    window.show(input);
    ASSERT_FALSE(input->frequencies().loading());
    ASSERT_TRUE(input->plainTable());
    EXPECT_FALSE(input->grid());
    EXPECT_FALSE(input->progress());
    lists::datatable::MiravoltDataTable *table = input->plainTable()->table();
    // The cells are looked up by name below and exist once the visible rows have been laid out, so
    // this has to come first.
    table->updateVisibleRows();
    testing_support::processPendingEvents();
    const auto &columns = input->plainTable()->options().columns;
    ASSERT_EQ(columns.size(), 3u);
    QStringList headers;
    for (const auto &column : columns) {
        headers << column.header.text;
        EXPECT_TRUE(column.header.alignment & Qt::AlignRight) << column.header.text.toStdString();
    }
    EXPECT_EQ(headers, (QStringList{"Asset Priority", "Every", "UOM"}));
    EXPECT_TRUE(input->plainTable()->options().rightAlignedHeadings);
    EXPECT_TRUE(table->tableHeader()->look().atEnd);
    ASSERT_EQ(table->model()->rowCount(), 4);
    EXPECT_EQ(table->rowHeight(0), 40);

    // Low (depth 1) has an arrow and no indent; Pumps (depth 2) is indented 10 after the slot.
    QWidget *low = table->findChild<QWidget *>(QStringLiteral("Priority_0"));
    QWidget *pumps = table->findChild<QWidget *>(QStringLiteral("Priority_1"));
    ASSERT_TRUE(low && pumps);
    EXPECT_EQ(low->layout()->contentsMargins().left(), 0);
    EXPECT_EQ(pumps->layout()->contentsMargins().left(), 10);
    EXPECT_EQ(low->findChild<QWidget *>(QStringLiteral("arrowSlot"))->width(), 24);
    EXPECT_EQ(low->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_NE(pumps->cursor().shape(), Qt::PointingHandCursor) << "no children: no tap";
    EXPECT_EQ(low->findChild<QLabel *>(QStringLiteral("priorityName"))->text(), "Low");
    // High's frequency shows its number and unit; the others neither.
    auto *highEvery = table->findChild<form::BuildTextFieldCell *>(QStringLiteral("Every_3"));
    ASSERT_TRUE(highEvery);
    EXPECT_EQ(highEvery->textController().text(), "6");
    EXPECT_TRUE(table->findChild<form::ApiEnumerationDropdown *>(QStringLiteral("UOM_3")));
    // A unit can be chosen only where a frequency exists, so Medium has no drop-down until a
    // number is typed for it.
    EXPECT_FALSE(table->findChild<form::ApiEnumerationDropdown *>(QStringLiteral("UOM_2")));
    testing_support::saveScreenshot(input, QStringLiteral("inspection_frequencies_plain"));

    // Typing 6 for Medium adds its item and shows its UOM drop-down.
    auto *mediumEvery = table->findChild<form::BuildTextFieldCell *>(QStringLiteral("Every_2"));
    ASSERT_TRUE(mediumEvery && mediumEvery->editor());
    // The focus is set before typing, as the check after it is that the editor still has the focus
    // once the table has taken in the change.
    mediumEvery->editor()->setFocus();
    QTest::keyClicks(mediumEvery->editor(), QStringLiteral("6"));
    testing_support::processPendingEvents();
    using Item = std::tuple<int, int, CalendarDurationUnit>;
    // The new item goes after High's, not into the order of the rows, and its unit stays Unknown
    // because none has been chosen yet.
    EXPECT_EQ(written(), (std::vector<Item>{{3, 6, CalendarDurationUnit_Month}, {2, 6, CalendarDurationUnit_Unknown}}));
    EXPECT_TRUE(table->findChild<form::ApiEnumerationDropdown *>(QStringLiteral("UOM_2")));
    // The pointer must be the same one. Were the cells rebuilt on each change, the editor would
    // vanish after the first character and a number such as 12 could not be typed.
    EXPECT_EQ(table->findChild<form::BuildTextFieldCell *>(QStringLiteral("Every_2")), mediumEvery)
        << "the cell being typed in stays";
    EXPECT_TRUE(mediumEvery->editor()->hasFocus());

    // A tap on Low folds Pumps away.
    QTest::mouseClick(low, Qt::LeftButton, {}, QPoint(30, 10));
    testing_support::processPendingEvents();
    // Four rows less Pumps leaves three. Folding takes the row out of the data and does not merely
    // hide it.
    EXPECT_EQ(input->frequencies().rows().size(), 3u);
}

TEST_F(FrequencyTableTest, TheResizableGridStacksItsFrequencyHeaderOverEveryAndUom)
{
    resizableTables(true);
    Window window(QSize(900, 700));
    auto *input = make();
    window.show(input);
    ASSERT_TRUE(input->resizable());
    ASSERT_TRUE(input->grid());
    EXPECT_FALSE(input->plainTable());
    const auto &options = input->grid()->options();
    for (const auto &column : options.columns)
        EXPECT_TRUE(column.header.alignment & Qt::AlignLeft) << column.header.text.toStdString();
    EXPECT_TRUE(options.leftAlignedHeaders);
    ASSERT_TRUE(input->grid()->grid());
    EXPECT_FALSE(input->grid()->grid()->tableHeader()->look().centred);
    // Four rows and two header rows of 40 make 160 + 80 = 240, and 2 are allowed off, so the grid
    // has to be at least 238 high. Less would mean that the last row is cut off or has to be
    // scrolled to.
    EXPECT_GE(input->grid()->height(), 4 * 40 + 2 * 40 - 2) << "every row shows, under the two header rows";
    // Both sizes are asserted because the entries are indexed right after.
    ASSERT_EQ(options.stackedHeaderRows.size(), 1u);
    ASSERT_EQ(options.stackedHeaderRows[0].size(), 1u);
    EXPECT_EQ(options.stackedHeaderRows[0][0].text, "Inspection Frequency");
    // The stacked header names the columns it spans, so these texts have to match the column
    // names. "Asset Priority" is not among them and stands outside the shared heading.
    EXPECT_EQ(options.stackedHeaderRows[0][0].columnNames, (QStringList{"Every", "UOM"}));
    ASSERT_TRUE(input->grid()->stackedHeader());
    EXPECT_EQ(input->grid()->rowHeightOf(0), 40);
    ASSERT_TRUE(input->grid()->grid());
    // The row height is first read from the outer widget; the inner grid is asked after its rows
    // have been laid out, so both must agree on 40.
    input->grid()->grid()->updateVisibleRows();
    testing_support::processPendingEvents();
    EXPECT_EQ(input->grid()->grid()->rowHeight(1), 40);
    testing_support::saveScreenshot(input, QStringLiteral("inspection_frequencies_grid"));
}

} // namespace inspection_inputs_gui_test
