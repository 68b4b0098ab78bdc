// The rules of a logbook's readings editor without a display: the reading columns and their
// captions, the number text of the cells, the date of a new reading (in the local zone the
// test runs in, across a change of daylight saving too), and the working list that writes a
// whole new readings set after every edit, follows the field while nothing is pending and
// edits nothing while the field is read-only.
#include "custom_fields/logbook_readings.h"

#include "meta/runtime/async.h"
#include "meta/values/date_format.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/knowledgebase.pb.h"
#include "miravolt_software/api_v4/logbook.pb.h"
#include "miravolt_software/api_v4/shared_types.pb.h"

#include <gtest/gtest.h>

namespace logbook_readings_test {

using namespace custom_fields;
using miravolt_api::AssetsByLogBook;
using miravolt_api::CodeList;
using miravolt_api::CodeListItem;
using miravolt_api::LogBookReadings;
using miravolt_api::ObjectHeader;

CodeListItem unit(int code, const std::string &description)
{
    CodeListItem item;
    item.set_codeid(code);
    item.set_description(description);
    return item;
}

// The codes 55, 99 and 9 are missing from this list on purpose or by use: the tests take 55 and 99
// as units that cannot be found.
const std::vector<CodeListItem> &units()
{
    static const std::vector<CodeListItem> list{unit(4, "m"), unit(7, "h"), unit(11, "mm/s")};
    return list;
}

// Every date is in 2024 and in local time, so the expected days and hours hold in whichever zone
// the test runs.
QDateTime local(int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(2024, month, day), QTime(hour, minute), Qt::LocalTime);
}

// Without a value the reading stays unset, which readingValue() reports as nullopt and not as 0.
LogBookReadings readingOn(const QDateTime &date, std::optional<double> value = std::nullopt)
{
    LogBookReadings row;
    row.mutable_logbookid()->set_value(1);
    *row.mutable_logdate() = meta::dateTimeToTimestamp(date);
    if (value)
        row.mutable_reading()->set_value(*value);
    return row;
}

std::vector<QString> captions(const std::vector<ReadingColumn> &columns)
{
    std::vector<QString> texts;
    for (const ReadingColumn &column : columns)
        texts.push_back(column.caption);
    return texts;
}

// The third argument is the code of the logbook's own unit and belongs to the main reading, which
// has a column even in an empty set. The other columns appear only for slots with a title and take
// their units from the set.
TEST(LogbookReadingColumns, CaptionsFollowTheTitlesAndTheUnitList)
{
    ReadingsSet set;
    EXPECT_EQ(captions(readingColumns(set, units(), 0)), std::vector<QString>{"Reading"}) << "no titles: the main reading only";
    EXPECT_EQ(captions(readingColumns(set, units(), 7)), std::vector<QString>{"Reading (h)"});
    EXPECT_EQ(captions(readingColumns(set, units(), 99)), std::vector<QString>{"Reading"}) << "an unknown unit";
    EXPECT_EQ(captions(readingColumns(set, {}, 7)), std::vector<QString>{"Reading"}) << "no unit list";

    set.set_otherreadingdescription("   ");
    EXPECT_EQ(readingColumns(set, units(), 0).size(), 1u) << "a blank description shows no column";
    set.set_otherreadingdescription("Vibration");
    set.mutable_otherreadingunit()->set_value(11);
    set.set_reading1("Hours");
    set.mutable_reading1unit()->set_value(7);
    set.set_reading3("Pressure");
    const std::vector<ReadingColumn> columns = readingColumns(set, units(), 7);
    EXPECT_EQ(captions(columns), (std::vector<QString>{"Reading (h)", "Vibration (mm/s)", "Hours (h)", "Pressure"}));
    // A column's slot is not its position. Slot 0 is at position 1 because the main reading comes
    // first, and slot 3 is at position 3 because slot 2 has no title and is skipped.
    EXPECT_EQ(columns[1].slot, 0);
    EXPECT_EQ(columns[3].slot, 3);

    set.mutable_reading1unit()->set_value(0);
    set.mutable_otherreadingunit()->set_value(55);
    // The expected text for the unknown unit 55 keeps the space after "Vibration", while unit 0
    // leaves "Hours" without one. The comparison is exact, so a change in the spacing fails here.
    EXPECT_EQ(captions(readingColumns(set, units(), 0)), (std::vector<QString>{"Reading", "Vibration ", "Hours", "Pressure"}))
        << "no unit part for unit 0 or an unknown one";
}

