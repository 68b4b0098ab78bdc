// What the user sees of a logbook's readings field: nothing until the unit list has arrived,
// then a box of three sub-tabs; the readings grid with its captions, number cells that write
// on leaving, "Add Reading" and the delete buttons; the assets with their links and next
// action; the sixteen other readings with their unit drop-downs; and nothing editable while
// the record is being submitted. With screenshots.
#include "custom_fields_test_support.h"
#include "fake_offline_data.h"

#include "custom_fields/logbook_readings_input.h"
#include "custom_fields/message_field.h"

#include "api/session/session_dependencies.h"
#include "form/combo_box.h"
#include "form/date_inputs.h"
#include "form/text_field_cell.h"
#include "lists/datatable/data_table_view.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "meta/runtime/async.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/date_format.h"
#include "support/fake_clock.h"
#include "support/screenshot.h"
#include "widgets/tabs/tab_bar.h"
#include "widgets/tabs/tab_controller.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/logbook.pb.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace logbook_readings_gui_test {

using namespace custom_fields_testing;
using namespace miravolt_api;
using custom_fields::LogReadingsRecordTabsWidget;

ObjectHeader header(ObjectType type, int id, const std::string &name)
{
    ObjectHeader h;
    h.set_objectname(name);
    h.mutable_objectkey()->set_objecttype(type);
    h.mutable_objectkey()->set_int32value(id);
    return h;
}

// A reading that is not given leaves the field unset, which is not the same as storing 0, though
// the grid shows "0.0" for both. The reading id is the day of the month, so it is distinct within
// pumpHours() but repeats in a list that spans several months.
LogBookReadings readingOn(QDate day, QTime time, std::optional<double> reading)
{
    LogBookReadings row;
    row.mutable_logbookid()->set_value(1);
    row.set_logreadingid(day.day());
    *row.mutable_logdate() = meta::dateTimeToTimestamp(QDateTime(day, time, Qt::LocalTime));
    if (reading)
        row.mutable_reading()->set_value(*reading);
    return row;
}

// The units are stored as codes and become text only through unitList(): 7 gives "h" for the main
// reading and for "Hours", 11 gives "mm/s" for "Vibration". The third reading has no value, which
// lets the tests see how an unset number is shown.
LogBookRecord pumpHours()
{
    LogBookRecord record;
    record.mutable_logbookobjectkey()->set_objecttype(ObjectType_LogBook);
    record.mutable_logbookobjectkey()->set_int32value(1);
    record.set_logdescription("Pump hours");
    record.mutable_logunit()->set_value(7);
    auto *set = record.mutable_logbookreadingsrecordset();
    set->set_otherreadingdescription("Vibration");
    set->mutable_otherreadingunit()->set_value(11);
    set->set_reading1("Hours");
    set->mutable_reading1unit()->set_value(7);
    *set->add_logbookreadings() = readingOn(QDate(2024, 3, 1), QTime(8, 0), 100);
    *set->add_logbookreadings() = readingOn(QDate(2024, 3, 8), QTime(8, 0), 112.5);
    *set->add_logbookreadings() = readingOn(QDate(2024, 3, 15), QTime(8, 0), std::nullopt);
    // The next standard action has id 1, which is also among the actions the assets test supplies,
    // so the drop-down can show it as chosen. The pending action is a separate object and feeds
    // the action link.
    AssetsByLogBook *asset = set->add_assetsbylogbook();
    *asset->mutable_asset() = header(ObjectType_Asset, 3, "Inlet Pump 1");
    *asset->mutable_nextlogstdaction() = header(ObjectType_StandardAction, 1, "Pump service");
    *asset->mutable_logaction() = header(ObjectType_Action, 2, "Replace mechanical seals");
    asset->mutable_nextlogmeter()->set_value(1500);
    return record;
}

// The order of the items matters, since the unit drop-down lists them in this order after
// "<Empty>".
CodeList unitList()
{
    CodeList list;
    list.mutable_codelistname()->set_value("Unit");
    for (const auto &[code, text] : std::vector<std::pair<int, std::string>>{{4, "m"}, {7, "h"}, {9, "kg"}, {11, "mm/s"}}) {
        CodeListItem *item = list.add_items();
        item->set_codeid(code);
        item->set_description(text);
    }
    return list;
}

using ReadingsSetPtrHolder = std::shared_ptr<const LogbookReadingsRecordSet>;

