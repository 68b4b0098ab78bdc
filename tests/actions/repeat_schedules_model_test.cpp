// The next date of a repeat schedule and the rules of the schedules grid over a fake record
// controller. The program runs once in a zone east and once in a zone west of UTC.

#include "actions/repeat_schedules_model.h"

#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/records/field_state.h"
#include "meta/results/err.h"
#include "meta/values/boolean_value.h"
#include "meta/values/date_format.h"
#include "meta/values/date_time_value.h"
#include "meta/values/object_value.h"
#include "support/fake_clock.h"
#include "support/fake_record_controller.h"

#include <gtest/gtest.h>

namespace repeat_schedules_tests {

using namespace miravolt_api;

// The default 09:30 lies before the 14:00 that the grid's clock and most cases use as now. A date
// built for today is therefore already past by the clock, which shows whether dates are compared
// by day or by instant.
QDateTime local(int y, int m, int d, int h = 9, int min = 30)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

// The unlimited cases pass -1 for cycles, the value the grid itself writes for an unlimited type.
// The default of 1 is the single repeat of a limited schedule.
ActionSchedule schedule(ActionScheduleType type, RepeatCycleUnits unit, int duration, int cycles = 1)
{
    ActionSchedule s;
    s.set_scheduletype(type);
    s.set_repeatcycleunits(unit);
    s.set_duration(duration);
    s.set_cycles(cycles);
    return s;
}

// One row of the table below: now goes into the fake clock, start into the call, and expected is
// the local date and time that must come back.
struct NextDateCase {
    const char *name;
    ActionSchedule schedule;
    QDateTime now;
    QDateTime start;
    QDateTime expected;
};

TEST(ComputeNextActionDate, FollowsTheCalendarInLocalTime)
{
    const QDateTime now = local(2026, 6, 20, 14, 0);
    // Traced for the second row: from 06-10 in steps of three days come 06-13, 06-16, 06-19 and
    // 06-22, the first that is not before 06-20. With two cycles the same count stops at 06-16,
    // although that is past. Reaching today is enough for a counted date, as in the last row, but
    // a start that is itself today moves on one cycle, even with 0 cycles. The clamped month goes
    // 01-31, 02-28, 03-28 and so on to 06-28, not back to the 30th.
    const std::vector<NextDateCase> cases = {
        {"a start today moves on one cycle", schedule(ActionScheduleType_Limited, Week, 2), now, local(2026, 6, 20),
         local(2026, 7, 4)},
        {"unlimited from start: whole cycles to today", schedule(ActionScheduleType_UnlimitedFromStart, Day, 3, -1), now,
         local(2026, 6, 10), local(2026, 6, 22)},
        {"limited: runs out of cycles in the past", schedule(ActionScheduleType_Limited, Day, 3, 2), now,
         local(2026, 6, 10), local(2026, 6, 16)},
        {"limited without cycles before today", schedule(ActionScheduleType_Limited, Day, 3, 0), now, local(2026, 6, 10),
         local(2026, 6, 10)},
        {"limited without cycles today", schedule(ActionScheduleType_Limited, Day, 3, 0), now, local(2026, 6, 20),
         local(2026, 6, 23)},
        {"a start after today stays", schedule(ActionScheduleType_UnlimitedFromStart, Day, 3, -1), now,
         local(2026, 6, 25), local(2026, 6, 25)},
        {"31 January and a month", schedule(ActionScheduleType_Limited, Month, 1), local(2026, 1, 31, 8),
         local(2026, 1, 31), local(2026, 2, 28)},
        {"31 January and a month, leap year", schedule(ActionScheduleType_Limited, Month, 1), local(2024, 1, 31, 8),
         local(2024, 1, 31), local(2024, 2, 29)},
        {"the clamped day carries on", schedule(ActionScheduleType_UnlimitedFromStart, Month, 1, -1), now,
         local(2026, 1, 31), local(2026, 6, 28)},
        {"a year is twelve months", schedule(ActionScheduleType_Limited, Year, 1), now, local(2026, 6, 20),
         local(2027, 6, 20)},
        {"two years from a leap day", schedule(ActionScheduleType_Limited, Year, 2), local(2024, 2, 29, 8),
         local(2024, 2, 29), local(2026, 2, 28)},
        // Unlimited and in the past: a loop that never advances would hang here.
        {"Duration 0", schedule(ActionScheduleType_UnlimitedFromStart, Day, 0, -1), now, local(2026, 6, 1),
         local(2026, 6, 1)},
        {"a negative Duration", schedule(ActionScheduleType_UnlimitedFromStart, Week, -2, -1), now, local(2026, 6, 1),
         local(2026, 6, 1)},
        {"an unknown unit", schedule(ActionScheduleType_UnlimitedFromStart, RepeatCycleUnits(7), 1, -1), now,
         local(2026, 6, 1), local(2026, 6, 1)},
        // Both zones change their clocks between March and April.
        {"days across a change of daylight saving", schedule(ActionScheduleType_UnlimitedFromStart, Day, 1, -1),
         local(2026, 4, 10, 12), local(2026, 3, 1, 23, 30), local(2026, 4, 10, 23, 30)},
        {"weeks across a change of daylight saving", schedule(ActionScheduleType_UnlimitedFromStart, Week, 1, -1),
         local(2026, 4, 10, 12), local(2026, 3, 6, 0, 30), local(2026, 4, 10, 0, 30)},
        {"a far start is counted at once", schedule(ActionScheduleType_UnlimitedFromStart, Day, 1, -1), now,
         local(1900, 1, 1), local(2026, 6, 20, 9, 30)},
    };
    for (const NextDateCase &c : cases) {
        // Each case gets its own clock, which lives for one turn of the loop. It takes UTC, so the
        // local day of now has to be derived again by the code under test, and that day differs
        // from the UTC day near midnight.
        testing_support::FakeClock clock(c.now.toUTC());
        const QDateTime next = actions::computeNextActionDate(c.schedule, c.start);
        EXPECT_EQ(next.toLocalTime(), c.expected) << c.name << ": " << next.toString().toStdString();
        // The time of day belongs to the start, not to now: 23:30 on 03-01 is still 23:30 on
        // 04-10, though the clocks changed in between. Adding multiples of 24 hours would be one
        // hour off here.
        EXPECT_EQ(next.toLocalTime().time(), c.start.time()) << c.name;
    }
}

// The grid sorts its column 0 by the length of these names, 7, 20 and 25 characters, so a changed
// wording can also change the order of the rows.
TEST(ComputeNextActionDate, NamesTheScheduleTypes)
{
    EXPECT_EQ(actions::getActionScheduleTypeName(ActionScheduleType_Limited), "Limited");
    EXPECT_EQ(actions::getActionScheduleTypeName(ActionScheduleType_UnlimitedFromStart), "Unlimited From Start");
    EXPECT_EQ(actions::getActionScheduleTypeName(ActionScheduleType_UnlimitedFromCompletion),
              "Unlimited From Completion");
}

// An empty cell counts as 0, while a number that does not fit gives no value at all instead of a
// wrapped one. 2147483647 is the largest signed 32-bit number; one more is refused, and so is a
// text too long even for 64 bits.
TEST(ComputeNextActionDate, CellNumbersStayWithinThirtyTwoBits)
{
    EXPECT_EQ(actions::scheduleCellNumber(""), 0);
    EXPECT_EQ(actions::scheduleCellNumber("12"), 12);
    EXPECT_EQ(actions::scheduleCellNumber("2147483647"), 2147483647);
    EXPECT_EQ(actions::scheduleCellNumber("2147483648"), std::nullopt);
    EXPECT_EQ(actions::scheduleCellNumber("99999999999999999999999"), std::nullopt);
}

// The schedules grid over an action whose start is 2026-06-10 09:30 (local), today 2026-06-20.

meta::Field actionField(const std::string &path)
{
    // The path serves as the caption too, so one name is enough to build a field of the action.
    auto attribute = std::make_shared<const meta::ObjectAttribute>(
        meta::AttributeLookup(), meta::ObjectAttributeData{.path = path, .caption = path}, ObjectType_Action);
    auto data = std::make_shared<const meta::AttrData>("Action", path);
    return meta::Field(
        std::make_shared<const meta::FormAttribute>(data, "action_view", std::move(attribute), meta::FormAttributeOptions()),
        {}, nullptr);
}

google::protobuf::Timestamp stamp(const QDateTime &date)
{
    return meta::dateTimeToTimestamp(date);
}

// The original date is set 30 days before the action date, 05-14 for 06-13, so a test cannot
// mistake one for the other. Two cycles, unlike the single one of a new schedule, make a reset of
// the cycles visible.
ActionSchedule stored(int actionId, RepeatCycleUnits unit, int duration, const QDateTime &date)
{
    ActionSchedule s = schedule(ActionScheduleType_Limited, unit, duration, 2);
    s.set_actionid(actionId);
    *s.mutable_actiondate() = stamp(date);
    *s.mutable_originalactiondate() = stamp(date.addDays(-30));
    return s;
}

// Copies the schedules into a list of its own, so the field's value does not depend on the vector
// a test passed in.
meta::ValuePtr scheduleValue(std::vector<ActionSchedule> items)
{
    auto list = std::make_shared<ActionScheduleList>();
    for (const ActionSchedule &s : items)
        *list->add_items() = s;
    return meta::ObjectValue::of<ActionScheduleList>(std::move(list));
}

// The fixture holds a fake record, the feed that collects what is dispatched, and the model over
// both. Tests edit through the model and then compare two places: the grid's rows and the record's
// content, which differ while an edit is held back. The constructor's body runs after the members
// are initialised, so the model is built with the clock already at 06-20.
class RepeatSchedulesModelTest : public ::testing::Test {
protected:
    RepeatSchedulesModelTest()
    {
        // Row 0 is action 7, every three days, and row 1 is action 8, every week. Their days,
        // 06-13 and 06-24, differ, so the grid starts without a clash.
        open({stored(7, Day, 3, local(2026, 6, 13)), stored(8, Week, 1, local(2026, 6, 24))});
    }