// Slot 0 is the other reading and slots 1 to 15 are the titled ones. The same numbers address the
// titles and units in the set and the values in a row.
TEST(LogbookReadingSlots, SlotsAddressTheOtherReadingAndTheFifteenTitledOnes)
{
    ReadingsSet set;
    setReadingSlotTitle(set, 0, "Vibration");
    setReadingSlotTitle(set, 15, "Last");
    setReadingSlotUnit(set, 15, 9);
    // Slots outside the range are ignored when written and count as having no title when read.
    // Neither call may stop the test or touch another slot.
    setReadingSlotTitle(set, 16, "nowhere");
    setReadingSlotUnit(set, -2, 3);
    EXPECT_EQ(set.otherreadingdescription(), "Vibration");
    EXPECT_EQ(set.reading15(), "Last");
    EXPECT_EQ(set.reading15unit().value(), 9);
    EXPECT_EQ(readingSlotUnit(set, 1), 0) << "an unset unit";
    EXPECT_FALSE(readingSlotHasTitle(set, 16));
    EXPECT_TRUE(readingSlotHasTitle(set, 0));

    LogBookReadings row;
    // mainReading is used like a slot number but reaches the row's own reading, so one function
    // serves every number column of the grid.
    setReadingValue(row, mainReading, 12.5);
    setReadingValue(row, 0, 3);
    setReadingValue(row, 7, 4);
    EXPECT_EQ(row.reading().value(), 12.5);
    EXPECT_EQ(row.otherreading().value(), 3);
    EXPECT_EQ(row.reading7().value(), 4);
    // Slot 8 was not written, so there is no value. Callers can tell this from a stored 0.
    EXPECT_EQ(readingValue(row, 8), std::nullopt);
}

TEST(LogbookReadingCells, NumberTextsReadAndShowAsTheCellsDo)
{
    // Commas are dropped and not read as a decimal sign, so "1,234.5" is 1234.5 and, in a later
    // test, "2,5" becomes 25.
    EXPECT_EQ(readingNumber("1,234.5"), 1234.5);
    EXPECT_EQ(readingNumber("12"), 12);
    EXPECT_EQ(readingNumber(""), std::nullopt) << "a cleared cell changes nothing";
    EXPECT_EQ(readingNumber("."), std::nullopt) << "a lone point is no number";
    EXPECT_EQ(readingNumber(","), std::nullopt);

    // An unset value and a stored zero look alike in the cell. Whole numbers get a ".0", and large
    // ones are written out in full.
    EXPECT_EQ(readingText(std::nullopt), "0.0");
    EXPECT_EQ(readingText(3), "3.0");
    EXPECT_EQ(readingText(12.5), "12.5");
    EXPECT_EQ(readingText(0.1), "0.1");
    EXPECT_EQ(readingText(1e7), "10000000.0") << "no exponent";
    EXPECT_EQ(readingText(1234.5678901234), "1234.5678901234");
}

// The new date is one day after the latest reading, at the same time of day, unless that latest
// reading lies before today. Then, or with no readings at all, it is today at midnight.
TEST(LogbookReadingDates, ANewReadingFollowsTheLatestOrStartsToday)
{
    const QDateTime now = local(3, 5, 9, 15);
    EXPECT_EQ(nextReadingDate({}, now), local(3, 5)) << "no rows: today at midnight";
    // The latest date stands in the middle of the list, so the order of the rows does not matter:
    // 7 March 10:30 gives 8 March 10:30.
    EXPECT_EQ(nextReadingDate({local(3, 1, 8), local(3, 7, 10, 30), local(3, 2)}, now), local(3, 8, 10, 30));
    EXPECT_EQ(nextReadingDate({local(3, 2)}, now), local(3, 5)) << "the latest before today";
    // This is the edge of the rule. A reading at today's midnight is not before today, so the next
    // day is taken and no second reading lands on the same moment.
    EXPECT_EQ(nextReadingDate({local(3, 5)}, now), local(3, 6)) << "a reading today at midnight";
}

