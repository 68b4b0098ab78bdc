// The screens of an action's tabs as the user sees them: the diary notes of the fixture's
// action 1 (cards, creation lines, edit and save, the delete question, no notes, a failed
// load), the new-diary form, and the repeat-schedules grid over a fake record.
#include "actions/diaries_controller.h"
#include "actions/diary_note_list.h"
#include "actions/new_diary_form.h"
#include "actions/new_diary_form_model.h"
#include "actions/repeat_schedules_model.h"
#include "actions/repeatable_actions_data_table.h"

#include "lists/refreshable_object_list_loading.h"
#include "meta/keys/object_key.h"
#include "lists/wait_until.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/results/err.h"
#include "meta/values/date_format.h"
#include "meta/values/date_time_value.h"
#include "meta/values/object_value.h"
#include "record/command_form_state.h"
#include "support/fake_clock.h"
#include "support/fake_record_controller.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/screenshot.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/display/display_panels.h"
#include "widgets/navigation/navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>

namespace action_tab_views_tests {

using lists_testing::waitUntil;
using testing_support::FixtureServer;

miravolt_api::ObjectKey action(int id)
{
    return meta::objectKeyFor(miravolt_api::ObjectType_Action, {.id = id});
}

// The visible button whose text (or label) is `text`.
QAbstractButton *visibleButton(const QString &text)
{
    // Searches the whole application, not just the test's window, so that buttons of dialogs are
    // found wherever they live. allWidgets() has no defined order, so the text should belong to
    // one visible button only.
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *button = qobject_cast<QAbstractButton *>(widget); button && button->isVisible()) {
            if (button->text() == text)
                return button;
            // Some buttons have no text of their own and show it in a child label, so the labels
            // are compared as well.
            for (QLabel *label : button->findChildren<QLabel *>())
                if (label->text() == text)
                    return button;
        }
    return nullptr;
}

// Matches a part of the text, unlike visibleButton(), which wants all of it, so a message is found
// inside a longer label.
bool labelShown(const QString &text)
{
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *label = qobject_cast<QLabel *>(widget); label && label->isVisible() && label->text().contains(text))
            return true;
    return false;
}

// Gives each test a fresh session against the shared fixture server and a visible window with a
// navigator. The window is declared after the session, so it is destroyed first and its widgets
// are gone before the session closes.
class ActionTabViewsTest : public ::testing::Test {
protected:
    ActionTabViewsTest()
    {
        // The server is shared between the tests, so edits and deletions made by one have to be
        // undone before the next. Clearing the journal lets a test count its own calls, such as
        // exactly one UpdateDiary.
        server.reset();
        server.control("DELETE", QStringLiteral("journal"));
        // The session is an optional so that it can be opened here, after the reset; a plain
        // member would be built before the constructor's body runs.
        session.emplace(server);
        window.resize(1000, 700);
        navigator = new widgets::Navigator(&window);
        // The navigator sits in the window without a layout, so nothing else gives it the window's
        // size.
        navigator->resize(window.size());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // By default the list talks to the fixture server; a test passes its own calls to make the
    // service fail.
    actions::DiaryNoteList *openList(int actionId, actions::DiaryCalls calls = actions::DiaryCalls::fromApi())
    {
        auto *list = new actions::DiaryNoteList(action(actionId), std::move(calls), nullptr);
        navigator->push(list);
        return list;
    }

    FixtureServer &server = FixtureServer::shared();
    std::optional<testing_support::FixtureSession> session;
    QWidget window;
    widgets::Navigator *navigator = nullptr;
};

// Follows three notes of action 1 through viewing, editing and deleting. The steps build on one
// another: the server's data changes along the way, and the later checks expect the state left by
// the earlier ones.
TEST_F(ActionTabViewsTest, TheDiaryNotesOfAnActionShowAsCardsThatEditAndDelete)
{
    actions::DiaryNoteList *list = openList(1);
    // Waits for the last of the four cards, since loading runs asynchronously and the list starts
    // without them.
    ASSERT_TRUE(waitUntil([&] { return list->card(QStringLiteral("Diary(4)")) != nullptr; }));
    const QJsonArray loads = server.journal(QStringLiteral("ActionDiaryService/GetDiaries"));
    ASSERT_FALSE(loads.isEmpty());
    EXPECT_EQ(loads[0].toObject()["request"].toObject()["ActionID"].toInt(), 1);
    QStringList order;
    // findChildren() goes through children in the order they were added, so the names also show
    // the order of the cards.
    for (actions::DiaryListItem *card : list->findChildren<actions::DiaryListItem *>())
        order << card->objectName();
    EXPECT_EQ(order, (QStringList{"Diary(1)", "Diary(2)", "Diary(3)", "Diary(4)"}));

    actions::DiaryListItem *first = list->card(QStringLiteral("Diary(1)"));
    EXPECT_EQ(first->description()->text(), QStringLiteral("Seal wear noted before the service"));
    // Formats the expected date with the application's own formatter, so the check does not depend
    // on which date format is in use.
    const QString date = meta::dateFormat().format(QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));
    EXPECT_TRUE(first->creationDetails()->text().contains(date + ", <b>DREYES</b>")) << first->creationDetails()->text().toStdString();
    // In the first note a comma joins the date to the user; here the year must not be followed by
    // one. The fourth note has no creation line at all.
    EXPECT_FALSE(list->card(QStringLiteral("Diary(2)"))->creationDetails()->text().contains(QStringLiteral("2026,")));
    EXPECT_TRUE(list->card(QStringLiteral("Diary(4)"))->creationDetails()->text().isEmpty());
    EXPECT_TRUE(first->editButton()->isVisible());
    EXPECT_FALSE(first->saveButton()->isVisible());
    // Lets pending layout and paint events run, so the screenshot shows the finished cards.
    QCoreApplication::processEvents();
    testing_support::saveScreenshot(&window, QStringLiteral("diary_note_list"));

