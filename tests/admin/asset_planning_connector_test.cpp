// The asset-planning (ZIRE+) connector without a display: which data columns the mappings
// offer, the mapping rows, the loading of a view's data over fake server calls, the cells the
// export converts, and the workbook it writes, read back by a spreadsheet reader.
#include "admin/asset_planning_connector.h"

#include "admin_tests_paths.h"
#include "api/helpers/info_notification.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "support/run_task.h"
#include "support/workbook_reader.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace asset_planning_connector_test {

using namespace admin::asset_planning;
using miravolt_api::RecordColumn;
using miravolt_api::RecordSet;
using testing_support::runTask;

// Without an alias the caption serves as both. A test that needs them to differ passes the alias
// too, as the priority parameter captioned "Failure consequence" with the alias "Param3" does. The
// index is the place of the column's value in each row, independent of where the column stands in
// the list.
RecordColumn connectorColumn(const std::string &caption, miravolt_api::ValueType type = miravolt_api::ValueType_String,
                             int index = 0, std::string alias = {})
{
    RecordColumn column;
    column.set_alias(alias.empty() ? caption : alias);
    column.set_caption(caption);
    column.set_valuetype(type);
    column.set_index(index);
    return column;
}

constexpr std::int64_t inspectedSeconds = 1772443800; // 2026-03-02 09:30 UTC

// A view's data: the columns listed in another order than the rows hold their values.
RecordSet connectorData()
{
    // The indices 0 to 9 are each used once but in mixed order. "ID" is listed first with index 3,
    // so its value is the fourth cell of a row; code that read by list position would take "Pumps"
    // for the ID.
    RecordSet set;
    *set.add_columns() = connectorColumn("ID", miravolt_api::ValueType_Int32, 3);
    *set.add_columns() = connectorColumn("Sub Category", miravolt_api::ValueType_String, 0);
    *set.add_columns() = connectorColumn("Asset Name", miravolt_api::ValueType_String, 5);
    *set.add_columns() = connectorColumn("location", miravolt_api::ValueType_String, 1);
    *set.add_columns() = connectorColumn("Material", miravolt_api::ValueType_String, 6);
    *set.add_columns() = connectorColumn("Condition(1-5)", miravolt_api::ValueType_Int32, 2);
    *set.add_columns() = connectorColumn("Param3", miravolt_api::ValueType_Int32, 4);
    *set.add_columns() = connectorColumn("x__internal", miravolt_api::ValueType_String, 7);
    *set.add_columns() = connectorColumn("Last Inspected", miravolt_api::ValueType_DateTime, 8);
    *set.add_columns() = connectorColumn("Parent", miravolt_api::ValueType_ObjectKey, 9);

    // Cells are added in index order, not in the order of the column list above. Condition, ID and
    // Param3 hold the different numbers 2, 1 and 3, so a mix-up between these integer columns
    // shows in the assertions.
    miravolt_api::RecordRow *full = set.add_rows();
    full->add_columns()->set_stringvalue("Pumps");
    full->add_columns()->set_stringvalue("Harbour Road");
    full->add_columns()->set_int32value(2);
    full->add_columns()->set_int32value(1);
    full->add_columns()->set_int32value(3);
    full->add_columns()->set_stringvalue("Inlet Pump 1");
    // A text starting with an equals sign would turn into a formula if the export handed it over
    // as one; the sheet and workbook tests both expect it back as plain text.
    full->add_columns()->set_stringvalue("=1+2");
    full->add_columns()->set_stringvalue("x");
    full->add_columns()->mutable_datetimevalue()->set_seconds(inspectedSeconds);
    // A key cell carries an object type and an id. Only the id is expected in the sheet, as the
    // number 42.
    miravolt_api::ObjectKey *parent = full->add_columns()->mutable_objectkeyvalue();
    parent->set_objecttype(miravolt_api::ObjectType_Asset);
    parent->set_int32value(42);

    miravolt_api::RecordRow *empty = set.add_rows();
    // Index 0 is "Sub Category", a string column. The digits check that the column's type, and not
    // the look of the value, decides the kind of cell.
    empty->add_columns()->set_stringvalue("12");
    // The other nine cells are present but unknown, so the row still has a cell at every index and
    // the export meets empty values rather than a short row.
    for (int index = 1; index < 10; ++index)
        empty->add_columns()->set_unknownvalue(true);
    return set;
}