TEST(LogbookReadingDates, TheNextDayKeepsItsLocalTimeAcrossAChangeOfDaylightSaving)
{
    // The first day of 2024 whose next day has another offset from UTC in the zone in force.
    std::optional<QDate> change;
    // The search compares the offsets at 10:30 on neighbouring days, the time of day the reading
    // below uses. It stops at the first pair that differs, so it works for either direction of the
    // change.
    for (QDate day(2024, 1, 1); day.year() == 2024 && !change; day = day.addDays(1))
        if (QDateTime(day, QTime(10, 30), Qt::LocalTime).offsetFromUtc() !=
            QDateTime(day.addDays(1), QTime(10, 30), Qt::LocalTime).offsetFromUtc())
            change = day;
    // A zone without a change of offset, such as UTC, cannot show the difference, so the test is
    // skipped there and does not pass without having checked anything.
    if (!change)
        GTEST_SKIP() << "the zone in force keeps one offset";
    const QDateTime latest(*change, QTime(10, 30), Qt::LocalTime);
    // The present is put one hour before the latest reading, still on the same day. The reading is
    // therefore not before today, and the rule of the next day applies.
    const QDateTime next = nextReadingDate({latest}, latest.addSecs(-3600));
    EXPECT_EQ(next.date(), change->addDays(1));
    EXPECT_EQ(next.toLocalTime().time(), QTime(10, 30)) << "not 09:30 or 11:30, as 24 hours would give";
}

// A readings field: the set it holds, the sets written, the pending changes and the lock.
struct FakeField {
    ReadingsSetPtr value;
    std::vector<ReadingsSetPtr> written;
    // The counter plays the part of the record's list of changes. A write raises it, and a test
    // sets it back to 0 to imitate a discard.
    std::size_t pending = 0;
    bool readOnly = false;
    std::int64_t logUnit = 7;

    // The functions refer to this object, so it has to outlive the readings made from it. They
    // read its members at each call, which lets a test change the value, the lock or the unit
    // after the readings exist.
    LogbookReadings::Field field()
    {
        LogbookReadings::Field f;
        f.current = [this] { return value; };
        // A write is recorded, becomes the current value and counts as pending, in the same call.
        // The editor therefore sees its own edit at once when it asks for the field again.
        f.write = [this](ReadingsSetPtr set) {
            written.push_back(set);
            value = set;
            ++pending;
        };
        f.pendingChanges = [this] { return pending; };
        f.readOnly = [this] { return readOnly; };
        f.logUnit = [this] { return logUnit; };
        f.logBookId = 1;
        return f;
    }
};

ObjectHeader header(miravolt_api::ObjectType type, int id, const std::string &name)
{
    ObjectHeader h;
    h.set_objectname(name);
    h.mutable_objectkey()->set_objecttype(type);
    h.mutable_objectkey()->set_int32value(id);
    return h;
}

// Each call makes a new set. A test can put a second one into the field to stand for the value
// loaded again after a discard, without sharing any edit made to the first.
ReadingsSetPtr pumpHours()
{
    auto set = std::make_shared<ReadingsSet>();
    set->set_otherreadingdescription("Vibration");
    set->mutable_otherreadingunit()->set_value(11);
    set->set_reading1("Hours");
    set->mutable_reading1unit()->set_value(7);
    *set->add_logbookreadings() = readingOn(local(3, 1, 8), 100);
    *set->add_logbookreadings() = readingOn(local(3, 7, 10, 30), 112.5);
    AssetsByLogBook *asset = set->add_assetsbylogbook();
    *asset->mutable_asset() = header(miravolt_api::ObjectType_Asset, 3, "Inlet Pump 1");
    *asset->mutable_nextlogstdaction() = header(miravolt_api::ObjectType_StandardAction, 1, "Pump service");
    return set;
}

// The field is filled before each test and the clock stands at 9 March, two days after the latest
// reading. Tests that depend on today move the clock themselves.
class LogbookReadingsState : public ::testing::Test {
protected:
    LogbookReadingsState() { field.value = pumpHours(); }

    FakeField field;
    testing_support::FakeClock clock{local(3, 9, 9)};
};

