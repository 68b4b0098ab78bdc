// The response-time model of a standard defect over a working copy of its field and fake
// priority sources: loading, new severities and their ids, moves, the cell rules, the written
// field, the expander and the record changing under the grid.
#include "explorers/response_time_data_model.h"

#include "meta/keys/object_key.h"
#include "meta/results/err.h"
#include "meta/runtime/async.h"

#include "support/run_task.h"

#include "response_time_test_support.h"

#include <google/protobuf/text_format.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace miravolt_api;
using explorers::ResponseTimeDataModel;

// A text that does not parse is reported with its content, but the test goes on with whatever was
// read, because a function that returns a value cannot use the ASSERT macros.
DefectSeverityList listOf(const std::string &text)
{
    DefectSeverityList list;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &list)) << text;
    return list;
}

using response_time_testing::priorities;

// The field as a working copy: what the model reads and every list it writes.
struct Field {
    // Null stands for a field without a value, which is not the same as an empty list.
    std::shared_ptr<const DefectSeverityList> value;
    std::vector<DefectSeverityList> writes;

    explicit Field(std::optional<DefectSeverityList> initial = std::nullopt)
    {
        if (initial)
            value = std::make_shared<const DefectSeverityList>(*initial);
    }
    // The closure holds this object's address, so the Field must outlive the model and must not be
    // moved. It hands out the current value on every call, so a test can replace the value behind
    // the model's back.
    ResponseTimeDataModel::Reader reader()
    {
        return [this] { return value; };
    }
    // Every write is kept in order, which lets a test count the writes as well as inspect the
    // newest one.
    ResponseTimeDataModel::Writer writer()
    {
        return [this](std::shared_ptr<const DefectSeverityList> list) {
            // The copy has to be taken first: after the move below, list is null and could not be
            // dereferenced.
            writes.push_back(*list);
            value = std::move(list);
        };
    }
    // Needs at least one earlier write. The reference points into the vector, so the next write
    // may invalidate it.
    const DefectSeverityList &last() const { return writes.back(); }
};

// Priority sources the test completes by hand.
struct Sources {
    meta::Completion<std::optional<std::int32_t>> codeList;
    meta::Completion<std::optional<record::Hierarchy>> tree;
    std::vector<ObjectKey> asked;

    // The closures refer back to this object, so it has to outlive the model. Each source suspends
    // at its completion, which lets a test stop and look at the model between the two loading
    // stages.
    ResponseTimeDataModel::Sources sources()
    {
        ResponseTimeDataModel::Sources s;
        s.hierarchyCodeList = [this]() -> QCoro::Task<meta::Result<std::int32_t>> {
            co_return response_time_testing::codeListResult(co_await codeList);
        };
        s.loadHierarchy = [this](ObjectKey root) -> QCoro::Task<meta::Result<record::Hierarchy>> {
            // Noted before waiting, so a test can check which root was asked for while the tree is
            // still outstanding.
            asked.push_back(root);
            co_return response_time_testing::treeResult(co_await tree);
        };
        return s;
    }
};

// Writes a row as name@depth, with a plus when it is no leaf: "Urgent@1+" is a node at depth 1
// that has children, "Public safety@2" a leaf one level below.
std::vector<std::string> names(const ResponseTimeDataModel &model)
{
    std::vector<std::string> out;
    for (const auto &row : model.priorities())
        out.push_back(row.header->objectname() + "@" + std::to_string(row.depth) + (row.leaf ? "" : "+"));
    return out;
}

// Keeps the order of the list, so a comparison checks the written sequence as well as the numbers.
std::vector<std::pair<int, int>> idsAndOrders(const DefectSeverityList &list)
{
    std::vector<std::pair<int, int>> out;
    for (const DefectSeverity &s : list.items())
        out.emplace_back(s.severityid(), s.ordr());
    return out;
}