    void open(std::vector<ActionSchedule> items, bool withCopyFields = true)
    {
        // The model goes first, as it was built last over the controller and its feed. Both are
        // gone before a new controller takes the old one's place, so a test can call open again in
        // its body.
        model.reset();
        feed.reset();
        const meta::ValuePtr schedules = scheduleValue(std::move(items));
        const auto start = std::make_shared<const meta::DateTimeValue>(
            std::make_shared<const google::protobuf::Timestamp>(stamp(local(2026, 6, 10))));
        const meta::ValuePtr userFields = std::make_shared<const meta::BooleanValue>(true);
        const meta::ValuePtr documentLinks = std::make_shared<const meta::BooleanValue>(false);
        meta::RecordFieldMap fields{{"Schedules", schedules},
                                    {"StartDate", start},
                                    {"CopyRepeatableUF", userFields},
                                    {"CopyRepeatableDocs", documentLinks}};
        controller = testing_support::FakeRecordController::withFields(fields);
        std::vector<meta::FormFieldData> formItems{{actionField("Schedules"), "Schedules", schedules}};
        if (withCopyFields) {
            formItems.push_back({actionField("CopyRepeatableUF"), "CopyRepeatableUF", userFields});
            formItems.push_back({actionField("CopyRepeatableDocs"), "CopyRepeatableDocs", documentLinks});
        }
        controller->items = formItems;
        // Feed and model come after the record's fields and the form's items are in place, because
        // the tests expect the rows right after the model is constructed.
        feed = std::make_unique<testing_support::ScopedRecordStateFeed>(controller);
        model = std::make_unique<actions::RepeatSchedulesModel>(controller);
        QObject::connect(model.get(), &actions::RepeatSchedulesModel::sameDayRefused,
                         [this](const meta::FailurePtr &error) { refusals.push_back(error); });
    }

