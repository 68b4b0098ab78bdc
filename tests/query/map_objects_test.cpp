// The spatial query of a map layer, the merge of streamed map answers with their progress,
// and the conversion of old record-set answers into map objects.
#include "query/context_query.h"
#include "query/map_objects.h"
#include "query/query_dependencies.h"

#include "query_session.h"

#include <google/protobuf/text_format.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using miravolt_api::FindMapObjectsResult;
using query::ContextQuery;
using query::MapLayer;
using query::MapObjectsAccumulator;

template <typename Message>
Message parse(const std::string &text)
{
    Message message;
    if (!google::protobuf::TextFormat::ParseFromString(text, &message))
        throw std::invalid_argument("bad fixture text: " + text);
    return message;
}

// A progress notifier that keeps every publication and shows the last one's text.
class RecordingMapProgress final : public query::MapLoadProgress {
public:
    explicit RecordingMapProgress(std::string text) : text(std::move(text)) {}
    std::string currentText() const override { return text; }
    void publish(double fraction, std::string published) override
    {
        text = published;
        publications.emplace_back(fraction, std::move(published));
    }

    std::string text;
    std::vector<std::pair<double, std::string>> publications;
};

MapLayer mapLayer(const std::string &name, int order)
{
    MapLayer layer;
    layer.userViewFilter.set_filtername(name);
    layer.mapViewFilter.set_order(order);
    return layer;
}

// A chunk with one object per group given, in order.
FindMapObjectsResult chunkOfGroups(const std::vector<int> &groups)
{
    FindMapObjectsResult chunk;
    for (const int group : groups) {
        miravolt_api::MapObject *object = chunk.mutable_mapobjectsrecordset()->add_objects();
        object->set_group(group);
        object->set_wkt("POINT(1 2)");
    }
    return chunk;
}

// --- createFindQuery -------------------------------------------------------------------

class CreateFindQueryTest : public ::testing::Test {
protected:
    void connect(const std::string &apiVersion) { session.connectOffline({.apiVersion = apiVersion}); }

    query_testing::ConnectedSession session;
};

TEST_F(CreateFindQueryTest, StartsFromTheFindQueryWithTheMapLimitAndTheZoomWhenGiven)
{
    connect("4.4.3");
    miravolt_api::Criteria extra;
    extra.add_items()->mutable_fields()->add_items()->set_fieldname("ForecastDate");
    ContextQuery query = ContextQuery::forContext(
        "Assets", {.additionalParameter = extra,
                   .parameterObjectKey = parse<miravolt_api::ObjectKey>("objectType: ObjectType_Asset int32Value: 3"),
                   .withoutDefaultCriteria = true});
    query.andAllFields({parse<miravolt_api::FieldCriterion>("FieldName: \"Name\"")});

    const miravolt_api::FindQuery plain = query.createFindQuery(std::nullopt, std::nullopt, {});
    miravolt_api::FindQuery expected = query.findQuery(10000);
    EXPECT_EQ(plain.SerializeAsString(), expected.SerializeAsString()) << plain.ShortDebugString();
    EXPECT_FALSE(plain.has_zoomlevel());
    EXPECT_FALSE(plain.has_withinbounds());

    const miravolt_api::FindQuery zoomed = query.createFindQuery(std::nullopt, 14, {});
    expected.set_zoomlevel(14);
    EXPECT_EQ(zoomed.SerializeAsString(), expected.SerializeAsString());
}