// The two gates stand in for the server. A loader waits on its gate until the test completes it,
// so each test decides whether the units or the standard actions arrive first, and whether before
// or after the widget is shown.
class LogbookReadingsInputTest : public CustomFieldsTest {
protected:
    using UnitsGate = meta::Completion<std::optional<std::vector<CodeList>>>;
    using ActionsGate = meta::Completion<std::optional<std::vector<ObjectHeader>>>;

    // The widget gets the logbook id 1, a count of the record's pending changes and two loaders
    // that wait on the gates. The count refers to the form and the loaders to the fixture, so both
    // have to outlive the use of the widget. The caller puts the returned widget into a window.
    LogReadingsRecordTabsWidget *make(OpenForm &form)
    {
        meta::FieldState &state = form.state("LogbookReadingsRecordSet");
        return new LogReadingsRecordTabsWidget(
            state, 1, [&form] { return form.record().changes().size(); },
            [this]() -> QCoro::Task<std::optional<std::vector<CodeList>>> { co_return co_await units; },
            [this](int) -> QCoro::Task<std::optional<std::vector<ObjectHeader>>> { co_return co_await actions; });
    }

    // The input shown with the unit list arrived and no standard actions.
    LogReadingsRecordTabsWidget *shownWithUnits(OpenForm &form, Window &window)
    {
        // The input exists before the gates are completed, so the lists arrive while it is already
        // waiting or about to wait for them. The nullopt for the actions is how a loader reports
        // that it has no list to give.
        auto *input = make(form);
        units.complete(std::vector<CodeList>{unitList()});
        actions.complete(std::nullopt);
        window.show(input);
        return input;
    }

    // The shared pointer refers to the set the field holds at this moment. A later write puts
    // another set into the field, so two results can be compared to see whether anything was
    // written.
    ReadingsSetPtrHolder current(OpenForm &form)
    {
        return custom_fields::currentMessage<LogbookReadingsRecordSet>(form.state("LogbookReadingsRecordSet"));
    }

    static QStringList headers(lists::datatable::SFDataGridTable *grid)
    {
        // The captions come from the model's horizontal header, in column order, so one comparison
        // covers the texts, the number of columns and their order.
        QStringList texts;
        auto *model = grid->grid()->model();
        for (int c = 0; c < model->columnCount(); ++c)
            texts << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        return texts;
    }

    template <typename W>
    static W *cell(lists::datatable::SFDataGridTable *grid, const QString &name)
    {
        // The grid creates widgets only for rows on screen, so it has to bring them up to date
        // before a search by name can find one. The names join a column and a row, as in
        // "Reading_0".
        grid->grid()->updateVisibleRows();
        testing_support::processPendingEvents();
        // A number cell makes its editor when the user clicks or tabs into it.
        if constexpr (std::is_same_v<W, form::BuildTextFieldCell>) {
            auto *standIn = grid->findChild<custom_fields::EditOnFocusCell *>(name);
            return standIn ? qobject_cast<W *>(standIn->activate()) : nullptr;
        }
        return grid->findChild<W *>(name);
    }

    // Types `text` into a number cell as the editor reports each key, without leaving it.
    static void type(form::BuildTextFieldCell *cell, const QString &text)
    {
        QString shown;
        for (const QChar c : text) {
            // The text is read back from the cell before each key, so a key the filter refuses
            // leaves no trace in the next step. After "-" is refused on "1234.5", the following
            // "e" is tried as "1234.5e" and not as "1234.5-e".
            const QString before = cell->textController().text();
            shown = before + c;
            cell->model().edit(form::EditedText::caretAtEnd(shown));
        }
    }

    UnitsGate units;
    ActionsGate actions;
};