    // The schedules as the record holds them now.
    std::vector<ActionSchedule> written() const
    {
        // The payload is kept in a local because the pointer from get_if points into it. A missing
        // field, another kind of value and an empty list all come back as an empty vector, so an
        // empty result alone does not tell them apart.
        const meta::LooseValue payload = controller->state->objectRecord()["Schedules"];
        const auto *message = std::get_if<meta::WireMessage>(&payload);
        const auto list = message ? std::dynamic_pointer_cast<const ActionScheduleList>(*message) : nullptr;
        return list ? std::vector<ActionSchedule>(list->items().begin(), list->items().end())
                    : std::vector<ActionSchedule>();
    }
    std::vector<int> writtenIds() const
    {
        std::vector<int> ids;
        for (const ActionSchedule &s : written())
            ids.push_back(s.actionid());
        return ids;
    }
    // This reads the grid, not the record. After a refused edit it shows the new day while
    // written() still returns the old schedule.
    QDate rowDay(int row) const { return model->actionDate(row).date(); }

    testing_support::FakeClock clock{local(2026, 6, 20, 14, 0).toUTC()};
    std::shared_ptr<testing_support::FakeRecordController> controller;
    std::unique_ptr<testing_support::ScopedRecordStateFeed> feed;
    std::unique_ptr<actions::RepeatSchedulesModel> model;
    // One entry for each time the model refuses a shared day; its size tells whether an edit
    // raised a new refusal.
    std::vector<meta::FailurePtr> refusals;
};

TEST_F(RepeatSchedulesModelTest, SameDayIsRefusedUntilTheNextValidEdit)
{
    // Row 0 counts from the start of 06-10: three weeks to 07-01, then two weeks to 06-24,
    // row 1's day.
    model->setUnit(0, Week);
    // Two weeks from 06-10 is 06-24, the day row 1 holds. The grid takes the edit, but the record
    // keeps the state of the previous edit: unit week with duration 3.
    model->setDurationText(0, "2");
    ASSERT_EQ(rowDay(0), QDate(2026, 6, 24));
    ASSERT_EQ(refusals.size(), 1u);
    const auto *err = dynamic_cast<const meta::Err *>(refusals.front().get());
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->status(), meta::ErrStatusCode::invalid_argument);
    EXPECT_EQ(err->text(), actions::RepeatSchedulesModel::sameDayMessage);
    // The first edit (to weeks, 06-17) was valid and written; the clash was not.
    EXPECT_EQ(written().front().repeatcycleunits(), Week);
    EXPECT_EQ(written().front().duration(), 3);
    EXPECT_TRUE(model->hasUnwrittenEdits());