    // Edit: the bordered field with its counter; save only with changes.
    first->editButton()->click();
    EXPECT_TRUE(first->editor()->isVisible());
    EXPECT_TRUE(first->undoButton()->isVisible());
    // Opening the editor is not a change yet, so there is nothing to save and the button stays
    // hidden until the text differs.
    EXPECT_FALSE(first->saveButton()->isVisible());
    first->editor()->setPlainText(QStringLiteral("Seal wear noted, seals ordered"));
    // The new text has 30 characters, counting its spaces and the comma, out of the 255 allowed.
    EXPECT_EQ(first->counter()->text(), QStringLiteral("30/255"));
    ASSERT_TRUE(first->saveButton()->isVisible());
    testing_support::saveScreenshot(&window, QStringLiteral("diary_note_editing"));
    first->saveButton()->click();
    // The editor closes after the save has been answered, so from here on the request can be
    // looked up in the journal.
    ASSERT_TRUE(waitUntil([&] { return !first->editor()->isVisible(); }));
    const QJsonArray updates = server.journal(QStringLiteral("ActionDiaryService/UpdateDiary"));
    // Exactly one request, so a single click must not save twice.
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].toObject()["request"].toObject()["Diary"].toObject()["Content"].toString(),
              QStringLiteral("Seal wear noted, seals ordered"));
    EXPECT_EQ(first->description()->text(), QStringLiteral("Seal wear noted, seals ordered"));

    // The delete question quotes a short note; "Delete" removes it and the list reloads.
    actions::DiaryListItem *second = list->card(QStringLiteral("Diary(2)"));
    // The delete button is pressed while the card is being edited.
    second->editButton()->click();
    second->deleteButton()->click();
    ASSERT_TRUE(waitUntil([] { return labelShown(QStringLiteral("Delete Pump primed at 9 am?")); }));
    testing_support::saveScreenshot(&window, QStringLiteral("diary_note_delete_question"));
    // Looked up only after the question is on the screen, because the search sees visible buttons
    // only.
    QAbstractButton *remove = visibleButton(QStringLiteral("Delete"));
    ASSERT_TRUE(remove);
    remove->click();
    // Finds the card by name through the list instead of using the pointer `second`, which may no
    // longer be valid once the deletion has reloaded the list.
    ASSERT_TRUE(waitUntil([&] { return list->card(QStringLiteral("Diary(2)")) == nullptr; }));
    EXPECT_EQ(server.journal(QStringLiteral("ActionDiaryService/DeleteDiary")).size(), 1);
    EXPECT_NE(list->card(QStringLiteral("Diary(3)")), nullptr);

    // Looked up after the reload for the same reason. This note gets the general question, in
    // contrast to the quoted text of the second one.
    actions::DiaryListItem *third = list->card(QStringLiteral("Diary(3)"));
    EXPECT_EQ(third->model().deleteQuestion(), QStringLiteral("Delete this diary?"));
}