// Both fake calls write into this object through a captured pointer, so it must stay in place and
// outlive each ConnectorState built from its service.
struct FakeConnectorServer {
    // Left unset, the call succeeds with no lists at all, which is a different case from a refused
    // call.
    std::optional<meta::Result<miravolt_api::GetCodeListsResult>> codeLists;
    std::vector<int> loads;
    // Used up from the front, one for each load. Once it is empty a load gets connectorData(), so
    // a test queues just the unusual answers and then falls back to the normal one.
    std::vector<meta::Result<RecordSet>> answers;
    miravolt_api::GetCodeListsQuery lastQuery;

    ConnectorService service()
    {
        ConnectorService fake;
        // The query is taken by value, so the coroutine holds its own copy. The captured pointer
        // is held by the lambda object and not by the coroutine, so the function has to live as
        // long as a call is running.
        fake.getCodeLists = [this](miravolt_api::GetCodeListsQuery query)
            -> QCoro::Task<meta::Result<miravolt_api::GetCodeListsResult>> {
            lastQuery = query;
            co_return codeLists.value_or(meta::Result<miravolt_api::GetCodeListsResult>::success({}));
        };
        fake.getDataForZirePlus = [this](int filterId) -> QCoro::Task<meta::Result<RecordSet>> {
            loads.push_back(filterId);
            // The answer is copied out before the queue changes, because erasing the front would
            // destroy the element it came from.
            meta::Result<RecordSet> answer = answers.empty() ? meta::Result<RecordSet>::success(connectorData())
                                                             : answers.front();
            // Erasing from an empty vector is undefined, so the default answer leaves the queue
            // alone.
            if (!answers.empty())
                answers.erase(answers.begin());
            co_return answer;
        };
        return fake;
    }

    // Lists come back for just two of the eight parameters asked for, with a gap at Param2, so the
    // candidates have to be built from the lists received and not from the names requested.
    static meta::Result<miravolt_api::GetCodeListsResult> twoParameters()
    {
        miravolt_api::GetCodeListsResult result;
        for (const auto &[name, description] :
             std::vector<std::pair<std::string, std::string>>{{"Param1", "Service importance"}, {"Param3", "Failure consequence"}}) {
            miravolt_api::CodeList *list = result.add_lists();
            list->mutable_codelistname()->set_value(name);
            list->set_description(description);
        }
        return meta::Result<miravolt_api::GetCodeListsResult>::success(result);
    }
};

// Collects what the connector posts as failures and as information, so that a test can count the
// messages. Both posters are installed through free functions and would outlast the test if they
// were not put back.
class Connector : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each setter hands back the poster it replaces, which is kept for TearDown.
        previousPoster = meta::setNotificationPoster([this](const meta::UnknownErrorNotification &n) { posted.push_back(n); });
        previousInfo = api::setInfoNotificationPoster([this](const api::InfoNotification &n) { infos.push_back(n); });
    }
    void TearDown() override
    {
        // The installed lambdas point to this fixture, which is destroyed after the test, so they
        // must be replaced before that.
        meta::setNotificationPoster(previousPoster);
        api::setInfoNotificationPoster(previousInfo);
    }

    // Keeps the order of the rows, so comparing the list checks their sequence as well as their
    // names.
    QStringList mappingNames(const ConnectorState &state)
    {
        QStringList names;
        for (const FieldsMapper &mapping : state.mappings())
            names << mapping.name;
        return names;
    }

    FakeConnectorServer server;
    std::vector<meta::UnknownErrorNotification> posted;
    std::vector<api::InfoNotification> infos;
    meta::NotificationPoster previousPoster;
    api::InfoNotificationPoster previousInfo;
};