TEST_F(LogbookReadingsState, EveryEditWritesAWholeNewSetAndLeavesTheLoadedValue)
{
    // Holding the pointer keeps the loaded set alive after the field has moved on to a new one, so
    // it can be checked for changes at the end.
    const ReadingsSetPtr loaded = field.value;
    LogbookReadings readings(field.field());
    ASSERT_EQ(readings.readingCount(), 2);

    // Row 1, slot 0 is the vibration of the second reading, which was unset. The comma is dropped,
    // so "2,5" is stored as 25.
    EXPECT_TRUE(readings.commitReading(1, 0, "2,5"));
    ASSERT_EQ(field.written.size(), 1u);
    const ReadingsSet &first = *field.written.back();
    // The titles and units come along although only a value was edited, because the write replaces
    // the whole set. Anything left out here would be lost from the record.
    EXPECT_EQ(first.otherreadingdescription(), "Vibration");
    EXPECT_EQ(first.otherreadingunit().value(), 11);
    EXPECT_EQ(first.reading1(), "Hours");
    EXPECT_EQ(first.reading1unit().value(), 7);
    EXPECT_FALSE(first.has_reading2unit()) << "only the units that were set";
    ASSERT_EQ(first.logbookreadings_size(), 2);
    EXPECT_EQ(first.logbookreadings(1).otherreading().value(), 25);
    EXPECT_EQ(first.logbookreadings(1).reading().value(), 112.5);
    EXPECT_EQ(first.assetsbylogbook_size(), 1) << "the current asset rows";
    EXPECT_FALSE(loaded->logbookreadings(1).has_otherreading()) << "the value as loaded stays";

    // Three refusals follow: a text without a number, an empty text and a row beyond the two that
    // exist. The count of writes stays at one and the value of row 0 is unchanged.
    EXPECT_FALSE(readings.commitReading(0, mainReading, ".")) << "no number: nothing written";
    EXPECT_FALSE(readings.commitReading(0, mainReading, ""));
    EXPECT_FALSE(readings.commitReading(5, mainReading, "1"));
    EXPECT_EQ(field.written.size(), 1u);
    EXPECT_EQ(readings.reading(0).reading().value(), 100);

    EXPECT_TRUE(readings.setReadingDate(0, local(3, 2, 7)));
    EXPECT_EQ(meta::timestampToDateTime(field.written.back()->logbookreadings(0).logdate()), local(3, 2, 7));

    // The delete button: the row goes at once.
    EXPECT_TRUE(readings.deleteReading(0));
    // The rows move up after a delete. The former row 1 is now row 0 and still holds the 25
    // written earlier, so edits made before the delete are kept.
    EXPECT_EQ(readings.readingCount(), 1);
    ASSERT_EQ(field.written.back()->logbookreadings_size(), 1);
    EXPECT_EQ(field.written.back()->logbookreadings(0).otherreading().value(), 25);
}

TEST_F(LogbookReadingsState, AddReadingAppendsAnUnsetRowOfTheLogbook)
{
    // Noon on 7 March is after the latest reading at 10:30 but on the same day, so the new row is
    // dated one day after it.
    clock.setNow(local(3, 7, 12));
    LogbookReadings readings(field.field());
    int added = -1;
    // The signal carries the index of the new row, 2 after rows 0 and 1, which a view can use to
    // bring it on screen.
    QObject::connect(&readings, &LogbookReadings::readingAdded, [&](int row) { added = row; });
    EXPECT_TRUE(readings.addReading());
    EXPECT_EQ(added, 2);
    const LogBookReadings &row = field.written.back()->logbookreadings(2);
    EXPECT_EQ(meta::timestampToDateTime(row.logdate()), local(3, 8, 10, 30)) << "the day after the latest";
    EXPECT_EQ(row.logbookid().value(), 1);
    // The new row has the id 0, while the logbook's id is taken from the field. None of its
    // numbers is set, so it does not pretend to hold readings of 0.
    EXPECT_EQ(row.logreadingid(), 0);
    for (int slot = mainReading; slot < readingSlotCount; ++slot)
        EXPECT_EQ(readingValue(row, slot), std::nullopt) << slot;

    // An empty set with no pending changes gives a fresh start for a second editor on the same
    // field.
    field.value = std::make_shared<ReadingsSet>();
    field.pending = 0;
    LogbookReadings empty(field.field());
    // The clock is moved after the editor was made, and the new reading still uses it. Today is
    // therefore read when the row is added.
    clock.setNow(local(3, 5, 9));
    empty.addReading();
    EXPECT_EQ(meta::timestampToDateTime(field.written.back()->logbookreadings(0).logdate()), local(3, 5));
}