    // A reload keeps the grid's pending copy.
    controller->notifySubscribers();
    // The record still says three weeks, which would be 07-01. Seeing 06-24 after the notification
    // proves that unwritten rows are not overwritten by the record's older ones.
    EXPECT_EQ(rowDay(0), QDate(2026, 6, 24));

    // The next valid edit writes every schedule.
    model->setDurationText(0, "4");
    // Four weeks from 06-10 is 07-08, clear of row 1. No further refusal is raised, and the write
    // clears the unwritten mark.
    EXPECT_EQ(refusals.size(), 1u);
    EXPECT_EQ(written().front().duration(), 4);
    EXPECT_EQ(written().size(), 2u);
    EXPECT_FALSE(model->hasUnwrittenEdits());
}

TEST_F(RepeatSchedulesModelTest, ANewScheduleOnAnotherOnesDayStaysUnwritten)
{
    // A new schedule runs one day once from the start of 06-10: to 06-11, row 0's day.
    open({stored(7, Day, 3, local(2026, 6, 11)), stored(8, Week, 1, local(2026, 6, 24))});
    // The new row appears and is selected although its day clashes; the record stays at two
    // schedules until something writes.
    model->addSchedule();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(rowDay(2), QDate(2026, 6, 11));
    EXPECT_EQ(refusals.size(), 1u);
    EXPECT_EQ(written().size(), 2u);
    EXPECT_TRUE(model->isRowSelected(2));

    // A delete writes at once, without the check.
    model->deleteSchedule(0);
    EXPECT_EQ(refusals.size(), 1u);
    // The delete also carries the new row that had been held back. It has no action yet, so its id
    // is 0, next to the remaining 8.
    EXPECT_EQ(writtenIds(), (std::vector<int>{8, 0}));
}

