// The record data source: column lookups by group and alias, the alias rules, its text form,
// the predefined filters, appended rows, shared pages and the contractor redaction of action
// cells.
#include "lists/record_data_source.h"
#include "query/map_objects.h"

#include "record_set_builder.h"
#include "support/fixture_session.h"

#include <gtest/gtest.h>

namespace {

using namespace lists_testing;
using lists::RecordDataSource;
using namespace miravolt_api;

AnyValue geography(double longitude, double latitude)
{
    AnyValue v;
    v.mutable_geographydatavalue()->set_longitude(longitude);
    v.mutable_geographydatavalue()->set_latitude(latitude);
    return v;
}

std::string formatted(const std::optional<lists::DisplayFieldState> &state)
{
    return state && state->value ? state->value->formattedValue() : "<none>";
}

TEST(RecordDataSourceTest, LooksColumnsUpByGroupAndAliasInAnyCase)
{
    const auto source = RecordDataSource::create(RecordSetBuilder()
                                                     .identity(ObjectType_Asset)
                                                     .column("GeographyData", ValueType_GeographyData)
                                                     .column("AssetID")
                                                     .column("Caption", ValueType_String, 1)
                                                     .column("Größe")
                                                     .row({key(ObjectType_Asset, 3), geography(174.7, -36.8), text("P-1"), text(""),
                                                           text("DN 150")})
                                                     .build());
    const std::optional<lists::DisplayFieldState> found = source->get(0, "GEOGRAPHYDATA");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->field.name(), "GeographyData");
    EXPECT_FALSE(found->value->isUnset());
    EXPECT_FALSE(source->get(0, "GeographyData", 1));
    EXPECT_EQ(formatted(source->get(0, "assetid")), "P-1");
    EXPECT_EQ(formatted(source->get(0, "GRÖßE")), "DN 150") << "an alias beyond ASCII in any case";
    EXPECT_EQ(formatted(source->get(0, "größe")), "DN 150");
    EXPECT_TRUE(source->get(0, "CAPTION", 1));
    EXPECT_FALSE(source->get(1, "AssetID"));
    EXPECT_EQ(source->objectType(), ObjectType_Asset);

    const auto noRows = RecordDataSource::create(RecordSetBuilder().column("AssetID").build());
    EXPECT_FALSE(noRows->get(0, "AssetID"));
    EXPECT_TRUE(noRows->loaded());
    EXPECT_EQ(noRows->objectType(), ObjectType_None);
    EXPECT_TRUE(RecordDataSource::create(RecordSet())->notLoaded());
    EXPECT_TRUE(RecordDataSource::none()->notLoaded());
    EXPECT_TRUE(RecordDataSource::none()->lookupFields(0).empty());
    EXPECT_FALSE(RecordDataSource::none()->any());
}

TEST(RecordDataSourceTest, ReadsOldMapAnswersRowByRowAndGroupByGroup)
{
    // Group 1 has its own identity and a location column spelled in lower case.
    const auto source = RecordDataSource::create(RecordSetBuilder()
                                                     .identity(ObjectType_Asset)
                                                     .column("__TITLE")
                                                     .column("GeographyData", ValueType_GeographyData)
                                                     .related("ID", ObjectType_Action, "ID", 1)
                                                     .column("locationcoordinates", ValueType_GeographyData, 1)
                                                     .row({key(ObjectType_Asset, 3), text("Pump"), geography(174.7, -36.8)})
                                                     .row({key(ObjectType_Asset, 4), text("Nowhere")})
                                                     .row({AnyValue(), AnyValue(), AnyValue(), key(ObjectType_Action, 9),
                                                           geography(1, 2)},
                                                          1)
                                                     .build());
    EXPECT_EQ(source->rowCount(), 3);
    EXPECT_EQ(source->rowGroup(2), 1);
    EXPECT_TRUE(source->hasColumn("LocationCoordinates", 1));
    EXPECT_FALSE(source->hasColumn("LocationCoordinates", 0));

    const std::vector<MapObject> objects = query::toMapObjects(*source);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].objectname(), "Pump");
    EXPECT_EQ(objects[0].wkt(), "POINT(174.7 -36.8)");
    EXPECT_EQ(objects[0].objectkey().int32value(), 3);
    EXPECT_EQ(objects[1].group(), 1);
    EXPECT_EQ(objects[1].wkt(), "POINT(1 2)");
    EXPECT_EQ(objects[1].objectkey().objecttype(), ObjectType_Action);
}

TEST(RecordDataSourceTest, ShortRowsReadMissingCellsAsEmptyValuesOfTheirType)
{
    const auto source = RecordDataSource::create(
        RecordSetBuilder().column("AssetID").column("Count", ValueType_Int32).row({text("P-1")}).row({}).build());
    EXPECT_EQ(formatted(source->get(0, "Count")), "");
    EXPECT_EQ(formatted(source->get(1, "AssetID")), "");
    ASSERT_EQ(source->lookupFields(1).size(), 2u);
    EXPECT_TRUE(source->lookupFields(1)[1].value->isUnset());
}