// The units alone decide whether the tabs appear. The actions are completed first to show that
// their arrival does not open the box, then the units bring it to its full height of 850.
TEST_F(LogbookReadingsInputTest, NothingShowsUntilTheUnitsThenThreeTabsOverTheReadings)
{
    const auto form = open(objectKey(ObjectType_LogBook, 1), pumpHours());
    testing_support::ScopedRecordStateFeed feed(form->controller());
    Window window(QSize(1100, 900));
    auto *input = make(*form);
    window.show(input);
    EXPECT_FALSE(input->tabBar()) << "no unit list yet";
    EXPECT_LT(input->height(), 10);

    actions.complete(std::vector<ObjectHeader>{header(ObjectType_StandardAction, 1, "Pump service"),
                                               header(ObjectType_StandardAction, 5, "Overhaul")});
    EXPECT_FALSE(input->tabBar()) << "the standard actions alone show nothing";
    units.complete(std::vector<CodeList>{unitList()});
    testing_support::processPendingEvents();
    ASSERT_TRUE(input->tabBar());
    EXPECT_EQ(input->height(), 850);
    EXPECT_EQ(input->tabController()->index(), 0);
    EXPECT_EQ(input->pages()->currentIndex(), 0);
    ASSERT_EQ(input->tabBar()->bar()->pages().size(), 3u);
    EXPECT_EQ(input->tabBar()->bar()->pages()[2].title, "Other Readings");

    auto *grid = input->readingsGrid();
    // The columns are the delete buttons under a blank caption, the date, the main reading and
    // then the titled readings. The unit of the main reading comes from the record's log unit, the
    // others from the readings set.
    EXPECT_EQ(headers(grid), (QStringList{" ", "Date", "Reading (h)", "Vibration (mm/s)", "Hours (h)"}));
    // The column of delete buttons stays narrow while the others keep a usable width, even though
    // the window would leave room to stretch all of them.
    EXPECT_LE(grid->grid()->columnWidth(0), 40);
    for (int c = 1; c < 5; ++c)
        EXPECT_GE(grid->grid()->columnWidth(c), 120) << c;
    EXPECT_EQ(grid->grid()->model()->rowCount(), 3);
    auto *first = cell<form::BuildTextFieldCell>(grid, "Reading_0");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->textController().text(), "100.0");
    EXPECT_EQ(cell<form::BuildTextFieldCell>(grid, "Reading_2")->textController().text(), "0.0") << "never set";
    EXPECT_EQ(cell<form::BuildTextFieldCell>(grid, "Reading1_1")->textController().text(), "0.0");
    testing_support::saveScreenshot(input, QStringLiteral("logbook_readings_tab"));

    // Typing writes nothing until the cell is left.
    first->model().focusChanged(true);
    // Clearing the cell first makes the typed keys start from an empty text. Otherwise they would
    // be added to the "100.0" already shown.
    first->model().setValue(QString());
    type(first, "1,234.5");
    EXPECT_EQ(first->textController().text(), "1234.5") << "commas dropped";
    type(first, "-");
    type(first, "e");
    EXPECT_EQ(first->textController().text(), "1234.5") << "no sign, no exponent";
    // The text already has one decimal, so these nine digits bring it to ten, which is the limit.
    // The "1" that follows would be the eleventh and is refused.
    type(first, "123456789");
    type(first, "1");
    EXPECT_EQ(first->textController().text(), "1234.5123456789") << "no eleventh decimal";
    // The record is still unchanged after all this typing, which shows that the write below comes
    // from leaving the cell.
    EXPECT_TRUE(form->record().changes().empty());
    first->model().focusChanged(false);
    ASSERT_EQ(form->record().changes().size(), 1u) << "the record counts a pending change";
    // The stored number keeps all ten decimals, so the value is not rounded to what a shorter
    // display would show.
    EXPECT_EQ(current(*form)->logbookreadings(0).reading().value(), 1234.5123456789);

    // A lone point writes nothing and the cell shows the stored value again.
    auto *second = cell<form::BuildTextFieldCell>(grid, "Reading_1");
    second->model().focusChanged(true);
    // The cell is emptied before the point is typed, so leaving it finds "." alone. That is not a
    // number, so the stored 112.5 stays and is put back on show.
    second->model().setValue(QString());
    type(second, ".");
    second->model().focusChanged(false);
    EXPECT_EQ(second->textController().text(), "112.5");
    EXPECT_EQ(current(*form)->logbookreadings(1).reading().value(), 112.5);

    // Leaving without typing writes nothing.
    const auto before = current(*form);
    second->model().focusChanged(true);
    second->model().focusChanged(false);
    // This compares the pointers and not the contents. A write of an equal set would still put a
    // new object into the field and fail here.
    EXPECT_EQ(current(*form), before);
}