TEST_F(RepeatSchedulesModelTest, ANewScheduleIsLimitedDailyOnce)
{
    open({});
    model->addSchedule();
    ASSERT_EQ(written().size(), 1u);
    const ActionSchedule added = written().front();
    EXPECT_EQ(added.scheduletype(), ActionScheduleType_Limited);
    EXPECT_EQ(added.repeatcycleunits(), Day);
    EXPECT_EQ(added.duration(), 1);
    EXPECT_EQ(added.cycles(), 1);
    // The original date is the moment of adding, not the action's start of 06-10. The comparison
    // is in whole seconds.
    EXPECT_EQ(added.originalactiondate().seconds(), clock.now().toSecsSinceEpoch());
    // From the start 06-10, one day: once, to 06-11.
    EXPECT_EQ(rowDay(0), QDate(2026, 6, 11));
    EXPECT_TRUE(model->isRowSelected(0));
}

TEST_F(RepeatSchedulesModelTest, TypeChangesResetTheCycles)
{
    // Going unlimited replaces the two cycles by -1, which the cell shows as empty. Cycles and
    // date are then locked, so typed cycles are refused with false. From 06-10, steps of three
    // days reach 06-22.
    model->setScheduleType(0, ActionScheduleType_UnlimitedFromStart);
    EXPECT_EQ(written().front().cycles(), -1);
    EXPECT_EQ(model->cyclesText(0), "");
    EXPECT_TRUE(model->cyclesLocked(0));
    EXPECT_TRUE(model->dateLocked(0));
    EXPECT_FALSE(model->setCyclesText(0, "4"));
    EXPECT_EQ(rowDay(0), QDate(2026, 6, 22));

    // Unlimited from completion without a completion date counts from now: one cycle on.
    model->setScheduleType(0, ActionScheduleType_UnlimitedFromCompletion);
    // Counting from now takes over the clock's time as well: 06-20 14:00 plus three days is 06-23
    // 14:00, not 09:30 as with a count from the start.
    EXPECT_EQ(model->actionDate(0), local(2026, 6, 23, 14, 0));

    model->setScheduleType(0, ActionScheduleType_Limited);
    // Returning to limited gives one cycle, not the two the row had before it went unlimited.
    EXPECT_EQ(written().front().cycles(), 1);
    EXPECT_FALSE(model->cyclesLocked(0));
    model->setCyclesText(0, "5");
    // Setting the type the row already has is no change, so the five cycles survive. A reset on
    // each call would put them back to 1.
    model->setScheduleType(0, ActionScheduleType_Limited);
    EXPECT_EQ(written().front().cycles(), 5);
}

TEST_F(RepeatSchedulesModelTest, APickedDateIsKeptAndOutOfRangeTextRefused)
{
    // The picked date stands as it is, time of day included, and is not counted again from the
    // start. Picking it also selects the row.
    model->setActionDate(0, local(2026, 8, 1, 10));
    EXPECT_EQ(meta::timestampToDateTime(written().front().actiondate()).toLocalTime(), local(2026, 8, 1, 10));
    EXPECT_TRUE(model->isRowSelected(0));

    // Refused text returns false and leaves the schedule as it was, duration 3 and cycles 2, both
    // on the grid and in the record.
    EXPECT_FALSE(model->setDurationText(0, "2147483648"));
    EXPECT_FALSE(model->setCyclesText(0, "99999999999"));
    EXPECT_EQ(written().front().duration(), 3);
    EXPECT_EQ(written().front().cycles(), 2);
    // Duration 0 keeps the date.
    EXPECT_TRUE(model->setDurationText(0, ""));
    EXPECT_EQ(written().front().duration(), 0);
    EXPECT_EQ(meta::timestampToDateTime(written().front().actiondate()).toLocalTime(), local(2026, 8, 1, 10));
}

