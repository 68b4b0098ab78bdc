// Object summaries: titles of open records by type, the asset inspection title from cached
// headers, and summaries of record-set rows read through their reserved columns.
#include "record/object_summary.h"

#include "meta/values/attribute_set_value.h"
#include "meta/values/bad_value.h"
#include "record/header_collection.h"

#include "record_builders.h"
#include "record_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace {

using namespace record_testing;
using namespace miravolt_api;
using record::ObjectSummary;

std::string titleOf(const meta::Record &r)
{
    const auto summary = ObjectSummary::fromRecordState(r);
    return summary ? summary->title : "(no summary)";
}

TEST(ObjectSummaryTitles, OneRulePerType)
{
    const ObjectKey newContractor = meta::objectKeyFor(ObjectType_Contractor);
    const std::vector<std::pair<meta::Record, std::string>> cases{
        {loadedRecord(key(ObjectType_Asset, 12), {{"AssetDescription", text("Pump 3")}}), "Pump 3"},
        {loadedRecord(key(ObjectType_Asset, 12), {{"AssetDescription", std::make_shared<const meta::StringValue>(std::nullopt)}}),
         "Asset"},
        {loadedRecord(newContractor, {{"ContractorName", text("Brightline")}}), "Contractor"},
        {loadedRecord(key(ObjectType_Contractor, 2), {{"ContractorName", text("Brightline")}}), "Brightline"},
        {loadedRecord(key(ObjectType_Request, 1), {{"ReferenceID", text("R-7")}, {"RequestDetail", text("a\nb")}}),
         "R-7 - a b"},
        {loadedRecord(key(ObjectType_Request, 1), {{"ReferenceID", text("R-7")}}), "Request"},
        {loadedRecord(key(ObjectType_Settings, 1), {{"Anything", text("x")}}), "Settings 1"},
        {loadedRecord(key(ObjectType_AttributeSet, 4), {{"AttributeSet", std::make_shared<const meta::BadValue>("broken")}}),
         "Attribute Set"},
        {loadedRecord(key(ObjectType_ResourceL, 4), {{"ResourceDescription", text("Fitter")}}), "Fitter"},
        {loadedRecord(key(ObjectType_StandardAction, 4), {{"Other", text("x")}}), "StandardAction"},
        {loadedRecord(key(ObjectType_Hierarchy, 2), {{"HierarchyDescription", text("")}, {"CodeFieldDescription", text("Zones")}}),
         "Zones"},
        {loadedRecord(key(ObjectType_BatchValuation, 0), {{"Other", text("x")}}), "Batch Valuation"},
        {meta::Record::empty(meta::RecordKey(meta::RecordType::Object, key(ObjectType_Asset, 12))), "(no summary)"},
    };
    for (const auto &[r, expected] : cases)
        EXPECT_EQ(titleOf(r), expected) << r.recordKey().toString();

    auto attributeSet = std::make_shared<AttributeSet>();
    attributeSet->set_attributedescription("Pumps");
    EXPECT_EQ(titleOf(loadedRecord(key(ObjectType_AttributeSet, 4),
                             {{"AttributeSet", std::make_shared<const meta::AttributeSetValue>(attributeSet)}})),
              "Pumps");
    EXPECT_EQ(record::getTitleFromRecord().size(), 31u);
}

TEST(ObjectSummaryTitles, APendingChangeIsPartOfTheTitle)
{
    const meta::Record loaded = loadedRecord(key(ObjectType_Asset, 12), {{"AssetDescription", text("Pump 3")}});
    meta::ChangeMap changes;
    changes.set("AssetDescription", std::make_shared<const meta::Update>(text("Pump 4")));
    EXPECT_EQ(titleOf(loaded.updated(changes)), "Pump 4");
}

TEST(ObjectSummaryTitles, AssetInspectionFromCachedHeaders)
{
    auto &collection = record::headerCollection();
    collection.clear();
    const auto inspection = [](std::vector<meta::RecordFieldMap::Entry> fields) {
        return loadedRecord(key(ObjectType_AssetInspection, 9), std::move(fields));
    };
    EXPECT_EQ(titleOf(inspection({{"StdInspectionID", integer(4)}, {"AssetID", integer(3)}})), "AssetInspection");
    collection.put(header(ObjectType_Asset, 3, "Inlet Pump 1"));
    EXPECT_EQ(titleOf(inspection({{"StdInspectionID", integer(4)}, {"AssetID", integer(3)}})),
              "AssetInspection - Inlet Pump 1");
    collection.put(header(ObjectType_StandardInspection, 4, "Annual check"));
    EXPECT_EQ(titleOf(inspection({{"StdInspectionID", integer(4)}, {"AssetID", integer(3)}})),
              "Annual check - Inlet Pump 1");
    EXPECT_EQ(titleOf(inspection({{"StdInspectionID", integer(4)}})), "Annual check");
    EXPECT_EQ(titleOf(inspection({{"AssetID", integer(3)}})), "AssetInspection");
    collection.clear();
}

// Cells of rows by column and group.
class FakeRows final : public record::RowCells {
public:
    std::map<std::tuple<int, std::string, int>, AnyValue> cells;

    void set(const std::string &column, AnyValue value, int group = 0) { cells[{0, column, group}] = std::move(value); }

    const AnyValue *cell(int row, const std::string &column, int columnGroup) const override
    {
        const auto found = cells.find({row, column, columnGroup});
        return found == cells.end() ? nullptr : &found->second;
    }
};

AnyValue textCell(std::string value)
{
    AnyValue cell;
    cell.set_stringvalue(std::move(value));
    return cell;
}

AnyValue keyCell(ObjectKey value)
{
    AnyValue cell;
    *cell.mutable_objectkeyvalue() = std::move(value);
    return cell;
}