// The long list shows that rows are made on demand, that adding scrolls to a row far below the
// visible part, and that a delete takes effect without a question.
TEST_F(LogbookReadingsInputTest, AddReadingShowsTheNewLastRowAndDeleteRemovesARowAtOnce)
{
    // The clock is fixed because the date of the added reading depends on today. It is set well
    // after the last reading in the list, so the new row is dated today and not the day after the
    // latest.
    testing_support::FakeClock clock(QDateTime(QDate(2024, 3, 20), QTime(9, 0), Qt::LocalTime));
    auto record = pumpHours();
    // Years of readings: the grid makes the rows on screen only.
    auto *set = record.mutable_logbookreadingsrecordset();
    set->clear_logbookreadings();
    // The rows run daily from 1 January 2018, so the last one, number 1999, falls on 23 June 2023.
    // Each value equals its row number, which makes row 0 a stored zero.
    for (int day = 0; day < 2000; ++day)
        *set->add_logbookreadings() = readingOn(QDate(2018, 1, 1).addDays(day), QTime(8, 0), day);
    const auto form = open(objectKey(ObjectType_LogBook, 1), record);
    testing_support::ScopedRecordStateFeed feed(form->controller());
    Window window(QSize(1100, 900));
    auto *input = shownWithUnits(*form, window);
    auto *grid = input->readingsGrid();
    ASSERT_TRUE(grid);
    grid->grid()->updateVisibleRows();
    const auto cells = grid->findChildren<custom_fields::EditOnFocusCell *>();
    // Three number columns over 2000 rows would make 6000 cells if every row were built. The limit
    // of 200 leaves room for the visible rows and would be broken at once by building them all.
    EXPECT_LT(cells.size(), 200u) << "cells for the rows on screen only";
    EXPECT_TRUE(std::ranges::none_of(cells, [](auto *c) { return c->editor(); })) << "editors only where the user edits";
    // A click makes the cell's editor, which takes the keys.
    auto *clicked = grid->findChild<custom_fields::EditOnFocusCell *>("Reading_0");
    ASSERT_TRUE(clicked);
    EXPECT_EQ(clicked->text(), "0.0");
    // A real mouse click is sent here, where the helper cell() calls activate() directly, so this
    // covers the path the user takes to get an editor.
    QTest::mouseClick(clicked, Qt::LeftButton);
    auto *editor = qobject_cast<form::BuildTextFieldCell *>(clicked->editor());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->textController().text(), "0.0");
    EXPECT_TRUE(editor->model().options().inputFormatters.size() == 1u) << "the number filter";

    ASSERT_TRUE(grid->frozenFooter());
    // The footer is a grid of its own and also creates its widgets on demand, so the button can be
    // found only after this call.
    grid->frozenFooter()->updateVisibleRows();
    auto *add = grid->frozenFooter()->findChild<QPushButton *>("addReading");
    ASSERT_TRUE(add);
    EXPECT_EQ(add->text(), "Add Reading");
    add->click();
    testing_support::processPendingEvents();
    testing_support::processPendingEvents();
    ASSERT_EQ(grid->grid()->model()->rowCount(), 2001);
    const auto written = current(*form);
    ASSERT_EQ(written->logbookreadings_size(), 2001);
    const QDateTime latest(QDate(2018, 1, 1).addDays(1999), QTime(8, 0), Qt::LocalTime);
    // The latest reading lies before today, so the new row gets today at midnight. Adding a day to
    // the latest would have given 24 June 2023 at 08:00.
    EXPECT_EQ(meta::timestampToDateTime(written->logbookreadings(2000).logdate()), QDateTime(QDate(2024, 3, 20), QTime(0, 0), Qt::LocalTime))
        << "the latest (" << latest.toString().toStdString() << ") is before today";
    // The position is relative to the viewport. A top edge of at least 0 and a bottom edge within
    // the viewport's height mean the whole row is visible and not just a part of it.
    const int y = grid->grid()->rowViewportPosition(2000);
    EXPECT_GE(y, 0);
    EXPECT_LE(y + grid->grid()->rowHeight(2000), grid->grid()->viewport()->height()) << "the last row shows";
    EXPECT_TRUE(cell<QWidget>(grid, "Date_2000"));

    // The buttons are named by row, so this one belongs to the reading that was just added, and
    // the count returns to the original 2000.
    auto *remove = cell<QToolButton>(grid, "deleteReading_2000");
    ASSERT_TRUE(remove);
    remove->click();
    testing_support::processPendingEvents();
    EXPECT_EQ(grid->grid()->model()->rowCount(), 2000) << "no question";
    EXPECT_EQ(current(*form)->logbookreadings_size(), 2000);

    // The standard actions failed to load: the drop-down is empty, the rest works.
    testing_support::runTask(input->tabBar()->bar()->tap(1));
    testing_support::processPendingEvents();
    auto *next = cell<form::ComboBox<ObjectHeader>>(input->assetsGrid(), "nextActionDue_0");
    ASSERT_TRUE(next);
    // shownWithUnits() supplied no actions. The drop-down is still built, with its hint and
    // without items, and the due reading beside it has its cell as usual.
    EXPECT_TRUE(next->items().empty());
    EXPECT_EQ(next->options().hint, "Select");
    EXPECT_TRUE(cell<form::BuildTextFieldCell>(input->assetsGrid(), "dueReading_0"));
}