// Two lists in one navigator: action 4, which has no notes in the fixture, and action 1 with a
// service that fails.
TEST_F(ActionTabViewsTest, NoNotesShowThePanelAndAFailedLoadOffersARetry)
{
    actions::DiaryNoteList *empty = openList(4);
    ASSERT_TRUE(waitUntil([&] { return empty->findChild<widgets::NoRecords *>() != nullptr; }));
    navigator->pop();

    int loads = 0;
    actions::DiaryCalls failing = actions::DiaryCalls::fromApi();
    // Replaces the loading call alone and counts how often it runs; the other calls remain those
    // of the API.
    failing.getDiaries = [&loads](miravolt_api::GetDiariesCommand) -> QCoro::Task<meta::Result<miravolt_api::GetDiariesResult>> {
        ++loads;
        co_return meta::Result<miravolt_api::GetDiariesResult>(
            std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, std::string("The diary service failed")));
    };
    actions::DiaryNoteList *list = openList(1, failing);
    lists::RefreshableObjectListLoading *failure = nullptr;
    // Waits for the retry button as well as the widget, because the widget can be there without
    // one.
    ASSERT_TRUE(waitUntil([&] { return (failure = list->findChild<lists::RefreshableObjectListLoading *>()) &&
                                       failure->retryButton(); }));
    EXPECT_TRUE(failure->text().contains(QStringLiteral("The diary service failed"))) << failure->text().toStdString();
    // Compares with the count just before the click, so the test does not depend on how many loads
    // the list made by itself.
    const int before = loads;
    failure->retryButton()->click();
    EXPECT_TRUE(waitUntil([&] { return loads > before; }));
}

// Saves the same form twice, first refused and then accepted, to show that a failure loses neither
// the form nor its text.
TEST_F(ActionTabViewsTest, TheNewDiaryFormSavesAndClosesOrKeepsItsTextOnAFailure)
{
    // The form starts without a command; the view has to build the AddDiaryCommand that is checked
    // at the end.
    commands::FormState form(meta::RecordKey(meta::RecordType::Command, action(1), std::nullopt, std::nullopt, "new_diary"),
                             nullptr);
    std::vector<commands::FormState> submitted;
    // Works as a switch for the submit function below, which captures it by reference: while it is
    // set a save fails, and once it is reset the next save succeeds.
    meta::FailurePtr refusal = std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, std::string("refused"));
    int reloads = 0;
    // Registers a reload callback for action 1 with the shared diaries controller. It refers to a
    // local variable, so it has to be removed again before the test returns.
    actions::diaries().addDiary(1, [&] { ++reloads; });
    auto *view = new actions::NewDiaryForm(
        action(1), form,
        [&](commands::FormState state) -> QCoro::Task<commands::SendResult> {
            submitted.push_back(state);
            if (refusal)
                co_return commands::SendResult(refusal);
            co_return commands::SendResult::empty();
        },
        true);
    // Completes when the form leaves the navigator, which is how the test tells an open form from
    // a closed one.
    meta::Completion<> closed = navigator->push(view, {.dialog = true, .barrierDismissible = false});
    EXPECT_EQ(view->createdByInput()->text(), view->model().createdBy());
    EXPECT_FALSE(view->createdByInput()->text().isEmpty()) << "the fixture session's user";
    EXPECT_EQ(view->createdAtInput()->text(), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(view->appBarButton()->toolTip(), QStringLiteral("Close"));
    EXPECT_FALSE(view->contentField()->property("highlighted").toBool());
    QTest::keyClicks(view->contentInput(), QStringLiteral("Guard checked"));
    // The highlight was off for the untouched field and comes on with the first text typed into
    // it.
    EXPECT_TRUE(view->contentField()->property("highlighted").toBool());
    QCoreApplication::processEvents();
    testing_support::saveScreenshot(&window, QStringLiteral("new_diary_form"));

    view->saveButton()->click();
    // The refusal has to show up as a dialog. The streamed values are printed only if the wait
    // fails, and tell whether the save was submitted at all.
    ASSERT_TRUE(waitUntil([&] { return widgets::commonDialogOpen(); })) << submitted.size() << " "
                                                                        << view->saveButton()->text().toStdString();
    // After the refusal the form is still open with its text, and the notes have not been
    // reloaded, since nothing was added.
    EXPECT_FALSE(closed.isCompleted());
    EXPECT_EQ(view->contentInput()->toPlainText(), QStringLiteral("Guard checked"));
    EXPECT_EQ(reloads, 0);
    visibleButton(QStringLiteral("Ok"))->click();
    ASSERT_TRUE(waitUntil([] { return !widgets::commonDialogOpen(); }));

    // The view keeps the same submit function, which now sees the empty pointer and reports
    // success.
    refusal.reset();
    view->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return closed.isCompleted(); }));
    EXPECT_EQ(reloads, 1);
    // One submission for each click: the refused one and the accepted one.
    ASSERT_EQ(submitted.size(), 2u);
    // The last submission must carry the text typed before the refusal, so the retry worked
    // without typing it again.
    const auto *command = dynamic_cast<const miravolt_api::AddDiaryCommand *>(submitted.back().command().get());
    ASSERT_TRUE(command);
    EXPECT_EQ(command->diary().content(), "Guard checked");
    EXPECT_EQ(command->diary().actionid(), 1);
    actions::diaries().removeDiary(1);
}