TEST(RecordDataSourceTest, ListsDisplayableColumnsAndFilterRelationsOfAGroup)
{
    const auto source = RecordDataSource::create(RecordSetBuilder()
                                                     .identity(ObjectType_Asset)
                                                     .column("__TITLE")
                                                     .related("__FilterKey", ObjectType_Filter, "FilterID")
                                                     .column("MapStyle")
                                                     .column("AssetID")
                                                     .column("Caption", ValueType_String, 1)
                                                     .build());
    std::vector<std::string> aliases;
    for (const RecordColumn *column : source->columnsForGroup(0))
        aliases.push_back(column->alias());
    EXPECT_EQ(aliases, (std::vector<std::string>{"__FilterKey", "AssetID"}));
    ASSERT_EQ(source->columnsForGroup(1).size(), 1u);
    EXPECT_EQ(source->columnsForGroup(1)[0]->alias(), "Caption");
}

TEST(RecordDataSourceTest, GeographyCountsOnlyOnRowsOfTheMainGroup)
{
    RecordSetBuilder builder;
    builder.column("GeographyData", ValueType_GeographyData).row({unknown()}).row({geography(1, 2)}, 1);
    EXPECT_FALSE(RecordDataSource::create(builder.build())->any());
    builder.row({geography(3, 4)});
    EXPECT_TRUE(RecordDataSource::create(builder.build())->any());
}