TEST(ConnectorRules, ColumnsOfferedToTheViewMappings)
{
    // The pairs fix the limits of the rule: "Sub Category Code" is offered although it begins with
    // a header's name, and "param2" is offered while "Param2" is not, so the parameter names are
    // compared with their case.
    const std::vector<std::pair<std::string, bool>> cases{
        {"Sub Category Code", true}, {"Location", true},     {"x__internal", false},
        {"Asset Name", false},       {"Param2", false},      {"Condition(1-5)", false},
        {"ID", false},               {"param2", true},
    };
    for (const auto &[caption, offered] : cases)
        EXPECT_EQ(isValidColumn(connectorColumn(caption)), offered) << caption;
    EXPECT_EQ(zirePlusHeaders().size(), 13);
    EXPECT_EQ(noViewsText("Assets"), "No views for Assets");
    // The words are capitalised and joined, while a single word that already has its capital stays
    // as it is.
    EXPECT_EQ(noViewsText("asset inspections"), "No views for AssetInspections");
}

TEST_F(Connector, MappingRowsFollowThePriorityParameters)
{
    server.codeLists = FakeConnectorServer::twoParameters();
    ConnectorState state(server.service());
    runTask(state.start());
    // The start asks for all eight parameters by name, however many lists the server holds.
    ASSERT_EQ(server.lastQuery.codelistname_size(), 8);
    EXPECT_EQ(server.lastQuery.codelistname(0), "Param1");
    EXPECT_EQ(server.lastQuery.codelistname(7), "Param8");
    // The first three rows are there in any case, as the refused start below shows. The three
    // "(1-5)" rows depend on the priority parameters having arrived.
    EXPECT_EQ(mappingNames(state), (QStringList{"Sub Category", "Description 1/From", "Description 2/To", "Function(1-5)",
                                                 "Capacity/Utilisation(1-5)", "Criticality(1-5)"}));
    // Row 3 is the first priority row. Its candidates carry the code list's name as alias and its
    // description as caption, so the user sees the description while the alias still leads to the
    // data column.
    const auto &priorities = *state.mappings()[3].candidates;
    ASSERT_EQ(priorities.size(), 2u);
    EXPECT_EQ(priorities[1].alias(), "Param3");
    EXPECT_EQ(priorities[1].caption(), "Failure consequence");
    // Starting loads the parameters but no view data, so there is nothing to map or export yet.
    EXPECT_FALSE(state.showsGrid());
    EXPECT_FALSE(state.showsButtons());

    // A refused call still leaves a usable connector with the three fixed rows. The single post
    // comes from this second start, which also shows that the first one posted nothing.
    FakeConnectorServer refusing;
    refusing.codeLists = meta::Result<miravolt_api::GetCodeListsResult>(meta::Err(meta::ErrStatusCode::unhandled, "no lists"));
    ConnectorState plain(refusing.service());
    runTask(plain.start());
    EXPECT_EQ(mappingNames(plain), (QStringList{"Sub Category", "Description 1/From", "Description 2/To"}));
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(Connector, AViewsDataOffersItsValidColumnsByCaptionAndClearsThePicks)
{
    server.codeLists = FakeConnectorServer::twoParameters();
    ConnectorState state(server.service());
    runTask(state.start());
    runTask(state.chooseView("Pumps in poor condition", 12));
    // Choosing a view loads its data at once, with the view's id and exactly one call.
    EXPECT_EQ(server.loads, std::vector<int>{12});
    EXPECT_TRUE(state.showsGrid());
    EXPECT_TRUE(state.showsButtons());
    QStringList offered;
    for (const RecordColumn &column : state.viewColumns())
        offered << QString::fromStdString(column.caption());
    // Four of the ten columns remain. They are sorted without regard to case: "location" stands
    // between "Last Inspected" and "Material", where a plain byte order would put it after
    // "Parent".
    EXPECT_EQ(offered, (QStringList{"Last Inspected", "location", "Material", "Parent"}));

    // A pick names the row by its position and the column by its caption. Row 0 chooses among the
    // view's columns and row 3 among the priority parameters, so both sorts of candidates hold a
    // pick for the steps below.
    state.pick(0, "Material");
    state.pick(3, "Failure consequence");
    EXPECT_EQ(state.mappings()[0].chosen->caption(), "Material");
    // Kept for comparison: the number must stay the same while the columns do, and grow once new
    // columns arrive.
    const int generation = state.gridGeneration();

    // An answer without columns replaces the rows and keeps candidates and picks.
    RecordSet rowsOnly = connectorData();
    rowsOnly.clear_columns();
    server.answers = {meta::Result<RecordSet>::success(rowsOnly)};
    runTask(state.getSelectedViewData());
    EXPECT_EQ(state.viewColumns().size(), 4u);
    EXPECT_TRUE(state.mappings()[0].chosen);
    EXPECT_EQ(state.gridGeneration(), generation);

    // A failure keeps everything and posts the failure.
    server.answers = {meta::Result<RecordSet>(meta::Err(meta::ErrStatusCode::unhandled, "stream broke"))};
    runTask(state.getSelectedViewData());
    EXPECT_EQ(posted.size(), 1u);
    // The loading mark has to be taken back on the failing path too, or the page would go on
    // waiting.
    EXPECT_FALSE(state.loading());
    EXPECT_TRUE(state.mappings()[0].chosen);

    // "Refresh" with columns clears every pick and makes the grid anew.
    runTask(state.getSelectedViewData());
    // The queued answers are used up, so this load got the full data with its columns. The loop
    // covers the priority row as well, whose candidates did not come from the view.
    for (const FieldsMapper &mapping : state.mappings())
        EXPECT_FALSE(mapping.chosen) << mapping.name.toStdString();
    EXPECT_GT(state.gridGeneration(), generation);
}

TEST_F(Connector, APickOfASharedCaptionTakesTheFirstCandidate)
{
    // A pick carries just a caption, so two columns that share one cannot be told apart by it. The
    // different aliases show which of them was taken.
    auto candidates = std::make_shared<std::vector<RecordColumn>>();
    candidates->push_back(connectorColumn("Location", miravolt_api::ValueType_String, 0, "SiteLocation"));
    candidates->push_back(connectorColumn("Location", miravolt_api::ValueType_String, 1, "OtherLocation"));
    const FieldsMapper mapping{"Sub Category", candidates, std::nullopt};
    EXPECT_EQ(candidateOf(mapping, "Location")->alias(), "SiteLocation");
    EXPECT_FALSE(candidateOf(mapping, "Nowhere"));
}

TEST_F(Connector, CellsComeFromThePickedOrTheHeadersOwnColumn)
{
    const RecordSet data = connectorData();
    // The indices 6 and 9 match those in connectorData(). The three view rows share this one list
    // through the pointer.
    auto viewColumns = std::make_shared<std::vector<RecordColumn>>(std::vector<RecordColumn>{
        connectorColumn("Material", miravolt_api::ValueType_String, 6), connectorColumn("Parent", miravolt_api::ValueType_ObjectKey, 9)});
    // Index 0 does not say where the value lies: at index 0 the row holds "Pumps". The export has
    // to go by the alias "Param3" to the data column of that caption, at index 4.
    auto priorities = std::make_shared<std::vector<RecordColumn>>(
        std::vector<RecordColumn>{connectorColumn("Failure consequence", miravolt_api::ValueType_String, 0, "Param3")});
    // The cases side by side: a row without a pick, two picked view columns, and a picked
    // parameter. Capacity and Criticality have no row here at all.
    std::vector<FieldsMapper> mappings{
        {"Sub Category", viewColumns, std::nullopt},
        {"Description 1/From", viewColumns, viewColumns->at(0)},
        {"Description 2/To", viewColumns, viewColumns->at(1)},
        {"Function(1-5)", priorities, priorities->at(0)},
    };
    const ZirePlusSheet sheet = zirePlusSheet(data, mappings);
    ASSERT_EQ(sheet.captions.size(), 13u);
    EXPECT_EQ(sheet.captions[0], "Asset ID");
    ASSERT_EQ(sheet.rows.size(), 2u);
    using Kind = commands::WorkbookCell::Kind;
    // Positions follow the thirteen headers. Asset ID, for example, is filled from the column
    // captioned "ID": its index is 3, and the fourth cell of the row holds 1.
    const auto &full = sheet.rows[0];
    EXPECT_EQ(full[0].number, 1) << "ID is read at the column's index, not its place";
    EXPECT_EQ(full[1].text, "Pumps") << "an unmapped Sub Category reads its own column";
    EXPECT_EQ(full[2].text, "Inlet Pump 1");
    EXPECT_EQ(full[3].text, "=1+2") << "a formula's text stays text";
    EXPECT_EQ(full[4].number, 42) << "a key gives its id";
    EXPECT_EQ(full[5].kind, Kind::text);
    EXPECT_EQ(full[5].text, "") << "no column captioned Year Acquired: the empty text";
    EXPECT_EQ(full[9].number, 2);
    EXPECT_EQ(full[10].number, 3) << "a picked priority parameter reads the column captioned by its alias";
    EXPECT_EQ(full[12].text, "") << "Criticality without a mapping row nor a column";
    const auto &empty = sheet.rows[1];
    EXPECT_EQ(empty[1].kind, Kind::text);
    EXPECT_EQ(empty[1].text, "12") << "a text that reads as a number stays text";
    EXPECT_EQ(empty[0].kind, Kind::empty) << "an empty integer is an empty cell, not 0";

    // A separate set with a date column named like a header. With no mappings given, the header
    // finds it by its own caption.
    RecordSet dates;
    *dates.add_columns() = connectorColumn("Year Acquired", miravolt_api::ValueType_DateTime, 0);
    dates.add_rows()->add_columns()->mutable_datetimevalue()->set_seconds(inspectedSeconds);
    dates.add_rows()->add_columns()->set_unknownvalue(true);
    const ZirePlusSheet dated = zirePlusSheet(dates, {});
    EXPECT_EQ(dated.rows[0][5].kind, Kind::dateTime);
    EXPECT_EQ(dated.rows[0][5].seconds, inspectedSeconds);
    // An empty date has a kind of its own, apart from the empty cell of an integer, so the writer
    // can still give it the date format.
    EXPECT_EQ(dated.rows[1][5].kind, Kind::emptyDateTime);
}

TEST_F(Connector, TheExportWritesTheZirePlusWorkbook)
{
    // No code lists are set, so there are just the three fixed mapping rows, and the picks 1 and 2
    // below are the two descriptions.
    ConnectorState state(server.service());
    runTask(state.start());
    int asked = 0;
    QTemporaryDir folder;
    std::optional<QString> answer;
    std::vector<QString> opened;
    // The hooks stand in for the file dialog and for opening the result. They refer to the local
    // variables, so changing the answer between exports changes what the next dialog returns; at
    // first it is unset, which means cancelled.
    const ExportHooks hooks{
        .choosePath = [&]() -> QCoro::Task<std::optional<QString>> {
            ++asked;
            co_return std::optional<QString>(answer);
        },
        .open = [&](QString path) -> QCoro::Task<void> {
            opened.push_back(path);
            co_return;
        },
    };

    // Without data: the error-styled information and no dialog.
    EXPECT_FALSE(runTask(state.exportToZirePlus(hooks)));
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].message, "No data available for export");
    EXPECT_TRUE(infos[0].isError);
    // The check for data comes before the dialog, so the user is not asked for a path that could
    // not be used.
    EXPECT_EQ(asked, 0);

    runTask(state.chooseView("Pumps in poor condition", 12));
    state.pick(1, "Material");
    state.pick(2, "Last Inspected");
    // A cancelled dialog writes nothing.
    EXPECT_FALSE(runTask(state.exportToZirePlus(hooks)));
    EXPECT_EQ(asked, 1);

    // Another suffix is replaced, "out.csv" becoming "out.xlsx", and a name without one gets it
    // added, as "plain" does below.
    answer = folder.filePath("out.csv");
    const std::optional<QString> written = runTask(state.exportToZirePlus(hooks));
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, folder.filePath("out.xlsx"));
    // Just the written file is opened; the cancelled export before it opened nothing.
    EXPECT_EQ(opened, std::vector<QString>{*written});
    answer = folder.filePath("plain");
    EXPECT_EQ(runTask(state.exportToZirePlus(hooks)), folder.filePath("plain.xlsx"));

    // The file is read back from disk, so the checks cover what was really saved and not the sheet
    // in memory.
    const testing_support::ReadWorkbook book = testing_support::readWorkbook(MIRAVOLT_READ_WORKBOOK, *written);
    ASSERT_EQ(book.sheets.size(), 1);
    // One header row and the two data rows, so data row n of the view is row n + 1 here, counted
    // from 0.
    ASSERT_EQ(book.rows.size(), 3);
    const QStringList headers{"Asset ID", "Sub Category", "Asset Name", "Description 1/From", "Description 2/To",
                              "Year Acquired", "Replacement Cost", "Updated Useful Life", "Renewal Cost",
                              "Condition(1-5)", "Function(1-5)", "Capacity/Utilisation(1-5)", "Criticality(1-5)"};
    for (int column = 0; column < headers.size(); ++column) {
        const QJsonObject cell = book.cell(0, column);
        EXPECT_EQ(cell["value"].toString(), headers[column]);
        EXPECT_TRUE(cell["bold"].toBool()) << column;
        // The captions fall into two colour groups: columns 0 to 8, up to "Renewal Cost", and the
        // four "(1-5)" columns from 9 on. The font colour is checked for the first group alone.
        EXPECT_EQ(cell["fill"].toString(), column < 9 ? "FF333F4F" : "FF69B7B5") << column;
        if (column < 9) {
            EXPECT_EQ(cell["fontColour"].toString(), "FFFFFFFF") << column;
        }
    }
    EXPECT_EQ(book.cell(1, 0)["value"].toDouble(), 1);
    EXPECT_EQ(book.cell(1, 3)["value"].toString(), "=1+2");
    EXPECT_EQ(book.cell(1, 3)["type"].toString(), "s");
    EXPECT_EQ(book.cell(1, 9)["value"].toDouble(), 2);
    // Column 4 is "Description 2/To", for which the date column "Last Inspected" was picked, so
    // the format follows the picked column and not the header.
    EXPECT_EQ(book.cell(1, 4)["format"].toString(), "DD/MM/YYY hh:mm AM/PM");
    EXPECT_EQ(book.cell(1, 4)["type"].toString(), "d");
    EXPECT_EQ(book.cell(2, 4)["format"].toString(), "DD/MM/YYY hh:mm AM/PM") << "an empty date keeps the format";
    EXPECT_TRUE(book.cell(2, 4)["value"].isNull());
    // Column C is "Asset Name", whose longest data text, "Inlet Pump 1", has 12 characters.
    EXPECT_GE(book.widths["C"].toDouble(), 12) << "columns fit their longest text";
}

} // namespace asset_planning_connector_test