AnyValue intCell(int value)
{
    AnyValue cell;
    cell.set_int32value(value);
    return cell;
}

AnyValue boolCell(bool value)
{
    AnyValue cell;
    cell.set_booleanvalue(value);
    return cell;
}

ObjectKey stringKey(ObjectType type, std::string value)
{
    ObjectKey out;
    out.set_objecttype(type);
    out.set_stringvalue(std::move(value));
    return out;
}

class ObjectSummaryRows : public RecordServiceTest {};

TEST_F(ObjectSummaryRows, ReservedColumns)
{
    FakeRows rows;
    EXPECT_EQ(ObjectSummary::fromListModel(rows, 0).title, "no title");
    EXPECT_FALSE(ObjectSummary::fromListModel(rows, 0).objectKey);

    rows.set("ID", keyCell(key(ObjectType_Asset, 3)));
    rows.set("__TITLE", textCell("Inlet Pump 1"));
    rows.set("__SUBTITLE1", textCell("Pump"));
    rows.set("__SUBTITLE3", textCell("never shown"));
    rows.set("__DONE", intCell(1));
    const ObjectSummary summary = ObjectSummary::fromListModel(rows, 0);
    EXPECT_EQ(summary.objectKey->int32value(), 3);
    EXPECT_EQ(summary.title, "Inlet Pump 1");
    EXPECT_EQ(summary.subtitles, std::vector<std::string>{"Pump"});
    EXPECT_TRUE(summary.done);
    rows.set("__DONE", boolCell(true));
    EXPECT_TRUE(ObjectSummary::fromListModel(rows, 0).done);
    rows.set("__DONE", intCell(2));
    EXPECT_FALSE(ObjectSummary::fromListModel(rows, 0).done);
}

TEST_F(ObjectSummaryRows, IconsAndTheirVersionGate)
{
    FakeRows rows;
    const std::string pump = R"({"icon":"pump"})";
    const std::string valve = R"({"icon":"valve"})";
    rows.set("__IconData", textCell(valve));
    rows.set("__AssetIcon", textCell(pump));
    EXPECT_EQ(ObjectSummary::fromListModel(rows, 0).icon, (record::IconDescription{pump, 18}));
    rows.set("__AssetIcon", textCell("not json"));
    EXPECT_EQ(ObjectSummary::fromListModel(rows, 0).icon, (record::IconDescription{valve, 18}));
    rows.set("__AssetIcon", textCell(R"({"icon":)" + std::string(64, '[') + std::string(64, ']') + "}"));
    EXPECT_EQ(ObjectSummary::fromListModel(rows, 0).icon, (record::IconDescription{valve, 18}));
    rows.set("__AssetIcon", textCell(""));
    EXPECT_EQ(ObjectSummary::fromListModel(rows, 0).icon, (record::IconDescription{valve, 18}));
    connect("4.3.6");
    EXPECT_FALSE(ObjectSummary::fromListModel(rows, 0).icon);
}

TEST_F(ObjectSummaryRows, TheDefectOfAnInspectionRow)
{
    FakeRows rows;
    rows.set("ID", keyCell(key(ObjectType_Inspection, 8)));
    rows.set("DefectID", intCell(5), 1);
    rows.set("ID", keyCell(key(ObjectType_Asset, 8)), 1);
    const auto second = ObjectSummary::fromListModel(rows, 0, 1).objectKey2;
    ASSERT_TRUE(second);
    EXPECT_EQ(second->objecttype(), ObjectType_Defect);
    EXPECT_EQ(second->int32value(), 5);
    // "DefectID" is read in the given group only.
    EXPECT_FALSE(ObjectSummary::fromListModel(rows, 0, 0).objectKey2);
    rows.set("ID", keyCell(key(ObjectType_Asset, 8)));
    EXPECT_FALSE(ObjectSummary::fromListModel(rows, 0, 1).objectKey2);
    rows.set("ID", keyCell(key(ObjectType_Inspection, 8)));
    connect("4.1.20");
    EXPECT_FALSE(ObjectSummary::fromListModel(rows, 0, 1).objectKey2);
}

TEST_F(ObjectSummaryRows, CompositeIdsNameTheObjectByTheirFirstPart)
{
    FakeRows rows;
    const std::vector<std::pair<std::string, std::string>> cases{
        {"12,34", "int 12"}, {"12,x", "string 12,x"}, {"x", "string x"}};
    for (const auto &[id, expected] : cases) {
        rows.set("ID", keyCell(stringKey(ObjectType_Asset, id)));
        const ObjectKey repaired = *ObjectSummary::fromListModel(rows, 0).objectKey;
        EXPECT_EQ(repaired.has_int32value() ? "int " + std::to_string(repaired.int32value())
                                            : "string " + repaired.stringvalue(),
                  expected);
        // The row's own cell is left as it was.
        EXPECT_EQ(rows.cell(0, "ID", 0)->objectkeyvalue().stringvalue(), id);
    }

    using Ids = std::optional<std::vector<std::int32_t>>;
    EXPECT_EQ(ObjectSummary::tryParseCompositeKey(""), Ids());
    EXPECT_EQ(ObjectSummary::tryParseCompositeKey("5"), Ids(std::vector<std::int32_t>{5}));
    EXPECT_EQ(ObjectSummary::tryParseCompositeKey("abc"), Ids(std::vector<std::int32_t>{}));
    EXPECT_EQ(ObjectSummary::tryParseCompositeKey("1,abc"), Ids());
    EXPECT_EQ(ObjectSummary::tryParseCompositeKey("12,34"), Ids(std::vector<std::int32_t>{12, 34}));
}

} // namespace