TEST_F(CreateFindQueryTest, BoundsGoSouthWestFirstAndEmptyOnesAreLeftOut)
{
    connect("4.4.3");
    const ContextQuery query(ContextQuery::Parts{.mapViewID = 7});
    const meta::LatLngBounds auckland(meta::LatLng{-36.80, 174.80}, meta::LatLng{-36.90, 174.70});
    const miravolt_api::FindQuery sent = query.createFindQuery(auckland, std::nullopt, {});
    ASSERT_TRUE(sent.has_withinbounds());
    EXPECT_DOUBLE_EQ(sent.withinbounds().lat1(), -36.90);
    EXPECT_DOUBLE_EQ(sent.withinbounds().lat2(), -36.80);
    EXPECT_DOUBLE_EQ(sent.withinbounds().lng1(), 174.70);
    EXPECT_DOUBLE_EQ(sent.withinbounds().lng2(), 174.80);
    EXPECT_EQ(sent.mapviewid(), 7);

    struct Case {
        const char *name;
        meta::LatLngBounds bounds;
    };
    const std::vector<Case> empty{
        {"centre at latitude 0.004", meta::LatLngBounds(meta::LatLng{-1, 170}, meta::LatLng{1.008, 171})},
        {"centre at longitude -0.003", meta::LatLngBounds(meta::LatLng{-37, -1}, meta::LatLng{-36, 0.994})},
    };
    for (const Case &c : empty)
        EXPECT_FALSE(query.createFindQuery(c.bounds, std::nullopt, {}).has_withinbounds()) << c.name;
    const meta::LatLngBounds offEquator(meta::LatLng{-1, 170}, meta::LatLng{1.02, 171});
    EXPECT_TRUE(query.createFindQuery(offEquator, std::nullopt, {}).has_withinbounds());
}

TEST_F(CreateFindQueryTest, SelectedLayersOnlyFromApi416AndOnlyWhenAnyAreSelected)
{
    const ContextQuery query(ContextQuery::Parts{.mapViewID = 7});
    connect("4.1.5");
    EXPECT_EQ(query.createFindQuery(std::nullopt, std::nullopt, {12, 40}).selectedfilterids_size(), 0);
    connect("4.1.6");
    const miravolt_api::FindQuery selected = query.createFindQuery(std::nullopt, std::nullopt, {40, 12});
    ASSERT_EQ(selected.selectedfilterids_size(), 2);
    EXPECT_EQ(selected.selectedfilterids(0), 12);
    EXPECT_EQ(selected.selectedfilterids(1), 40);
    EXPECT_EQ(query.createFindQuery(std::nullopt, std::nullopt, {}).selectedfilterids_size(), 0);
}

// --- merging streamed chunks -----------------------------------------------------------