TEST(RecordDataSourceTest, AliasRules)
{
    const std::vector<std::string> hidden = {
        "GeometryData", "GeographyData", "LocationCoordinates", "DefectCompletedMapStyle", "DefectMapStyle",
        "InspMapStyle", "MapStyle", "DisposedIconFile", "IconFile", "ProposedIconFile", "FleetForecastNextLogMeter",
        "FleetForecastNextLogDue", "FleetForecastLastEntry", "FleetForecastLastEntryDate", "FleetForecastFirstEntry",
        "FleetForecastFirstEntryDate", "FleetForecastMinLogVal", "Forecast StdActionID", "FleetForecastMinStdActionID",
        "FleetForecastLogBookId", "FleetForecastMinStdActionDescription"};
    ASSERT_EQ(hidden.size(), 21u);
    for (const std::string &alias : hidden) {
        EXPECT_TRUE(lists::aliasIsHiddenField(alias)) << alias;
        EXPECT_FALSE(lists::fieldCanBeDisplayed(alias)) << alias;
    }
    const struct {
        const char *alias;
        bool notMetadata;
        bool displayed;
    } cases[] = {
        {"ID", false, false},    {"__TITLE", false, false}, {"__ContractorID", false, false},
        {"Id", true, true},      {"mapstyle", true, true},  {"ForecastStdActionID", true, true},
        {"AssetID", true, true}, {"_Single", true, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(lists::aliasIsNotMetadata(c.alias), c.notMetadata) << c.alias;
        EXPECT_EQ(lists::fieldCanBeDisplayed(c.alias), c.displayed) << c.alias;
    }
}

TEST(RecordDataSourceTest, TextFormAndPredefinedFilters)
{
    const RecordSet set = RecordSetBuilder()
                              .identity(ObjectType_Asset)
                              .column("AssetID")
                              .row({key(ObjectType_Asset, 1), text("A")})
                              .row({key(ObjectType_Asset, 2), text("B")})
                              .filter("Disposed", false)
                              .filter("Existing", true)
                              .filter("Planned", false)
                              .build();
    const auto source = RecordDataSource::create(set);
    EXPECT_EQ(source->toString(), "RecordDataSource(rows = 2, columns = [ ID, AssetID ], filters = [ Existing ])");
    EXPECT_EQ(source->selectedFilters(), (std::vector<std::string>{"Existing"}));
    EXPECT_EQ(source->filters(), (std::vector<std::string>{"Disposed", "Existing", "Planned"}));
    const auto chosen = RecordDataSource::create(set, std::vector<std::string>{"Planned", "Disposed"});
    EXPECT_EQ(chosen->selectedFilters(), (std::vector<std::string>{"Planned", "Disposed"}));
}

TEST(RecordDataSourceTest, AppendedRowsMoveInAndLeaveTheLoadedPageUnchanged)
{
    const RecordSet first = RecordSetBuilder().column("AssetID").row({text("A")}).build();
    const auto source = RecordDataSource::create(first);

    RecordSet *onArena = google::protobuf::Arena::CreateMessage<RecordSet>(source->arena());
    *onArena = RecordSetBuilder().column("AssetID").row({text("B")}).row({text("C")}).build();
    const RecordRow *moved = &onArena->rows(0);
    source->appendRows(*onArena);
    RecordSet onHeap = RecordSetBuilder().column("AssetID").row({text("D")}).build();
    source->appendRows(onHeap);

    EXPECT_EQ(source->count(), 4);
    EXPECT_EQ(&source->recordSet().rows(1), moved);
    EXPECT_EQ(onArena->rows_size(), 0);
    EXPECT_EQ(onHeap.rows_size(), 0);
    EXPECT_EQ(formatted(source->get(3, "AssetID")), "D");
    EXPECT_EQ(first.rows_size(), 1);
}

// A cached page is read where it is; sorting or appending changes the source's own copy only.
TEST(RecordDataSourceTest, ASharedPageIsReadInPlaceUntilTheSourceChangesItsRows)
{
    const auto shared = std::make_shared<const RecordSet>(
        RecordSetBuilder().column("AssetID").row({text("B")}).row({text("A")}).row({text("C")}).build());
    const auto sorted = RecordDataSource::create(shared);
    EXPECT_EQ(&sorted->recordSet(), shared.get());
    EXPECT_EQ(formatted(sorted->get(0, "assetid")), "B");
    // No sort column, or rows already in the order: nothing to copy.
    sorted->sortRowsBy(lists::SortParameters{"Assets", "", true});
    EXPECT_EQ(&sorted->recordSet(), shared.get());
    const auto inOrder = RecordDataSource::create(std::make_shared<const RecordSet>(
        RecordSetBuilder().column("AssetID").row({text("C")}).row({text("B")}).build()));
    const RecordSet *before = &inOrder->recordSet();
    inOrder->sortRowsBy(lists::SortParameters{"Assets", "AssetID", false});
    EXPECT_EQ(&inOrder->recordSet(), before);
    sorted->sortRowsBy(lists::SortParameters{"Assets", "AssetID", true});
    EXPECT_EQ(formatted(sorted->get(0, "AssetID")), "A");
    EXPECT_EQ(formatted(sorted->get(2, "AssetID")), "C");

    const auto appended = RecordDataSource::create(shared);
    RecordSet *onArena = google::protobuf::Arena::CreateMessage<RecordSet>(appended->arena());
    *onArena = RecordSetBuilder().column("AssetID").row({text("D")}).build();
    const RecordRow *moved = &onArena->rows(0);
    appended->appendRows(*onArena);
    EXPECT_EQ(appended->count(), 4);
    EXPECT_EQ(&appended->recordSet().rows(3), moved);
    EXPECT_EQ(formatted(appended->get(0, "AssetID")), "B");

    ASSERT_EQ(shared->rows_size(), 3);
    EXPECT_EQ(shared->rows(0).columns(0).stringvalue(), "B");
    EXPECT_EQ(sorted->count(), 3);
    EXPECT_TRUE(RecordDataSource::create(std::shared_ptr<const RecordSet>())->notLoaded());
}

// Rows of two actions, of contractor 2 and of contractor 1 with sub-contractor 2, and one of 1.
RecordSet actionRows()
{
    return RecordSetBuilder()
        .identity(ObjectType_Action)
        .column("__ContractorID", ValueType_Int32)
        .column("__SubContractorID", ValueType_Int32)
        .column("Actual Cost", ValueType_Number)
        .row({key(ObjectType_Action, 1), integer(2), unknown(), number(10)})
        .row({key(ObjectType_Action, 2), integer(1), integer(2), number(20)})
        .row({key(ObjectType_Action, 3), integer(1), integer(3), number(30)})
        .row({key(ObjectType_Action, 4)})
        .build();
}

TEST(RecordDataSourceTest, ContractorsSeeCostsOfTheirOwnActionsOnly)
{
    const auto source = RecordDataSource::create(actionRows());
    struct Case {
        std::string version;
        int contractor;
        ObjectType type;
        std::string column;
        std::vector<bool> shown; // rows 0 to 3
    };
    const std::vector<Case> cases = {
        {"4.2.1", 2, ObjectType_Action, "Actual Cost", {true, true, false, false}},
        {"4.2.1", 2, ObjectType_Action, "Est Quantity", {true, true, false, false}},
        {"4.4.3", 2, ObjectType_Action, "Actual Quantity", {true, true, false, false}},
        {"4.2.1", 3, ObjectType_Action, "Actual Cost", {false, false, true, false}},
        {"4.2.0", 2, ObjectType_Action, "Actual Cost", {true, true, true, true}},
        {"4.2.1", 0, ObjectType_Action, "Actual Cost", {true, true, true, true}},
        {"4.2.1", 2, ObjectType_Defect, "Actual Cost", {true, true, true, true}},
        {"4.2.1", 2, ObjectType_Action, "Description", {true, true, true, true}},
    };
    for (const Case &c : cases) {
        testing_support::ScopedSession session(testing_support::connectedSessionModel(
            QUrl(QStringLiteral("https://api.example.org")), QStringLiteral("T"),
            {.apiVersion = c.version, .contractorId = c.contractor}));
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(source->hideDetailsWhenContractorNotPermitted(row, c.type, c.column), c.shown[std::size_t(row)])
                << c.version << " contractor " << c.contractor << " " << c.column << " row " << row;
    }
}

} // namespace