// The grid over a repeatable action that started ten days ago.

meta::Field scheduleField(const std::string &path)
{
    // Builds the least a field needs to appear in the grid, with its path used as the caption too.
    auto attribute = std::make_shared<const meta::ObjectAttribute>(
        meta::AttributeLookup(), meta::ObjectAttributeData{.path = path, .caption = path}, miravolt_api::ObjectType_Action);
    auto data = std::make_shared<const meta::AttrData>("Action", path);
    return meta::Field(
        std::make_shared<const meta::FormAttribute>(data, "action_view", std::move(attribute), meta::FormAttributeOptions()),
        {}, nullptr);
}

// Works with dates relative to today. The action starts at today - 10, and the second schedule
// falls on today - 9, the day that a new schedule of one day will also hit.
TEST_F(ActionTabViewsTest, TheScheduleGridShowsItsRowsAndRefusesTwoOnOneDay)
{
    const QDate today = QDate::currentDate();
    auto list = std::make_shared<miravolt_api::ActionScheduleList>();
    // Gives a schedule the same current and original date, at 9:30 local time like the action's
    // start, so that only the days differ between the rows.
    const auto add = [&](miravolt_api::ActionScheduleType type, miravolt_api::RepeatCycleUnits unit, int duration,
                         int cycles, QDate date) {
        miravolt_api::ActionSchedule *s = list->add_items();
        s->set_actionid(5);
        s->set_scheduletype(type);
        s->set_repeatcycleunits(unit);
        s->set_duration(duration);
        s->set_cycles(cycles);
        *s->mutable_actiondate() = meta::dateTimeToTimestamp(QDateTime(date, QTime(9, 30), Qt::LocalTime));
        *s->mutable_originalactiondate() = s->actiondate();
    };
    // Row 0 repeats every 3 months for 4 cycles, with its date three months ahead, well clear of
    // the other rows.
    add(miravolt_api::ActionScheduleType_Limited, miravolt_api::Month, 3, 4, today.addMonths(3));
    // Row 1 repeats daily without an end, written as -1 cycles. Its date is the start plus its
    // duration of one day.
    add(miravolt_api::ActionScheduleType_UnlimitedFromStart, miravolt_api::Day, 1, -1, today.addDays(-9));
    const meta::ValuePtr schedules = meta::ObjectValue::of<miravolt_api::ActionScheduleList>(list);
    const auto start = std::make_shared<const meta::DateTimeValue>(std::make_shared<const google::protobuf::Timestamp>(
        meta::dateTimeToTimestamp(QDateTime(today.addDays(-10), QTime(9, 30), Qt::LocalTime))));
    auto controller = testing_support::FakeRecordController::withFields({{"Schedules", schedules}, {"StartDate", start}});
    // The schedules are handed over twice, as a value of the record and as an item of the form,
    // and both share one object.
    controller->items = std::vector<meta::FormFieldData>{{scheduleField("Schedules"), "Schedules", schedules}};
    // Feeds the controller's state to the grid while in scope and collects what the grid
    // dispatches, which tells below whether anything was written.
    testing_support::ScopedRecordStateFeed feed(controller);
    auto *grid = new actions::RepeatableActionsDataTable(controller);
    navigator->push(grid);
    QComboBox *type = nullptr;
    // The number in the object name is the row, counted from 0. Waiting for row 1 means both rows
    // are there.
    ASSERT_TRUE(waitUntil([&] { return (type = grid->findChild<QComboBox *>(QStringLiteral("ScheduleType_1"))); }));
    EXPECT_EQ(type->currentText(), QStringLiteral("Unlimited From Start"));
    auto *cycles = grid->findChild<QLineEdit *>(QStringLiteral("Cycles_1"));
    ASSERT_TRUE(cycles);
    // The -1 of an unlimited schedule must not appear as a number: its field is empty and cannot
    // be edited, while the limited row shows its 4.
    EXPECT_TRUE(cycles->text().isEmpty());
    EXPECT_FALSE(cycles->isEnabled());
    EXPECT_EQ(grid->findChild<QLineEdit *>(QStringLiteral("Cycles_0"))->text(), QStringLiteral("4"));
    EXPECT_EQ(grid->findChild<QWidget *>(QStringLiteral("DeleteSchedule_0"))->toolTip(), QStringLiteral("Delete Schedule"));
    EXPECT_EQ(grid->copyUserFieldsBox()->text(), QStringLiteral("Copy User Fields to Succeeding Actions"));
    EXPECT_EQ(grid->copyDocumentLinksBox()->text(), QStringLiteral("Copy Document Links to Succeeding Actions"));
    QCoreApplication::processEvents();
    testing_support::saveScreenshot(&window, QStringLiteral("repeatable_actions_data_table"));

    // A new schedule: one day once from the start, the second row's day.
    auto *add_ = grid->findChild<QToolButton *>(QStringLiteral("NewSchedule"));
    ASSERT_TRUE(add_);
    EXPECT_EQ(add_->text(), QStringLiteral(" New Schedule"));
    // The new row starts with one day from the start, so it lands on today - 9 together with row 1
    // and the grid has to object.
    add_->click();
    ASSERT_TRUE(waitUntil([] { return widgets::commonDialogOpen(); }));
    EXPECT_TRUE(labelShown(QString::fromLatin1(actions::RepeatSchedulesModel::sameDayMessage)));
    // The row stays in the grid despite the clash, so the user can correct it, but nothing has
    // been dispatched yet.
    ASSERT_TRUE(waitUntil([&] { return grid->findChild<QComboBox *>(QStringLiteral("ScheduleType_2")) != nullptr; }));
    testing_support::saveScreenshot(&window, QStringLiteral("repeatable_actions_same_day"));
    EXPECT_TRUE(feed.dispatched.empty());
    visibleButton(QStringLiteral("Ok"))->click();
    ASSERT_TRUE(waitUntil([] { return !widgets::commonDialogOpen(); }));

    // Its Duration of 2 moves it a day on: every schedule is written.
    auto *duration = grid->findChild<QLineEdit *>(QStringLiteral("Duration_2"));
    ASSERT_TRUE(duration);
    duration->setFocus();
    // Selecting the old text makes the typed "2" replace the 1; otherwise the field could end up
    // with both digits. Return then commits the value.
    duration->selectAll();
    QTest::keyClicks(duration, QStringLiteral("2"));
    QTest::keyClick(duration, Qt::Key_Return);
    // With the clash gone the change is dispatched, now with three schedules in the model.
    ASSERT_TRUE(waitUntil([&] { return !feed.dispatched.empty(); }));
    EXPECT_EQ(grid->model().schedules().size(), 3u);
    // The start at today - 10 plus the duration of 2 days gives today - 8, one day after row 1.
    EXPECT_EQ(grid->model().actionDate(2).date(), today.addDays(-8));
}

} // namespace action_tab_views_tests