// Each severity's response times as (priority, respond in) pairs, in written order.
std::vector<std::vector<std::pair<int, int>>> timesOf(const DefectSeverityList &list)
{
    std::vector<std::vector<std::pair<int, int>>> out;
    for (const DefectSeverity &s : list.items()) {
        // Added before the times are read, so a severity without any still takes its place and the
        // outer index matches the position in the list.
        out.emplace_back();
        for (const ResponseTimeData &t : s.responsetimes().items())
            out.back().emplace_back(t.priorityid(), t.respondin());
    }
    return out;
}

// Covers three loading cases at once: the stored sequence 2, 1, 3 differs from the order by Ordr,
// severities 1 and 3 share Ordr 1, and severity 2 holds priority 801 twice, first with 4 and then
// with 6. Severities 1 and 3 have no response times.
const char *demo = R"(
  Items { SeverityID: 2 SeverityName: "Major" Ordr: 2
          ResponseTimes { Items { PriorityID: 801 SeverityID: 2 RespondIn: 4 DurationUnit: CalendarDurationUnit_Hour }
                          Items { PriorityID: 803 SeverityID: 2 RespondIn: 1 }
                          Items { PriorityID: 801 SeverityID: 2 RespondIn: 6 } } }
  Items { SeverityID: 1 SeverityName: "Minor" Ordr: 1 }
  Items { SeverityID: 3 SeverityName: "Moderate" Ordr: 1 })";

TEST(ResponseTimeDataModel, LoadsSeveritiesInOrderThenShowsTheSeverityRowThenTheExpandedPriorities)
{
    Field field(listOf(demo));
    Sources sources;
    ResponseTimeDataModel model(field.reader(), field.writer(), sources.sources());
    // Equal orders keep their stored order; the later entry of a priority replaces the earlier.
    EXPECT_EQ(model.severityIds(), (std::vector<std::int32_t>{1, 3, 2}));
    ASSERT_TRUE(model.getResponseTimeData(801, 2));
    EXPECT_EQ(model.getResponseTimeData(801, 2)->respondin(), 6);
    EXPECT_FALSE(model.getResponseTimeData(802, 2)) << "a pair without entry has none";
    EXPECT_TRUE(field.writes.empty()) << "loading writes nothing";

    EXPECT_TRUE(model.loading()) << "while the code list is looked up";
    EXPECT_FALSE(model.hierarchy());
    // The expectations follow without any event processing in between, so the model has to move on
    // within complete() itself.
    sources.codeList.complete(8);
    EXPECT_FALSE(model.loading());
    ASSERT_TRUE(model.hierarchy()) << "the root alone: the severity row shows";
    EXPECT_TRUE(model.priorities().empty());
    ASSERT_EQ(sources.asked.size(), 1u);
    EXPECT_EQ(sources.asked[0].objecttype(), ObjectType_Hierarchy);
    // The root of the tree is keyed by the negated code list id: 8 becomes -8.
    EXPECT_EQ(sources.asked[0].int32value(), -8);

    sources.tree.complete(priorities());
    // Rows are the visible nodes from top to bottom without the root, and nodes start out
    // expanded, so row 1 is Urgent with priority 801.
    EXPECT_EQ(names(model), (std::vector<std::string>{"Routine@1", "Urgent@1+", "Public safety@2"}));
    EXPECT_EQ(model.getPriorityForRow(1), 801);
}

