// The rules of the narrow cards and of the controls around a list: opening, expanding and
// the summary of a card, the sort menu, the count badge, the filter menu, the map button and
// the followed download job.
#include "lists/job_monitor_store.h"
#include "lists/list_control_rules.h"
#include "lists/object_list_item_rules.h"
#include "lists/record_data_source.h"

#include "record_set_builder.h"

#include <gtest/gtest.h>

namespace {

using namespace lists;
using namespace lists_testing;
using miravolt_api::ObjectType;

// The rules are plain functions here, so the tests hand them literal flags, object types and small
// records and compare what comes back, with no window or server. Card tests build a record source,
// read a row's fields from it and pass those fields on to the tag and summary rules; names()
// reduces fields to their names so that a whole list, order included, compares in one expectation.
// The download tests fill an in-memory store with built jobs and ask which one is followed. No
// state is shared between tests.
std::vector<std::string> names(const std::vector<DisplayFieldState> &fields)
{
    std::vector<std::string> out;
    for (const DisplayFieldState &field : fields)
        out.push_back(cardFieldName(field));
    return out;
}

TEST(CardRulesTest, OpeningDependsOnTypeVersionAndRequestMode)
{
    struct Case {
        ObjectType type;
        bool api4121;
        bool requestMode;
        bool opens;
    };
    // Condition history and inspection rows need the 4.1.21 flag to open, while an asset opens
    // without it and an organisation unit stays shut even with it. In request mode the asset that
    // would otherwise open is refused and the request is let through.
    const Case cases[] = {
        {miravolt_api::ObjectType_ConditionHistory, false, false, false},
        {miravolt_api::ObjectType_ConditionHistory, true, false, true},
        {miravolt_api::ObjectType_Inspection, false, false, false},
        {miravolt_api::ObjectType_Inspection, true, false, true},
        {miravolt_api::ObjectType_OrganisationUnit, true, false, false},
        {miravolt_api::ObjectType_Asset, true, true, false},
        {miravolt_api::ObjectType_Request, true, true, true},
        {miravolt_api::ObjectType_Asset, false, false, true},
    };
    // All cases pass through one expectation, so the streamed type and flags are what tells a
    // failing case from the others.
    for (const Case &c : cases)
        EXPECT_EQ(canOpenRow(c.type, c.api4121, c.requestMode), c.opens)
            << miravolt_api::ObjectType_Name(c.type) << " " << c.api4121 << " " << c.requestMode;
}

TEST(CardRulesTest, ATapOpensOfflineTheObjectOrAnInspectionsDefect)
{
    record::ObjectSummary asset{.objectKey = objectKey(miravolt_api::ObjectType_Asset, 5), .title = "Pump 5"};
    record::ObjectSummary inspection{.objectKey = objectKey(miravolt_api::ObjectType_Inspection, 9),
                                     .objectKey2 = objectKey(miravolt_api::ObjectType_Defect, 3),
                                     .title = "Inspection 9"};
    // The same inspection without its second key, for the case where there is no defect to go to.
    record::ObjectSummary lone = inspection;
    lone.objectKey2.reset();
    using Kind = OpenStep::Kind;

    // The fourth argument is false here, and the row still opens because the third, offline, is
    // true. Both keys travel with the step: 9 for the inspection and 3 for its defect.
    OpenStep step = openStep(inspection, miravolt_api::ObjectType_Inspection, true, false, false);
    EXPECT_EQ(step.kind, Kind::OpenOffline) << "offline every openable row opens offline";
    EXPECT_EQ(step.key.int32value(), 9);
    EXPECT_EQ(step.key2->int32value(), 3);

    // Online, an asset is shown under its own title, and the last argument comes back as
    // closeFirst.
    step = openStep(asset, miravolt_api::ObjectType_Asset, false, true, true);
    EXPECT_EQ(step.kind, Kind::ShowObject);
    EXPECT_EQ(step.title, "Pump 5");
    EXPECT_TRUE(step.closeFirst);

    // Online, a tap on an inspection leads to its second key, defect 3, and not to inspection 9
    // itself.
    step = openStep(inspection, miravolt_api::ObjectType_Inspection, false, true, false);
    EXPECT_EQ(step.kind, Kind::ShowObject);
    EXPECT_EQ(step.key.objecttype(), miravolt_api::ObjectType_Defect);
    EXPECT_EQ(step.title, "") << "the defect opens with an empty title";
    // With no second key the step is Nothing, although the flags are those that opened the defect
    // just above.
    EXPECT_EQ(openStep(lone, miravolt_api::ObjectType_Inspection, false, true, false).kind, Kind::Nothing);
    // Here the defect is present but the fourth argument is false, which online is enough to stop
    // the tap.
    EXPECT_EQ(openStep(inspection, miravolt_api::ObjectType_Inspection, false, false, false).kind, Kind::Nothing);
}

TEST(CardRulesTest, FieldsExpanderAndSummaryTable)
{
    // The two rows differ where the tag rule looks: row 0 has an empty DefectID and a note, row 1
    // has DefectID 17 and no note.
    const auto source = RecordDataSource::create(RecordSetBuilder()
                                                     .identity(miravolt_api::ObjectType_Inspection)
                                                     .column("__TITLE")
                                                     .column("Inspector")
                                                     .column("Inspection Date")
                                                     .column("DefectID")
                                                     .column("GeographyData")
                                                     .column("Notes")
                                                     .row({key(miravolt_api::ObjectType_Inspection, 1), text("I1"),
                                                           text("Ann"), text("2024"), text(""), text("x"), text("ok")})
                                                     .row({key(miravolt_api::ObjectType_Inspection, 2), text("I2"),
                                                           text("Bob"), text("2024"), text("17"), text("x"), text("")})
                                                     .build(),
                                                 std::nullopt);
    // DefectID is listed although its text is empty, so cardFields does not drop empty fields;
    // that is left to summaryTable. Title and geography are left out, and for an inspection the
    // inspector and the date as well.
    const auto first = cardFields(*source, 0, miravolt_api::ObjectType_Inspection);
    EXPECT_EQ(names(first), (std::vector<std::string>{"DefectID", "Notes"}));
    // The same row read as an asset keeps the inspector and the date: the type passed in decides,
    // not the identity of the record.
    EXPECT_EQ(names(cardFields(*source, 0, miravolt_api::ObjectType_Asset)),
              (std::vector<std::string>{"Inspector", "Inspection Date", "DefectID", "Notes"}));

    // From 4.1.21 only a defect id counts; before, any field with text but the title.
    EXPECT_TRUE(isTaggedAsInspectedRecord(miravolt_api::ObjectType_Inspection, first, true));
    // Row 0 has the note "ok". Under the older rule that text is enough to take the tag away,
    // while the newer rule looks at the empty DefectID and keeps it.
    EXPECT_FALSE(isTaggedAsInspectedRecord(miravolt_api::ObjectType_Inspection, first, false));
    // Row 1 carries DefectID 17, so the newer rule does not tag it.
    const auto second = cardFields(*source, 1, miravolt_api::ObjectType_Inspection);
    EXPECT_FALSE(isTaggedAsInspectedRecord(miravolt_api::ObjectType_Inspection, second, true));
    EXPECT_FALSE(isTaggedAsInspectedRecord(miravolt_api::ObjectType_Asset, first, true));

    // Only fields with text, two to a row; an odd count ends with an empty cell.
    const auto table = summaryTable(cardFields(*source, 0, miravolt_api::ObjectType_Asset));
    // Four fields go in and the empty DefectID drops out, so three remain and fill two rows. This
    // is an ASSERT because the lines below index into both rows.
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(cardFieldLabel(*table[0][0]), "Inspector");
    EXPECT_EQ(cardFieldLabel(*table[0][1]), "Inspection Date");
    EXPECT_EQ(cardFieldLabel(*table[1][0]), "Notes");
    EXPECT_FALSE(table[1][1].has_value());

    EXPECT_TRUE(showsMultiSelectBox(miravolt_api::ObjectType_Asset, false, false));
    // An action shows the box when the second argument is true and hides it when false, whereas an
    // asset shows it with false. A true third argument hides it for the asset.
    EXPECT_TRUE(showsMultiSelectBox(miravolt_api::ObjectType_Action, true, false));
    EXPECT_FALSE(showsMultiSelectBox(miravolt_api::ObjectType_Action, false, false));
    EXPECT_FALSE(showsMultiSelectBox(miravolt_api::ObjectType_Asset, true, true));
}

TEST(ListControlRulesTest, SortMenuAndChoices)
{
    const std::vector<std::string> columns{"ID", "__TITLE", "__SUBTITLE1", "__DONE", "AssetID", "GeographyData",
                                           "Description"};
    // ID, __DONE and GeographyData appear in neither menu. With true the title and subtitle are
    // missing too; with false they come first under readable labels, and the column name stays the
    // value to sort by.
    EXPECT_EQ(sortMenuEntries(columns, true), (std::vector<SortMenuEntry>{{"AssetID", "AssetID"},
                                                                         {"Description", "Description"}}));
    EXPECT_EQ(sortMenuEntries(columns, false),
              (std::vector<SortMenuEntry>{
                  {"Title", "__TITLE"}, {"Subtitle", "__SUBTITLE1"}, {"AssetID", "AssetID"}, {"Description", "Description"}}));

    const SortParameters descendingA{"Assets", "A", false};
    const SortParameters byB = sortParametersAfterChoosing(descendingA, "B");
    EXPECT_EQ(byB, (SortParameters{"Assets", "B", false})) << "another column keeps the direction";
    // Choosing the column already sorted by flips the direction: B descending becomes B ascending,
    // and a second choice gives B descending again.
    const SortParameters reversed = sortParametersAfterChoosing(byB, "B");
    EXPECT_TRUE(reversed.ascending);
    EXPECT_EQ(sortParametersAfterChoosing(reversed, "B"), byB) << "twice returns to the first direction";
}

TEST(ListControlRulesTest, BadgeFiltersAndMaps)
{
    // A count of zero wins over the flag that would otherwise add "or more".
    EXPECT_EQ(countBadgeText(0, true), "no records");
    EXPECT_EQ(countBadgeText(12, true), "12 or more");
    EXPECT_EQ(countBadgeText(12, false), "12 total");
    // One combination gives true, and the next three lines each change a single argument of it, so
    // each condition is shown to be needed.
    EXPECT_TRUE(countBadgeHasFilters(true, {"Open"}, false));
    EXPECT_FALSE(countBadgeHasFilters(false, {"Open"}, false));
    EXPECT_FALSE(countBadgeHasFilters(true, {}, false));
    EXPECT_FALSE(countBadgeHasFilters(true, {"Open"}, true)) << "the list page's title bar offers them";
    EXPECT_EQ(toggleFilter({"Open", "Completed"}, "Open"), (std::set<std::string>{"Completed"}));
    EXPECT_EQ(toggleFilter({"Completed"}, "Open"), (std::set<std::string>{"Completed", "Open"}));

    // For a request either of the last two flags is enough, and with both false the button goes.
    // The inspection is refused with all flags true, and the asset lines switch off the second and
    // the third argument in turn.
    EXPECT_TRUE(mapButtonShown(miravolt_api::ObjectType_Request, true, true, true, false));
    EXPECT_FALSE(mapButtonShown(miravolt_api::ObjectType_Request, true, true, false, false));
    EXPECT_TRUE(mapButtonShown(miravolt_api::ObjectType_Request, true, true, false, true));
    EXPECT_FALSE(mapButtonShown(miravolt_api::ObjectType_Inspection, true, true, true, true));
    EXPECT_FALSE(mapButtonShown(miravolt_api::ObjectType_Asset, false, true, true, true));
    EXPECT_FALSE(mapButtonShown(miravolt_api::ObjectType_Asset, true, false, true, true));

    // Inside a list page in workstation mode: the picker, no map button; outside: the map
    // button 100 from the bottom and no picker.
    HudPlacement inPage = hudPlacement(true, true, false, true, true);
    EXPECT_TRUE(inPage.showPicker);
    EXPECT_FALSE(inPage.showMapButton);
    HudPlacement outside = hudPlacement(false, true, false, true, true);
    EXPECT_FALSE(outside.showPicker);
    EXPECT_TRUE(outside.showMapButton);
    EXPECT_EQ(outside.mapBottom, 100);
    // Outside a list page but not in workstation mode, the picker returns and the map button sits
    // at 40 instead of 100.
    HudPlacement narrow = hudPlacement(false, false, false, true, true);
    EXPECT_TRUE(narrow.showPicker);
    EXPECT_EQ(narrow.mapBottom, 40);
    EXPECT_FALSE(hudPlacement(false, false, true, true, true).showMapButton) << "never in a selector";
}

// The finished flag and the status are set independently, so a test can build a job that has a
// result but still reports Processing.
miravolt_api::JobState downloadJob(std::string id, int filterId, bool finished, miravolt_api::JobStatus status)
{
    miravolt_api::JobState job;
    job.mutable_job_key()->set_job_id(std::move(id));
    job.mutable_job_key()->set_job_type(miravolt_api::JobType_DownloadOfflineData);
    job.mutable_creation_details()->mutable_download_offline_data_command()->set_viewfilterid(filterId);
    job.mutable_progress()->set_status(status);
    // Calling the mutable accessor is enough: it creates the empty result message, and its
    // presence marks the job as finished.
    if (finished)
        job.mutable_result();
    return job;
}

TEST(DownloadJobTest, OnlyRunningDownloadsOfTheFilterAreFollowed)
{
    InMemoryJobMonitorStore store;
    struct Case {
        std::vector<miravolt_api::JobState> jobs;
        std::optional<std::string> followed;
    };
    // A job with a result is still followed while its status is Processing, and one without a
    // result is followed even at Unknown; the job with a result and status Unknown is dropped.
    // Filter 8 does not match the 7 asked for, and of the two matches "b" and "c" the first in the
    // list wins.
    const Case cases[] = {
        {{downloadJob("a", 7, false, miravolt_api::JobStatus_Unknown)}, "a"},
        {{downloadJob("a", 7, true, miravolt_api::JobStatus_Processing)}, "a"},
        {{downloadJob("a", 7, true, miravolt_api::JobStatus_Unknown)}, std::nullopt},
        {{downloadJob("a", 8, false, miravolt_api::JobStatus_Processing)}, std::nullopt},
        {{downloadJob("a", 8, false, miravolt_api::JobStatus_Processing),
          downloadJob("b", 7, false, miravolt_api::JobStatus_Processing),
          downloadJob("c", 7, false, miravolt_api::JobStatus_Processing)},
         "b"},
    };
    for (const Case &c : cases) {
        store.setJobs(c.jobs);
        const auto followed = followedDownloadJob(store, 7);
        // The id is read only when a job was found, so "none" and a wrong id are both caught by
        // one comparison of optionals.
        EXPECT_EQ(followed ? std::optional<std::string>(followed->job_id()) : std::nullopt, c.followed);
    }
}

} // namespace