TEST_F(LogbookReadingsState, AssetRowsChangeInACopy)
{
    LogbookReadings readings(field.field());
    // The loaded set is kept to show at the end that three edits of its asset row did not reach
    // it.
    const ReadingsSetPtr loaded = field.value;
    EXPECT_FALSE(readings.setNextAction(0, std::nullopt)) << "picking nothing changes nothing";
    EXPECT_TRUE(field.written.empty());
    EXPECT_TRUE(readings.setNextAction(0, header(miravolt_api::ObjectType_StandardAction, 4, "Overhaul")));
    EXPECT_EQ(field.written.back()->assetsbylogbook(0).nextlogstdaction().objectkey().int32value(), 4);
    // An edit of an asset writes the readings too, since the set is written as a whole.
    EXPECT_EQ(field.written.back()->logbookreadings_size(), 2) << "the working readings";
    EXPECT_TRUE(readings.setDueDate(0, local(4, 1)));
    EXPECT_TRUE(readings.commitDueReading(0, "1,500"));
    const AssetsByLogBook &asset = field.written.back()->assetsbylogbook(0);
    // The action chosen two edits earlier is still there next to the new date and meter value, so
    // each edit builds on the one before and not on the loaded row.
    EXPECT_EQ(asset.nextlogstdaction().objectkey().int32value(), 4);
    EXPECT_EQ(meta::timestampToDateTime(asset.nextlogdue()), local(4, 1));
    EXPECT_EQ(asset.nextlogmeter().value(), 1500);
    EXPECT_FALSE(readings.commitDueReading(0, "."));
    // Only one asset exists, so row 3 is refused like a reading row out of range.
    EXPECT_FALSE(readings.setDueDate(3, local(4, 1)));
    EXPECT_EQ(loaded->assetsbylogbook(0).nextlogstdaction().objectkey().int32value(), 1);
}

TEST_F(LogbookReadingsState, TitlesAreTrimmedAndWrittenOnlyWhenChangedAndUnitsWriteTheirCode)
{
    LogbookReadings readings(field.field());
    EXPECT_EQ(readings.otherReadings()[0].title, "Vibration");
    EXPECT_EQ(readings.otherReadings()[0].unit, 11);
    // The rows of other readings stand in slot order, so an index into the list is also the slot
    // number, up to 15.
    EXPECT_EQ(readings.otherReadings()[15].slot, 15);

    // editTitle() only holds the typed text; commitTitle() trims it, compares it with the stored
    // title and writes if they differ. Here "  Hours " becomes "Hours", which is already stored,
    // so nothing is written but the row shows the trimmed text.
    readings.editTitle(1, "  Hours ");
    EXPECT_FALSE(readings.commitTitle(1)) << "the same title once trimmed";
    EXPECT_EQ(readings.otherReadings()[1].title, "Hours");
    readings.editTitle(2, " Flow ");
    EXPECT_TRUE(readings.commitTitle(2));
    EXPECT_EQ(field.written.back()->reading2(), "Flow");
    // The four columns are the main reading, Vibration, Hours and the new Flow.
    EXPECT_EQ(readings.columns().size(), 4u) << "its column shows";
    readings.editTitle(2, "  ");
    EXPECT_TRUE(readings.commitTitle(2));
    // The empty title is stored as a field that is set, not left out, so the former "Flow" is
    // really replaced in what is written.
    EXPECT_TRUE(field.written.back()->has_reading2());
    EXPECT_EQ(field.written.back()->reading2(), "");
    EXPECT_EQ(readings.columns().size(), 3u) << "an empty title hides the column";

    EXPECT_TRUE(readings.pickUnit(0, 0));
    // The same holds for a unit: picking the empty choice sets the field to 0, which the written
    // set can tell apart from a unit that was never chosen.
    EXPECT_TRUE(field.written.back()->has_otherreadingunit());
    EXPECT_EQ(field.written.back()->otherreadingunit().value(), 0) << "<Empty> stores 0";
    EXPECT_TRUE(readings.pickUnit(3, 4));
    EXPECT_EQ(field.written.back()->reading3unit().value(), 4);
    EXPECT_EQ(readings.otherReadings()[3].unit, 4);
}