TEST(ResponseTimeDataModel, WithoutTheCodeListTheGridShowsTheSeverityRowAlone)
{
    // No list named "Hierarchy", a refused look-up, and one that throws.
    enum class LookUp { none, refused, throws };
    // All three outcomes must end in the same usable grid; they differ in whether a failure is
    // kept.
    for (const LookUp lookUp : {LookUp::none, LookUp::refused, LookUp::throws}) {
        Field field(listOf(demo));
        ResponseTimeDataModel::Sources sources;
        bool treeAsked = false;
        sources.hierarchyCodeList = [lookUp]() -> QCoro::Task<meta::Result<std::int32_t>> {
            // Thrown inside the coroutine, so the exception is stored in the task and reaches the
            // model when it awaits the result, not when it calls the source.
            if (lookUp == LookUp::throws)
                throw std::runtime_error("lost");
            if (lookUp == LookUp::refused)
                co_return meta::validationFailed("refused");
            // An empty result is a valid answer meaning that there is no such list, so it must not
            // count as a failure.
            co_return meta::Result<std::int32_t>::empty();
        };
        sources.loadHierarchy = [&treeAsked](ObjectKey) -> QCoro::Task<meta::Result<record::Hierarchy>> {
            treeAsked = true;
            co_return meta::Result<record::Hierarchy>::empty();
        };
        ResponseTimeDataModel model(field.reader(), field.writer(), std::move(sources));
        testing_support::processPendingEvents();
        EXPECT_FALSE(model.loading());
        EXPECT_TRUE(model.priorities().empty());
        // Without an id there is no root key to ask for, so the second source must stay untouched.
        EXPECT_FALSE(treeAsked);
        EXPECT_EQ(model.getPriorityForRow(0), 0) << "nothing indexes the empty list";
        EXPECT_EQ(model.severityIds().size(), 3u);
        EXPECT_EQ(bool(model.lookUpFailure()), lookUp != LookUp::none) << "a failed look-up is kept to be told";
    }
}

TEST(ResponseTimeDataModel, ATreeThatFailsToLoadLeavesTheSeverityRowAndIsTold)
{
    Field field(listOf(demo));
    ResponseTimeDataModel::Sources sources;
    sources.hierarchyCodeList = []() -> QCoro::Task<meta::Result<std::int32_t>> {
        // The look-up succeeds here, so the root can be made from its id before the tree is
        // requested. That root is what remains when the second stage fails.
        co_return meta::Result<std::int32_t>::success(8);
    };
    sources.loadHierarchy = [](ObjectKey) -> QCoro::Task<meta::Result<record::Hierarchy>> {
        co_return meta::validationFailed("the tree is gone");
    };
    ResponseTimeDataModel model(field.reader(), field.writer(), std::move(sources));
    testing_support::processPendingEvents();
    EXPECT_FALSE(model.loading());
    ASSERT_TRUE(model.hierarchy()) << "the root alone";
    EXPECT_TRUE(model.priorities().empty());
    ASSERT_TRUE(model.lookUpFailure());
    // Searched for and not compared as a whole, since the failure's text may hold more than the
    // message.
    EXPECT_NE(model.lookUpFailure()->toString().find("the tree is gone"), std::string::npos);
}

TEST(ResponseTimeDataModel, NewSeveritiesGetIdsBelowEveryIdOfTheList)
{
    // No initial list, so the reader returns null and the model has to start from nothing.
    Field empty;
    Sources sources;
    ResponseTimeDataModel model(empty.reader(), empty.writer(), sources.sources());
    EXPECT_TRUE(model.severities().empty()) << "a field without value";
    // A new id is one below the lowest id in use, counted from 0 at most: -1 for the empty list,
    // then -2. Negative ids mark severities that have not been saved.
    EXPECT_EQ(model.addSeverity(), -1);
    EXPECT_EQ(model.addSeverity(), -2);
    // Adding leaves the order at 0 for both entries; numbering by position happens on a move.
    EXPECT_EQ(idsAndOrders(empty.last()), (std::vector<std::pair<int, int>>{{-1, 0}, {-2, 0}}));
    EXPECT_TRUE(empty.last().items(0).has_responsetimes()) << "written with empty response times";
    // Taken as a number now, because the vector grows with the next call.
    const std::size_t written = empty.writes.size();
    model.moveSeverityLeft(-1);
    EXPECT_EQ(empty.writes.size(), written + 1) << "nothing moved, yet the field is written";
    // The swap puts -2 in front, and the positions 0 and 1 become the new orders.
    model.moveSeverityLeft(-2);
    EXPECT_EQ(idsAndOrders(empty.last()), (std::vector<std::pair<int, int>>{{-2, 0}, {-1, 1}}));

    // The view opened again before saving: the unsaved -1 and -2 are in the field.
    ResponseTimeDataModel reopened(empty.reader(), empty.writer(), sources.sources());
    // A counter that started afresh with each model would give -1 again and clash with the unsaved
    // entry. The lowest id in the field is -2, so the next one is -3.
    EXPECT_EQ(reopened.addSeverity(), -3) << "two severities never share an id";
    reopened.updateSeverityName(-7, "Pasted");
    EXPECT_EQ(reopened.severityIds(), (std::vector<std::int32_t>{-2, -1, -3, -7})) << "an unknown id appends";
    // The lowest id is now the appended -7, so the result is -8 although the list holds four
    // entries.
    EXPECT_EQ(reopened.addSeverity(), -8);
}