// Both lists are completed before the input is shown, so the drop-downs on the later tabs have
// their choices from the start.
TEST_F(LogbookReadingsInputTest, TheAssetsAndOtherReadingsTabs)
{
    const auto form = open(objectKey(ObjectType_LogBook, 1), pumpHours());
    testing_support::ScopedRecordStateFeed feed(form->controller());
    Window window(QSize(1100, 900));
    auto *input = make(*form);
    units.complete(std::vector<CodeList>{unitList()});
    actions.complete(std::vector<ObjectHeader>{header(ObjectType_StandardAction, 1, "Pump service"),
                                               header(ObjectType_StandardAction, 5, "Overhaul")});
    window.show(input);
    testing_support::runTask(input->tabBar()->bar()->tap(1));
    testing_support::processPendingEvents();
    EXPECT_EQ(input->pages()->currentIndex(), 1);
    auto *assets = input->assetsGrid();
    EXPECT_EQ(headers(assets), (QStringList{"Asset Description", "Next Action Due", "Due Date", "Due Reading", "Action Pending"}));
    auto *link = cell<QLabel>(assets, "assetLink_0");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->toolTip(), "Inlet Pump 1");
    EXPECT_EQ(cell<QLabel>(assets, "actionLink_0")->toolTip(), "Replace mechanical seals");
    auto *next = cell<form::ComboBox<ObjectHeader>>(assets, "nextActionDue_0");
    ASSERT_TRUE(next);
    // The text is that of the supplied action whose id equals the asset's next action, here id 1.
    EXPECT_EQ(next->closedText(), "Pump service");
    EXPECT_EQ(cell<form::BuildTextFieldCell>(assets, "dueReading_0")->textController().text(), "1500.0");
    testing_support::saveScreenshot(input, QStringLiteral("logbook_assets_tab"));
    next->openMenu();
    // Rows count from 0, so row 1 is "Overhaul" with id 5. The write carries the whole set, which
    // is why the three readings are checked afterwards.
    next->chooseShownRow(1);
    EXPECT_EQ(current(*form)->assetsbylogbook(0).nextlogstdaction().objectkey().int32value(), 5);
    EXPECT_EQ(current(*form)->logbookreadings_size(), 3);

    testing_support::runTask(input->tabBar()->bar()->tap(2));
    testing_support::processPendingEvents();
    EXPECT_EQ(input->pages()->currentIndex(), 2);
    auto *rows = input->otherReadingsPage();
    // Sixteen titles are the other reading in slot 0 and the fifteen titled readings in slots 1 to
    // 15. The number at the end of a widget's name is the slot.
    EXPECT_EQ(rows->findChildren<form::BuildTextFieldCell *>().size(), 16u);
    auto *title = rows->findChild<form::BuildTextFieldCell *>("otherReadingTitle_0");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->textController().text(), "Vibration");
    auto *unit = rows->findChild<form::ComboBox<CodeListItem> *>("otherReadingUnit_0");
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->height(), 29);
    EXPECT_EQ(unit->closedText(), "mm/s");
    // Slot 5 has no unit in the record, so the drop-down shows its hint. The menu is opened only
    // to read the choices and closed again, so nothing is picked.
    auto *unset = rows->findChild<form::ComboBox<CodeListItem> *>("otherReadingUnit_5");
    EXPECT_EQ(unset->options().hint, "Select Unit");
    unset->openMenu();
    EXPECT_EQ(unset->shownTexts(), (QStringList{"<Empty>", "m", "h", "kg", "mm/s"}));
    unset->closeMenu();
    testing_support::saveScreenshot(input, QStringLiteral("logbook_other_readings_tab"));
    unit->openMenu();
    // Row 0 is "<Empty>", ahead of the four units. Picking it writes the code 0 over the former 11
    // and does not remove the field.
    unit->chooseShownRow(0);
    EXPECT_EQ(current(*form)->otherreadingunit().value(), 0) << "<Empty> stores 0";

    // A title: trimmed when its cell is left; an empty one hides the column.
    title->model().focusChanged(true);
    title->model().edit(form::EditedText::caretAtEnd(QString()));
    title->model().focusChanged(false);
    EXPECT_EQ(current(*form)->otherreadingdescription(), "");
    // The readings grid takes its columns from the titles, so the pending events have to run
    // before its headers are read again. With the title gone, the whole "Vibration" column is
    // missing, not only its caption.
    testing_support::processPendingEvents();
    EXPECT_EQ(headers(input->readingsGrid()), (QStringList{" ", "Date", "Reading (h)", "Hours (h)"}));
}