// The editor keeps its own list of rows. fieldChanged() replaces it from the field only when the
// count of pending changes is 0, which protects edits from changes elsewhere in the record.
TEST_F(LogbookReadingsState, TheWorkingListFollowsTheFieldOnlyWhileNothingIsPending)
{
    LogbookReadings readings(field.field());
    readings.commitReading(0, mainReading, "101");
    // This title is typed but not committed, so it exists only in the editor and has to disappear
    // with the discard.
    readings.editTitle(4, "Typed");
    // Another change of the record while the edit is pending: the working list stays.
    readings.fieldChanged();
    EXPECT_EQ(readings.reading(0).reading().value(), 101);

    // A discard: the record has no pending changes and holds the loaded value again.
    int resets = 0;
    QObject::connect(&readings, &LogbookReadings::otherReadingsReset, [&] { ++resets; });
    // The value is put back before the count is cleared and the editor is told, so it reads the
    // loaded value when it takes over the field.
    field.value = pumpHours();
    field.pending = 0;
    readings.fieldChanged();
    EXPECT_EQ(readings.reading(0).reading().value(), 100);
    EXPECT_EQ(readings.otherReadings()[4].title, "") << "the Other Readings rows are made anew";
    EXPECT_EQ(resets, 1);
    // The row was made again from the field, so the typed text is gone. A cell that loses the
    // focus after the discard therefore finds nothing to write.
    EXPECT_FALSE(readings.commitTitle(4)) << "no discarded title is written back";
    EXPECT_TRUE(field.written.size() == 1u);
}

TEST_F(LogbookReadingsState, NothingIsEditedWhileTheFieldIsReadOnly)
{
    LogbookReadings readings(field.field());
    // The lock is set after the editor was made, so it has to be asked for at each edit and not
    // remembered from the start.
    field.readOnly = true;
    EXPECT_FALSE(readings.commitReading(0, mainReading, "5"));
    EXPECT_FALSE(readings.setReadingDate(0, local(3, 3)));
    EXPECT_FALSE(readings.deleteReading(0));
    EXPECT_FALSE(readings.addReading());
    EXPECT_FALSE(readings.setNextAction(0, header(miravolt_api::ObjectType_StandardAction, 4, "Overhaul")));
    EXPECT_FALSE(readings.setDueDate(0, local(4, 1)));
    EXPECT_FALSE(readings.commitDueReading(0, "5"));
    // The typed title is refused as well, not only its commit. The row still reads "Hours" at the
    // end, so the lock leaves no unsaved text behind.
    readings.editTitle(1, "Changed");
    EXPECT_FALSE(readings.commitTitle(1));
    EXPECT_FALSE(readings.pickUnit(1, 4));
    EXPECT_TRUE(field.written.empty());
    EXPECT_EQ(readings.readingCount(), 2);
    EXPECT_EQ(readings.otherReadings()[1].title, "Hours");
}

using UnitsGate = meta::Completion<std::optional<std::vector<CodeList>>>;
using ActionsGate = meta::Completion<std::optional<std::vector<ObjectHeader>>>;

// The loaders made here wait on the gates and count their calls. They refer to this object, so it
// has to stay in place until the loads have finished.
struct Loaders {
    UnitsGate units;
    ActionsGate actions;
    int unitCalls = 0;
    std::vector<int> actionCalls;

    LogbookReadings::UnitListsLoader unitLoader()
    {
        return [this]() -> QCoro::Task<std::optional<std::vector<CodeList>>> {
            ++unitCalls;
            co_return co_await units;
        };
    }
    LogbookReadings::StdActionsLoader actionLoader()
    {
        return [this](int id) -> QCoro::Task<std::optional<std::vector<ObjectHeader>>> {
            // The id is recorded before the wait, so a test can see that the request was made
            // while its answer is still open.
            actionCalls.push_back(id);
            co_return co_await actions;
        };
    }
};

// The items are taken by value, so they can be moved into the list without changing the caller's
// vector, such as the shared units().
CodeList unitList(std::vector<CodeListItem> items)
{
    CodeList list;
    list.mutable_codelistname()->set_value("Unit");
    for (CodeListItem &item : items)
        *list.add_items() = std::move(item);
    return list;
}