TEST_F(RepeatSchedulesModelTest, SortingWritesNothingUntilTheNextEdit)
{
    // The count is taken before sorting, so anything dispatched earlier does not disturb the
    // comparison.
    const std::size_t writes = feed->dispatched.size();
    model->sort(1, true);
    EXPECT_EQ(model->schedules().front().actionid(), 8);
    EXPECT_EQ(model->sortColumnIndex(), 1);
    EXPECT_TRUE(model->sortFlag());
    EXPECT_EQ(feed->dispatched.size(), writes);
    model->sort(4, false);
    EXPECT_EQ(model->schedules().front().actionid(), 7);
    model->sort(2, true);
    EXPECT_EQ(model->schedules().front().actionid(), 7);
    // Column 0: by the length of the type's name.
    model->setScheduleType(0, ActionScheduleType_UnlimitedFromStart);
    model->sort(0, false);
    EXPECT_EQ(writtenIds(), (std::vector<int>{7, 8}));
    EXPECT_EQ(model->schedules().front().actionid(), 8);
    // After the sort row 1 is action 7. This edit writes the whole list in the order on screen, so
    // the record changes from 7, 8 to 8, 7. Three weeks from 06-10 is 07-01, which does not clash
    // with 06-24.
    model->setUnit(1, Week);
    EXPECT_EQ(writtenIds(), (std::vector<int>{8, 7}));
}

TEST_F(RepeatSchedulesModelTest, SelectionSurvivesAReload)
{
    model->changeSelectedRow(1);
    EXPECT_TRUE(model->isRowSelected(1));
    // Two weeks from 06-10 gives 06-24 again, so the edit is valid and written. The selection then
    // has to survive both that write and the reload that follows.
    model->setDurationText(1, "2");
    controller->notifySubscribers();
    EXPECT_TRUE(model->isRowSelected(1));
    EXPECT_FALSE(model->isRowSelected(0));
    // A row of -1 clears the selection.
    model->changeSelectedRow(-1);
    EXPECT_FALSE(model->isRowSelected(1));
}

TEST_F(RepeatSchedulesModelTest, CopyFlagsWriteBooleansAndReloadOnlyTheDocumentLinks)
{
    EXPECT_TRUE(model->copyUserFields());
    EXPECT_FALSE(model->copyDocumentLinks());
    model->setCopyDocumentLinks(true);
    // Gives no value for a missing field or one that is not a bool, so a flag written as another
    // type fails the comparison instead of passing as false.
    const auto flag = [this](const char *name) {
        const meta::LooseValue value = controller->state->objectRecord()[name];
        const auto *b = std::get_if<bool>(&value);
        return b ? std::optional<bool>(*b) : std::nullopt;
    };
    EXPECT_EQ(flag("CopyRepeatableDocs"), true);
    model->setCopyUserFields(false);
    EXPECT_EQ(flag("CopyRepeatableUF"), false);

    // The record's flags change behind the grid: the document links follow, the user fields
    // keep the box's state.
    auto next = testing_support::TestRecordState::copyOf(controller->state);
    // A copy of the state gets a whole new record: no schedules, and both flags the opposite of
    // what the boxes show now. Whatever the model reads again must therefore change, and whatever
    // it keeps must stay.
    next->record = meta::Record(next->record.recordKey(),
                                std::make_shared<const meta::RecordValue>(
                                    meta::RecordFieldMap{{"Schedules", scheduleValue({})},
                                                         {"CopyRepeatableUF", std::make_shared<const meta::BooleanValue>(true)},
                                                         {"CopyRepeatableDocs", std::make_shared<const meta::BooleanValue>(false)}},
                                    ""),
                                meta::Revision());
    controller->setState(next);
    EXPECT_FALSE(model->copyDocumentLinks());
    EXPECT_FALSE(model->copyUserFields());
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(RepeatSchedulesModelTest, MissingFieldsLeaveAnEmptyGridAndBoxesOnScreenOnly)
{
    // The record has no fields and the form no items, so there is nothing to write to. Adding a
    // row and ticking a box still work on the grid, and nothing is dispatched for either.
    controller = testing_support::FakeRecordController::withFields({});
    controller->items = std::vector<meta::FormFieldData>{};
    feed = std::make_unique<testing_support::ScopedRecordStateFeed>(controller);
    model = std::make_unique<actions::RepeatSchedulesModel>(controller);
    EXPECT_EQ(model->rowCount(), 0);
    model->addSchedule();
    model->setCopyUserFields(true);
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_TRUE(model->copyUserFields());
    EXPECT_TRUE(feed->dispatched.empty());
}

} // namespace repeat_schedules_tests