TEST(MapObjectsAccumulatorTest, MergesChunksInArrivalOrder)
{
    MapObjectsAccumulator accumulator;
    accumulator.add(parse<FindMapObjectsResult>(R"pb(
        MapObjectsRecordSet {
          Objects { ObjectName: "a" Group: 1 } Objects { ObjectName: "b" Group: 1 }
          ContextDescriptorsForGroups { Context: "Assets" FilterID: 12 }
          QueryStatisticsForGroups { key: 1 value { QueryTime: 5 Limit: 100 } }
          Count: 2
        }
        X_RelatedContexts { Context: "Assets" FilterID: 12 }
        FilterName { value: "first" })pb"));
    accumulator.add(parse<FindMapObjectsResult>(R"pb(
        MapObjectsRecordSet {
          Objects { ObjectName: "a" Group: 1 } Objects { ObjectName: "c" Group: 2 }
          ContextDescriptorsForGroups { Context: "Assets" FilterID: 12 }
          ContextDescriptorsForGroups { Context: "Assets" FilterID: 40 }
          QueryStatisticsForGroups { key: 1 value { QueryTime: 9 Limit: 9 } }
          QueryStatisticsForGroups { key: 2 value { QueryTime: 7 Limit: 100 } }
          Count: 3
          ContextDescriptor { Context: "Ignored" }
          WithInBounds { lat1: 1 }
        }
        X_RelatedContexts { Context: "Assets" FilterID: 12 }
        X_RelatedContexts { Context: "Assets" FilterID: 40 }
        FilterName { value: "second" })pb"));

    const FindMapObjectsResult &merged = accumulator.result();
    const miravolt_api::MapObjectsRecordSet &set = merged.mapobjectsrecordset();
    ASSERT_EQ(set.objects_size(), 4);
    EXPECT_EQ(set.objects(0).objectname(), "a");
    EXPECT_EQ(set.objects(1).objectname(), "b");
    EXPECT_EQ(set.objects(2).objectname(), "a");
    EXPECT_EQ(set.objects(3).objectname(), "c");
    EXPECT_EQ(set.count(), 5);
    EXPECT_EQ(merged.filtername().value(), "second");
    ASSERT_EQ(merged.x_relatedcontexts_size(), 2);
    EXPECT_EQ(merged.x_relatedcontexts(1).filterid(), 40);
    ASSERT_EQ(set.contextdescriptorsforgroups_size(), 2);
    EXPECT_EQ(set.contextdescriptorsforgroups(0).filterid(), 12);
    EXPECT_EQ(set.contextdescriptorsforgroups(1).filterid(), 40);
    EXPECT_EQ(set.querystatisticsforgroups().at(1).querytime(), 5);
    EXPECT_EQ(set.querystatisticsforgroups().at(2).querytime(), 7);
    EXPECT_FALSE(set.has_contextdescriptor());
    EXPECT_FALSE(set.has_withinbounds());
    EXPECT_TRUE(accumulator.anyObjects());

    // The last chunk's filter name wins also when it has none.
    accumulator.add(FindMapObjectsResult());
    EXPECT_FALSE(accumulator.result().has_filtername());
    EXPECT_EQ(accumulator.result().mapobjectsrecordset().count(), 5);
}

TEST(MapObjectsAccumulatorTest, PlainContextLayersKeepTheirOwnDescriptors)
{
    // Layers that are list contexts all have filter id 0: their context tells them apart.
    MapObjectsAccumulator accumulator;
    accumulator.add(parse<FindMapObjectsResult>(R"pb(
        MapObjectsRecordSet { ContextDescriptorsForGroups { Context: "Assets" } }
        X_RelatedContexts { Context: "Assets" })pb"));
    accumulator.add(parse<FindMapObjectsResult>(R"pb(
        MapObjectsRecordSet { ContextDescriptorsForGroups { Context: "Actions" }
                              ContextDescriptorsForGroups { Context: "Assets" } }
        X_RelatedContexts { Context: "Actions" } X_RelatedContexts { Context: "Assets" })pb"));
    const FindMapObjectsResult &merged = accumulator.result();
    ASSERT_EQ(merged.mapobjectsrecordset().contextdescriptorsforgroups_size(), 2);
    EXPECT_EQ(merged.mapobjectsrecordset().contextdescriptorsforgroups(1).context(), "Actions");
    ASSERT_EQ(merged.x_relatedcontexts_size(), 2);
    EXPECT_FALSE(accumulator.anyObjects());
}

TEST(MapObjectsAccumulatorTest, PublishesTheProgressOfEachLayer)
{
    const auto progress = std::make_shared<RecordingMapProgress>(": Pumps ...");
    MapObjectsAccumulator accumulator({mapLayer("Pumps", 1), mapLayer("Valves", 2)}, 2, progress);

    accumulator.add(chunkOfGroups({1, 2}));
    accumulator.add(chunkOfGroups({1}));
    accumulator.add(FindMapObjectsResult()); // no objects: nothing
    accumulator.add(chunkOfGroups({9}));     // no layer of that group: nothing
    accumulator.add(chunkOfGroups({2, 1}));
    accumulator.add(chunkOfGroups({2}));

    const std::vector<std::pair<double, std::string>> expected{
        {0.5, ": Pumps ..."}, {0.5, ": Pumps ..."}, {1.0, ": Valves ..."}, {1.0, ": Valves ..."}};
    EXPECT_EQ(progress->publications, expected);
    EXPECT_EQ(accumulator.result().mapobjectsrecordset().objects_size(), 7);
}

TEST(MapObjectsAccumulatorTest, NoProgressWithoutALayerCountAndLongNamesAreShortened)
{
    for (const std::optional<int> count : {std::optional<int>(), std::optional<int>(0)}) {
        const auto progress = std::make_shared<RecordingMapProgress>("");
        MapObjectsAccumulator accumulator({mapLayer("Pumps", 1)}, count, progress);
        accumulator.add(chunkOfGroups({1}));
        EXPECT_TRUE(progress->publications.empty());
    }

    const std::string long41(41, 'x');
    const auto progress = std::make_shared<RecordingMapProgress>("");
    MapObjectsAccumulator accumulator({mapLayer(long41, 1), mapLayer(std::string(40, 'y'), 2)}, 4, progress);
    accumulator.add(chunkOfGroups({1}));
    accumulator.add(chunkOfGroups({2}));
    ASSERT_EQ(progress->publications.size(), 2u);
    // The counter starts at 1 and the text names neither layer yet.
    EXPECT_EQ(progress->publications[0], std::make_pair(0.5, ": " + std::string(40, 'x') + "..."));
    EXPECT_EQ(progress->publications[1], std::make_pair(0.75, ": " + std::string(40, 'y') + " ..."));
}

// --- old record-set answers ------------------------------------------------------------

// Group 0: ID, __TITLE, GeographyData, MapStyle. Group 1: ID, __TITLE and no geography.
// Group 2: ID and LocationCoordinates, without title or style.
const char *legacyColumns = R"pb(
    columns { alias: "ID" group: 0 index: 0 }
    columns { alias: "__TITLE" group: 0 index: 1 }
    columns { alias: "GeographyData" group: 0 index: 2 }
    columns { alias: "MapStyle" group: 0 index: 3 }
    columns { alias: "ID" group: 1 index: 0 }
    columns { alias: "__TITLE" group: 1 index: 1 }
    columns { alias: "ID" group: 2 index: 0 }
    columns { alias: "LocationCoordinates" group: 2 index: 2 }
    contextDescriptor { Context: "Assets" }
    contextDescriptorsForGroups { Context: "Assets" FilterID: 12 }
    count: 99)pb";

struct LegacyRow {
    const char *name;
    const char *row;
    // The object it gives, in text form; empty: none.
    const char *object;
};

TEST(LegacyMapObjectsTest, EachRowGivesItsObjectOrNone)
{
    const std::vector<LegacyRow> rows{
        {"a line with its style",
         R"pb(columns { objectKeyValue { objectType: ObjectType_Asset int32Value: 6 } }
            columns { stringValue: "Trunk Main" }
            columns { geographyDataValue { wkt { value: "LINESTRING(0 0,1 1)" } } }
            columns { styleValue { StyleType: "line" } })pb",
         R"pb(ObjectKey { objectType: ObjectType_Asset int32Value: 6 } ObjectName: "Trunk Main"
            Wkt: "LINESTRING(0 0,1 1)" Group: 0 Style { StyleType: "line" })pb"},
        {"coordinates only",
         R"pb(columns { objectKeyValue { objectType: ObjectType_Asset int32Value: 3 } }
            columns { stringValue: "Pump" }
            columns { geographyDataValue { latitude: -33.8688 longitude: 151.2093 } })pb",
         R"pb(ObjectKey { objectType: ObjectType_Asset int32Value: 3 } ObjectName: "Pump"
            Wkt: "POINT(151.2093 -33.8688)" Group: 0)pb"},
        {"whole coordinates and an empty text",
         R"pb(columns { objectKeyValue { objectType: ObjectType_Asset int32Value: 4 } }
            columns { stringValue: "Valve" }
            columns { nGeographyDataValue { value { latitude: -33 longitude: 151 wkt { value: "" } } } })pb",
         R"pb(ObjectKey { objectType: ObjectType_Asset int32Value: 4 } ObjectName: "Valve"
            Wkt: "POINT(151 -33)" Group: 0)pb"},
        {"no place", R"pb(columns { int32Value: 5 } columns { stringValue: "Nowhere" }
                        columns { geographyDataValue { latitude: 1 } })pb",
         ""},
        {"no geography column in group 1",
         R"pb(group: 1 columns { int32Value: 8 } columns { stringValue: "Hidden" }
            columns { geographyDataValue { latitude: 1 longitude: 2 } })pb",
         ""},
        {"group 2 finds its own columns, without title",
         R"pb(group: 2 columns { objectKeyValue { objectType: ObjectType_Asset int32Value: 9 } }
            columns { stringValue: "unused" } columns { geographyDataValue { latitude: 2 longitude: 3 } }
            columns { styleValue { StyleType: "not this group's" } })pb",
         R"pb(ObjectKey { objectType: ObjectType_Asset int32Value: 9 } ObjectName: "no title"
            Wkt: "POINT(3 2)" Group: 2)pb"},
        {"back in group 0", R"pb(group: 0 columns { int32Value: 1 } columns { stringValue: "Plant" }
                              columns { geographyDataValue { wkt { value: "POINT(7 8)" } } })pb",
         R"pb(ObjectName: "Plant" Wkt: "POINT(7 8)" Group: 0)pb"},
    };

    miravolt_api::FindResult answer;
    *answer.mutable_recordset() = parse<miravolt_api::RecordSet>(legacyColumns);
    answer.mutable_filtername()->set_value("Water network");
    std::vector<std::string> expected;
    for (const LegacyRow &row : rows) {
        *answer.mutable_recordset()->add_rows() = parse<miravolt_api::RecordRow>(row.row);
        if (*row.object)
            expected.push_back(parse<miravolt_api::MapObject>(row.object).ShortDebugString());
    }

    const FindMapObjectsResult converted = query::recordSetToMapObjectsRecordSet(answer);
    std::vector<std::string> objects;
    for (const miravolt_api::MapObject &object : converted.mapobjectsrecordset().objects())
        objects.push_back(object.ShortDebugString());
    EXPECT_EQ(objects, expected);

    const miravolt_api::MapObjectsRecordSet &set = converted.mapobjectsrecordset();
    EXPECT_EQ(set.contextdescriptor().context(), "Assets");
    ASSERT_EQ(set.contextdescriptorsforgroups_size(), 1);
    EXPECT_EQ(set.contextdescriptorsforgroups(0).filterid(), 12);
    EXPECT_EQ(converted.filtername().value(), "Water network");
    EXPECT_FALSE(set.has_count());
    EXPECT_EQ(converted.x_relatedcontexts_size(), 0);

    EXPECT_TRUE(query::recordSetToMapObjectsRecordSet(miravolt_api::FindResult())
                    .mapobjectsrecordset()
                    .objects()
                    .empty());
}

