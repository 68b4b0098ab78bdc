// The summary of an asset's current inspection, without a display: when the registry hides it
// (by API version and the asset's inspection), and its lines: the type read afresh from the
// list "InspectionType", the date in local time, the inspector and organisation, the folded
// notes. Run east and west of UTC.
#include "asset_form_test_support.h"

#include "custom_fields/current_inspection_summary.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

using namespace custom_fields_testing;
using custom_fields::CurrentInspectionSummary;

miravolt_api::AssetEntity withInspection(std::optional<miravolt_api::InspectionRecord> inspection)
{
    miravolt_api::AssetEntity entity;
    entity.mutable_record()->set_assetdescription("Inlet Pump 2");
    // mutable_inspection() creates the message just by being called, so it runs only for a given
    // value; with std::nullopt the entity carries no inspection at all, not an empty one.
    if (inspection)
        *entity.mutable_inspection() = *inspection;
    return entity;
}

meta::ValuePtr inspectionValue(const miravolt_api::InspectionRecord &record)
{
    return meta::ObjectValue::of(std::make_shared<const miravolt_api::InspectionRecord>(record));
}

class CurrentInspectionSummaryTest : public AssetFormTest {
protected:
    // Queues one answer holding types 1 and 2. An answer serves a single read, so each read that
    // should succeed needs its own call first.
    void answerTypes()
    {
        miravolt_api::GetCodeListsResult answer;
        *answer.add_lists() = codeList(5, "InspectionType", {{1, "Condition survey", std::nullopt}, {2, "Visual check", std::nullopt}});
        reply(answer);
    }
};

TEST_F(CurrentInspectionSummaryTest, ShownBelow4310OnlyForASavedAssetThatNamesItsInspector)
{
    // Asks the registry's entry directly, on a record built by hand, so no form has to be loaded
    // for each version. Without an inspection the record lacks the field entirely.
    const auto hidden = [this](int id, std::optional<miravolt_api::InspectionRecord> inspection) {
        std::vector<meta::RecordFieldMap::Entry> fields;
        if (inspection)
            fields.emplace_back("Inspection", inspectionValue(*inspection));
        const meta::Record record = recordWith(objectKey(miravolt_api::ObjectType_Asset, id), meta::RecordFieldMap(fields));
        return entry(miravolt_api::ObjectType_Asset, "Inspection").hidden(&record);
    };
    // Differs from the shown 4.2.0 row in the inspector alone, so nothing else can account for
    // that row being hidden.
    miravolt_api::InspectionRecord noInspector = inspection();
    noInspector.clear_inspector();
    struct Case {
        std::string version;
        int id;
        std::optional<miravolt_api::InspectionRecord> inspection;
        bool hidden;
    };
    // The versions bracket the range in which the field shows: 4.0.1 is hidden and 4.0.2 shown,
    // 4.2.0 shown and 4.3.10 hidden. Version 4.1.0 lies inside the range, so there it is the id 0
    // of an unsaved asset that hides the field.
    for (const Case &c : {Case{"4.3.10", 4, inspection(), true}, Case{"4.4.3", 4, inspection(), true},
                          Case{"4.2.0", 4, inspection(), false}, Case{"4.2.0", 4, noInspector, true},
                          Case{"4.2.0", 4, std::nullopt, true}, Case{"4.1.0", 0, inspection(), true},
                          Case{"4.0.2", 4, inspection(), false}, Case{"4.0.1", 4, inspection(), true}}) {
        connect(c.version);
        EXPECT_EQ(hidden(c.id, c.inspection), c.hidden) << c.version << " asset " << c.id;
    }
}