TEST_F(LogbookReadingsState, BothListsLoadTogetherAndTheFirstUnitListCounts)
{
    Loaders loaders;
    LogbookReadings readings(field.field());
    // The load starts and runs until it has to wait. Both calls are already counted at this point,
    // so the second request does not wait for the first answer.
    auto loading = testing_support::startTask(readings.load(loaders.unitLoader(), loaders.actionLoader()));
    EXPECT_EQ(loaders.unitCalls, 1);
    EXPECT_EQ(loaders.actionCalls, std::vector<int>{1}) << "both asked at once, with the logbook's id";
    EXPECT_FALSE(readings.unitsLoaded());

    loaders.actions.complete(std::vector<ObjectHeader>{header(miravolt_api::ObjectType_StandardAction, 1, "Pump service")});
    EXPECT_FALSE(readings.unitsLoaded()) << "nothing shows before the units";
    // Two lists arrive and only the first is used: three units remain, and code 99 from the second
    // is not among them.
    loaders.units.complete(std::vector<CodeList>{unitList(units()), unitList({unit(99, "other")})});
    EXPECT_TRUE(loading.isDone());
    EXPECT_TRUE(readings.unitsLoaded());
    EXPECT_EQ(readings.units().size(), 3u);
    EXPECT_EQ(readings.stdActions().size(), 1u);
    EXPECT_EQ(captions(readings.columns()), (std::vector<QString>{"Reading (h)", "Vibration (mm/s)", "Hours (h)"}));
    // The asset holds only a reference to its next action; the choice is found by looking for id 1
    // in the loaded actions. Row 1 does not exist yet and gives no choice.
    ASSERT_TRUE(readings.nextActionOf(0));
    EXPECT_EQ(readings.nextActionOf(0)->objectname(), "Pump service");
    EXPECT_EQ(readings.unitOf(0)->description(), "mm/s");
    EXPECT_FALSE(readings.unitOf(2)) << "no unit";
    EXPECT_FALSE(readings.nextActionOf(1));

    // An unknown next action and one of id 0 choose nothing; neither does an unknown unit.
    auto other = std::make_shared<ReadingsSet>(*field.value);
    // The copy gives asset 0 an action that is not in the list, adds an empty asset whose action
    // has id 0 and sets slot 1 to an unknown unit.
    other->mutable_assetsbylogbook(0)->mutable_nextlogstdaction()->mutable_objectkey()->set_int32value(9);
    *other->add_assetsbylogbook() = AssetsByLogBook();
    other->mutable_reading1unit()->set_value(55);
    field.value = other;
    // Nothing has been written in this test, so no change is pending and the editor takes the new
    // set over.
    readings.fieldChanged();
    EXPECT_FALSE(readings.nextActionOf(0));
    EXPECT_FALSE(readings.nextActionOf(1));
    EXPECT_FALSE(readings.unitOf(1));
}

TEST_F(LogbookReadingsState, EmptyOrFailedListsShowNothingAndLateResultsAreDropped)
{
    {
        Loaders loaders;
        LogbookReadings readings(field.field());
        auto loading = testing_support::startTask(readings.load(loaders.unitLoader(), loaders.actionLoader()));
        // An empty answer and a failed one are different results, but neither gives a list to
        // choose from: the units do not count as loaded and the actions stay empty.
        loaders.units.complete(std::vector<CodeList>{});
        loaders.actions.complete(std::nullopt);
        EXPECT_FALSE(readings.unitsLoaded()) << "no unit list";
        EXPECT_TRUE(readings.stdActions().empty());
    }
    // The gates are declared before the editor and outlive it, since they are completed after it
    // is gone.
    Loaders late;
    auto readings = std::make_unique<LogbookReadings>(field.field());
    int loaded = 0;
    QObject::connect(readings.get(), &LogbookReadings::listsLoaded, [&] { ++loaded; });
    auto loading = testing_support::startTask(readings->load(late.unitLoader(), late.actionLoader()));
    // The editor is destroyed while both loads are waiting. Completing the gates afterwards
    // resumes them without an editor to fill, and listsLoaded must not be emitted.
    readings.reset();
    late.units.complete(std::vector<CodeList>{unitList(units())});
    late.actions.complete(std::vector<ObjectHeader>{});
    EXPECT_EQ(loaded, 0);
}

} // namespace logbook_readings_test