TEST(LegacyMapObjectsTest, PointsUseTheShortestFormThatReadsBack)
{
    EXPECT_EQ(query::wktPoint(151.2093, -33.8688), "POINT(151.2093 -33.8688)");
    EXPECT_EQ(query::wktPoint(151, -33), "POINT(151 -33)");
    EXPECT_EQ(query::wktPoint(0.1 + 0.2, 1e-7), "POINT(0.30000000000000004 1e-07)");
}

TEST(LegacyMapObjectsTest, RowsAreReadThroughTheInstalledReader)
{
    // A reader that sees every row as group 0 and one geography column.
    class AllGroupZero final : public query::RecordRowReader {
    public:
        int rowCount() const override { return 2; }
        int rowGroup(int) const override { return 0; }
        bool hasColumn(const std::string &alias, int) const override { return alias == "LocationCoordinates"; }
        AllGroupZero()
        {
            for (int row = 0; row < 2; ++row) {
                m_cells[row].mutable_geographydatavalue()->set_latitude(row);
                m_cells[row].mutable_geographydatavalue()->set_longitude(10);
            }
        }
        const miravolt_api::AnyValue *cell(int row, const std::string &alias, int) const override
        {
            if (alias != "LocationCoordinates" || row < 0 || row >= 2)
                return nullptr;
            return &m_cells[row];
        }

    private:
        miravolt_api::AnyValue m_cells[2];
    };
    query::QueryDependencies::install(
        {.recordRows = [](const miravolt_api::FindResult &) { return std::make_shared<const AllGroupZero>(); }});
    const FindMapObjectsResult converted = query::recordSetToMapObjectsRecordSet(miravolt_api::FindResult());
    query::QueryDependencies::install({});
    ASSERT_EQ(converted.mapobjectsrecordset().objects_size(), 2);
    EXPECT_EQ(converted.mapobjectsrecordset().objects(1).wkt(), "POINT(10 1)");
    EXPECT_EQ(converted.mapobjectsrecordset().objects(1).objectname(), "no title");
}

} // namespace