TEST(ResponseTimeDataModel, MovesRenumberByPositionAndTheEndsOfferNoMove)
{
    Field field(listOf(demo));
    Sources sources;
    ResponseTimeDataModel model(field.reader(), field.writer(), sources.sources());
    EXPECT_TRUE(model.isFirstSeverity(1));
    EXPECT_FALSE(model.isLastSeverity(1));
    EXPECT_TRUE(model.isLastSeverity(2));
    // The loaded sequence is 1, 3, 2. A move that cannot happen leaves the stored orders 1, 1, 2
    // alone and does not renumber them.
    model.moveSeverityRight(2);
    EXPECT_EQ(idsAndOrders(field.last()), (std::vector<std::pair<int, int>>{{1, 1}, {3, 1}, {2, 2}}))
        << "the last cannot move right: written as it was";
    // 1, 3, 2 becomes 1, 2, 3, and this time all orders are rewritten from 0, which also resolves
    // the tie between 1 and 3.
    model.moveSeverityLeft(2);
    EXPECT_EQ(idsAndOrders(field.last()), (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 2}}));
    model.moveSeverityRight(1);
    EXPECT_EQ(idsAndOrders(field.last()), (std::vector<std::pair<int, int>>{{2, 0}, {1, 1}, {3, 2}}));

    // The one entry is first and last at the same time, so both end checks must hold together.
    Field single(listOf(R"(Items { SeverityID: 5 })"));
    ResponseTimeDataModel alone(single.reader(), single.writer(), sources.sources());
    EXPECT_TRUE(alone.isFirstSeverity(5) && alone.isLastSeverity(5)) << "neither Promote nor Demote";
}

TEST(ResponseTimeDataModel, CellEditsSurviveRenamesMovesAndDeletesOfOtherSeverities)
{
    Field field(listOf(demo));
    Sources sources;
    ResponseTimeDataModel model(field.reader(), field.writer(), sources.sources());
    // There is no entry for this pair yet, so one is created and then handed to the callback.
    // Severity 1 comes first in the sorted list, hence items(0) below.
    model.updateResponseTime(802, 1, [](ResponseTimeData &d) { d.set_respondin(3); });
    // Refers into the newest write, so it must be read before the next edit adds another.
    const ResponseTimeData &created = field.last().items(0).responsetimes().items(0);
    EXPECT_EQ(created.priorityid(), 802);
    EXPECT_EQ(created.severityid(), 1);
    EXPECT_FALSE(created.has_score()) << "a new entry holds only the pair and the edit";
    model.updateResponseTime(801, 1, [](ResponseTimeData &d) { d.set_respondin(9); });
    // The second edit of this pair finds the entry made above and changes it in place: respond in
    // stays 3, and 802 stays ahead of 801, which was added later.
    model.updateResponseTime(802, 1, [](ResponseTimeData &d) { d.set_score(4); });
    model.updateSeverityName(3, "Moderate+");
    // Takes the sequence from 1, 3, 2 to 1, 2, 3. Deleting 3 then removes the last column, so 1
    // and 2 keep the orders 0 and 1.
    model.moveSeverityLeft(2);
    model.deleteSeverity(3);
    EXPECT_EQ(idsAndOrders(field.last()), (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}}));
    // For severity 2 the stored 801 with 4 was replaced by the later 6 on loading, yet it is still
    // written ahead of 803, where the first of the two stood.
    EXPECT_EQ(timesOf(field.last()),
              (std::vector<std::vector<std::pair<int, int>>>{{{802, 3}, {801, 9}}, {{801, 6}, {803, 1}}}))
        << "insertion order; a replaced entry keeps its place";
    EXPECT_EQ(field.last().items(0).responsetimes().items(0).score(), 4);
    EXPECT_EQ(model.getSeverityNameForId(3), "") << "deleted";
    EXPECT_FALSE(model.getResponseTimeData(801, 3));
}