TEST_F(LogbookReadingsInputTest, NothingIsEditableWhileTheRecordIsBeingSubmitted)
{
    const auto form = open(objectKey(ObjectType_LogBook, 1), pumpHours());
    // The status is set before the input is made, so the widgets are built in the read-only state
    // and do not have to change into it.
    form->run(meta::StashItemOperationStatus::Submitting);
    Window window(QSize(1100, 900));
    auto *input = shownWithUnits(*form, window);
    auto *grid = input->readingsGrid();
    grid->frozenFooter()->updateVisibleRows();
    testing_support::processPendingEvents();
    EXPECT_FALSE(grid->frozenFooter()->findChild<QPushButton *>("addReading")->isEnabled());
    EXPECT_FALSE(cell<QToolButton>(grid, "deleteReading_0")->isEnabled());
    auto *reading = cell<form::BuildTextFieldCell>(grid, "Reading_0");
    EXPECT_TRUE(reading->model().options().isReadOnly);
    // The slot checked here is 1, whose title "Hours" could otherwise be edited. The state
    // therefore holds on the other tab too, not just in the grid.
    EXPECT_TRUE(input->otherReadingsPage()->findChild<form::BuildTextFieldCell *>("otherReadingTitle_1")->model().options().isReadOnly);
}

// The loaders are called directly, without a widget. The units are read by the name "Unit" from
// the offline copy, and the actions come back as nullopt because they have no offline source.
TEST_F(LogbookReadingsInputTest, OfflineTheUnitsComeFromTheOfflineCopyAndNoStandardActionsAreAsked)
{
    record_testing::FakeOfflineData offlineCopy;
    CodeList stored = unitList();
    stored.set_codelistid(7);
    offlineCopy.codeLists = {stored};
    // Offline mode is switched on for the two loads only. The empty install afterwards undoes it
    // before the checks, so a failed assertion cannot leave later tests offline.
    api::SessionDependencies::install({.offlineModeActive = [] { return true; }});
    // The count is taken before the loads and compared at the end, so calls made while the fixture
    // was set up do not disturb the result.
    const std::size_t before = calls().calls().size();
    const auto units = testing_support::runTask(custom_fields::unitCodeListsLoader()());
    const auto actions = testing_support::runTask(custom_fields::logBookStdActionsLoader()(1));
    api::SessionDependencies::install({});
    ASSERT_TRUE(units);
    ASSERT_EQ(units->size(), 1u);
    EXPECT_EQ(units->front().items_size(), 4);
    ASSERT_EQ(offlineCopy.codeListReads.size(), 1u);
    EXPECT_EQ(offlineCopy.codeListReads[0].name, "Unit");
    EXPECT_FALSE(actions) << "no server to ask";
    EXPECT_EQ(calls().calls().size(), before) << "nothing is sent";
}

TEST_F(LogbookReadingsInputTest, AFailedLoadReachesTheUserAsAnError)
{
    std::vector<meta::UnknownErrorNotification> posted;
    // The poster is replaced by one that collects the notifications, and the former one is kept.
    // It has to be put back before the function ends, because the lambda refers to the local list.
    const meta::NotificationPoster previous = meta::setNotificationPoster(
        [&posted](const meta::UnknownErrorNotification &notification) { posted.push_back(notification); });
    // A failure is arranged before each load, so both loaders meet an error of their own. Each
    // gives nullopt to its caller and posts one notification, which makes two in all.
    fail(api::StatusCode::Internal, QStringLiteral("server down"));
    const auto units = testing_support::runTask(custom_fields::unitCodeListsLoader()());
    fail(api::StatusCode::Internal, QStringLiteral("no such logbook"));
    const auto actions = testing_support::runTask(custom_fields::logBookStdActionsLoader()(1));
    meta::setNotificationPoster(previous);
    EXPECT_FALSE(units);
    EXPECT_FALSE(actions);
    EXPECT_EQ(posted.size(), 2u);
}

} // namespace logbook_readings_gui_test