TEST_F(CurrentInspectionSummaryTest, TheLinesOfTheInspection)
{
    connect("4.3.9");
    const auto form = openAsset(4, withInspection(inspection()), std::nullopt);
    // Queued once the form is open, so that the answer goes to the summary's read and not to one
    // made while the asset loads.
    answerTypes();
    CurrentInspectionSummary summary(form->state("Inspection"), codes);
    // The read ends only when pending events run, so the first answer is the loading text.
    EXPECT_EQ(summary.typeText(), CurrentInspectionSummary::loadingText);
    testing_support::processPendingEvents();
    EXPECT_EQ(summary.typeText(), "Condition survey");
    ASSERT_EQ(callsSinceOpen().size(), 1u);
    EXPECT_EQ(requestSinceOpen<miravolt_api::GetCodeListsQuery>(0).codelistname(0), "InspectionType");
    EXPECT_EQ(summary.dateText(), "Fri, Mar 1 2024");
    EXPECT_EQ(summary.inspector(), "Dana Reyes");
    EXPECT_EQ(summary.organisation(), "Water Services");
    EXPECT_EQ(summary.notes(), "Drive-end bearing noisy");
    EXPECT_FALSE(summary.notesShown());
    summary.tapNotes();
    EXPECT_TRUE(summary.notesShown());
    summary.tapNotes();
    EXPECT_FALSE(summary.notesShown());

    // The list is read afresh for each summary, even though the service holds it.
    answerTypes();
    CurrentInspectionSummary again(form->state("Inspection"), codes);
    testing_support::processPendingEvents();
    EXPECT_EQ(callsSinceOpen().size(), 2u);
    EXPECT_EQ(again.typeText(), "Condition survey");

    // Without an organisation, notes or date: no "from" line, nothing to unfold, no date.
    miravolt_api::InspectionRecord sparse = inspection();
    sparse.clear_inspectororganisation();
    sparse.clear_inspectionnotes();
    sparse.clear_inspectiondate();
    // The existing summary follows the edit, because it takes these lines from the field's current
    // value. A cleared organisation gives an empty optional, while cleared notes and date give
    // empty strings.
    form->edit("Inspection", inspectionValue(sparse));
    EXPECT_FALSE(summary.organisation());
    EXPECT_EQ(summary.notes(), "");
    EXPECT_EQ(summary.dateText(), "");
}

TEST_F(CurrentInspectionSummaryTest, AChangedTypeShowsTheOldDescriptionOnceThenReadsTheListAgain)
{
    connect("4.3.9");
    const auto form = openAsset(4, withInspection(inspection()), std::nullopt);
    answerTypes();
    CurrentInspectionSummary summary(form->state("Inspection"), codes);
    testing_support::processPendingEvents();
    ASSERT_EQ(summary.typeText(), "Condition survey");

    form->edit("Inspection", inspectionValue(inspection(2)));
    answerTypes();
    // typeText() changes state as it answers: the first call after the edit returns the
    // description it had, the second already reports loading. The number of calls before the
    // events run therefore matters.
    EXPECT_EQ(summary.typeText(), "Condition survey") << "the old description, this once";
    EXPECT_EQ(summary.typeText(), CurrentInspectionSummary::loadingText);
    testing_support::processPendingEvents();
    EXPECT_EQ(summary.typeText(), "Visual check");
    EXPECT_EQ(callsSinceOpen().size(), 2u);

    // A type the list lacks has no line.
    form->edit("Inspection", inspectionValue(inspection(7)));
    answerTypes();
    // This discarded call uses up the one return of the old description; without it the check
    // below would get "Visual check" instead of an empty result.
    summary.typeText();
    testing_support::processPendingEvents();
    EXPECT_FALSE(summary.typeText());
}

TEST_F(CurrentInspectionSummaryTest, AListThatCannotBeReadLeavesTheTypeLoading)
{
    connect("4.3.9");
    const auto form = openAsset(4, withInspection(inspection()), std::nullopt);
    // No answer is queued: the read fails.
    CurrentInspectionSummary summary(form->state("Inspection"), codes);
    // Running the events lets the read fail; before that the loading text would show in any case.
    testing_support::processPendingEvents();
    EXPECT_EQ(summary.typeText(), CurrentInspectionSummary::loadingText);
    EXPECT_FALSE(summary.loaded());
    EXPECT_EQ(summary.inspector(), "Dana Reyes") << "the other lines show all the same";
}

} // namespace