TEST(ResponseTimeDataModel, CellsShowWhatTheRulesAllow)
{
    // An argument left out leaves the field unset, while a 0 sets it to zero, which the cells show
    // as blank. Both ids are 1 because the rules under test do not look at them.
    const auto data = [](std::optional<int> respondIn, std::optional<int> score, std::optional<CalendarDurationUnit> unit) {
        auto d = std::make_shared<ResponseTimeData>(explorers::newResponseTime(1, 1));
        if (respondIn)
            d->set_respondin(*respondIn);
        if (score)
            d->set_score(*score);
        if (unit)
            d->set_durationunit(*unit);
        return d;
    };
    struct Case {
        const char *what;
        std::shared_ptr<ResponseTimeData> data;
        QString respondIn;
        QString score;
        bool unitEnabled;
        std::optional<CalendarDurationUnit> unit;
    };
    // The unit box depends on respond in alone: 0 disables it and hides the stored unit, while any
    // shown number enables it. A stored unit that the box does not offer, such as Hour, leaves it
    // enabled with nothing selected.
    const std::vector<Case> cases{
        {"no entry", nullptr, "", "", false, std::nullopt},
        {"all set", data(4, 10, CalendarDurationUnit_Weekday), "4", "10", true, CalendarDurationUnit_Weekday},
        {"cleared respond in keeps its unit stored, hidden", data(0, 10, CalendarDurationUnit_Day), "", "", false,
         std::nullopt},
        {"a unit outside the five", data(4, 8, CalendarDurationUnit_Hour), "4", "8", true, std::nullopt},
        {"no score", data(2, 0, std::nullopt), "2", "", true, std::nullopt},
    };
    for (const Case &c : cases) {
        // The first case passes null, so the four functions have to accept a missing entry.
        EXPECT_EQ(explorers::respondInText(c.data.get()), c.respondIn) << c.what;
        EXPECT_EQ(explorers::scoreText(c.data.get()), c.score) << c.what;
        EXPECT_EQ(explorers::unitEnabled(c.data.get()), c.unitEnabled) << c.what;
        EXPECT_EQ(explorers::selectedUnit(c.data.get()), c.unit) << c.what;
    }
    QStringList labels;
    for (const auto &unit : explorers::responseTimeUnits())
        labels << unit.label;
    EXPECT_EQ(labels, (QStringList{"Days", "Months", "Weeks", "Years", "Working Days"}));
    EXPECT_EQ(explorers::getDisplayName(CalendarDurationUnit_Weekday), "Weeks");
    // A value without a label falls back to its enum name instead of an empty text.
    EXPECT_EQ(explorers::getDisplayName(CalendarDurationUnit_WeekOfYear), "CalendarDurationUnit_WeekOfYear");

    // An emptied cell reads as 0, the value that is shown as blank, so clearing a cell is valid
    // input. Text that is no whole number gives no value at all: "12a" is refused, not cut down to
    // 12.
    EXPECT_EQ(explorers::cellNumber(""), 0);
    EXPECT_EQ(explorers::cellNumber("2147483647"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(explorers::cellNumber("2147483648"), std::nullopt) << "beyond the 32-bit field: refused";
    EXPECT_EQ(explorers::cellNumber("99999999999999999999"), std::nullopt);
    EXPECT_EQ(explorers::cellNumber("12a"), std::nullopt);
}

TEST(ResponseTimeDataModel, TappingAnExpandedNodeHidesItsDescendantsAndAgainShowsThem)
{
    Field field(listOf(demo));
    Sources sources;
    ResponseTimeDataModel model(field.reader(), field.writer(), sources.sources());
    // Both stages are completed by hand, since a node can be toggled only once the tree is there.
    sources.codeList.complete(8);
    sources.tree.complete(priorities());
    const ObjectKey urgent = meta::objectKeyFor(ObjectType_Hierarchy, {.id = 801});
    ASSERT_TRUE(model.isExpanded(urgent));
    model.toggle(urgent);
    EXPECT_FALSE(model.isExpanded(urgent));
    // The plus stays, because it tells that Urgent has children and not whether they are shown.
    EXPECT_EQ(names(model), (std::vector<std::string>{"Routine@1", "Urgent@1+"}));
    model.toggle(urgent);
    EXPECT_EQ(names(model), (std::vector<std::string>{"Routine@1", "Urgent@1+", "Public safety@2"}));
    EXPECT_TRUE(field.writes.empty()) << "expansion is no edit";
}

TEST(ResponseTimeDataModel, ASavedRecordReplacesTheNegativeIdsAndOwnWritesAreNoOutsideChange)
{
    // No Ordr is given, so it reads as 0 in the expectations below.
    Field field(listOf(R"(Items { SeverityID: 1 SeverityName: "Minor" })"));
    Sources sources;
    ResponseTimeDataModel model(field.reader(), field.writer(), sources.sources());
    int changes = 0;
    QObject::connect(&model, &ResponseTimeDataModel::changed, [&changes] { ++changes; });
    model.addSeverity();
    model.updateSeverityName(-1, "Critical");
    model.updateResponseTime(801, -1, [](ResponseTimeData &d) { d.set_respondin(4); });
    // Drops the signals of the three edits above, so the counter shows what fieldChanged() alone
    // emits.
    changes = 0;
    // The model must recognise its own last write. Taking it for an outside change would reload
    // the grid in the middle of editing.
    EXPECT_FALSE(model.fieldChanged()) << "the field holds what the grid wrote";
    EXPECT_EQ(changes, 0);

    // The save answered: the record reads back with the id the server gave.
    field.value = std::make_shared<const DefectSeverityList>(listOf(R"(
      Items { SeverityID: 1 SeverityName: "Minor" }
      Items { SeverityID: 100 SeverityName: "Critical"
              ResponseTimes { Items { PriorityID: 801 SeverityID: 100 RespondIn: 4 } } })"));
    // The field now differs from the last write, so the model reloads from it: the severity known
    // as -1 is gone and 100 stands in its place.
    EXPECT_TRUE(model.fieldChanged());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model.severityIds(), (std::vector<std::int32_t>{1, 100}));
    // Finds the reloaded entry under its new key and adds the score to it.
    model.updateResponseTime(801, 100, [](ResponseTimeData &d) { d.set_score(10); });
    EXPECT_EQ(idsAndOrders(field.last()), (std::vector<std::pair<int, int>>{{1, 0}, {100, 0}}))
        << "the next edit carries the server's ids";
    EXPECT_EQ(field.last().items(1).responsetimes().items(0).score(), 10);
    // With no negative id left the count starts again from 0, so -1 is free although the lowest id
    // in the list is 1.
    EXPECT_EQ(model.addSeverity(), -1);
}

} // namespace
