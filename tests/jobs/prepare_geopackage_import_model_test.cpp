// The rules of the GeoPackage preparation page over fake calls: what a table offers and when it
// can be imported, its first key column, the one fetch of the description, what a save sends
// and the order of a submit.
#include "jobs/geopackage_table_description_model.h"
#include "jobs/prepare_geopackage_import_model.h"

#include "meta/results/err.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/geopackage.pb.h"

#include <google/protobuf/empty.pb.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace prepare_geopackage_import_model_test {

using jobs::GeoPackageTableDescriptionModel;
using miravolt_api::GeoPackageTableDescription;
using miravolt_api::ObjectType;

// A column as the tests spell it: primaryKey defaults to false so that ordinary columns can leave
// it out.
struct Column {
    std::string name;
    std::string type;
    bool primaryKey = false;
};

// Builds a description with neither an object type, an object id column nor a server option; the
// two helpers below add those. The SRS id and the supported flag are independent arguments, so
// support comes from the flag and not from the number.
GeoPackageTableDescription table(const std::string &name, int srsId, bool supported, const std::vector<Column> &columns,
                                 const std::string &geometryColumn = "geom")
{
    GeoPackageTableDescription d;
    d.set_tablename(name);
    d.mutable_geometrycolumn()->set_column_name(geometryColumn);
    d.mutable_geometrycolumn()->set_srs_id(srsId);
    d.mutable_geometrycolumn()->set_geometry_type_name("POINT");
    d.set_srssupported(supported);
    for (const Column &c : columns) {
        auto *info = d.add_columninfos();
        info->set_column_name(c.name);
        info->set_data_type(c.type);
        info->set_primary_key(c.primaryKey);
    }
    return d;
}

// Takes the description by value and returns the changed copy, so calls can be nested and a shared
// base such as plain stays as it was. The type is set on the table itself, beside the column.
GeoPackageTableDescription withObjectIdColumn(GeoPackageTableDescription d, ObjectType type, const std::string &column)
{
    d.set_objecttype(type);
    d.mutable_objectidcolumn()->set_column_name(column);
    return d;
}

// The option has its own type and column, apart from those of the object id column. Touching the
// mutable message makes it present even when the column is empty, which one of the default cases
// relies on.
GeoPackageTableDescription withServerOption(GeoPackageTableDescription d, ObjectType type, const std::string &column)
{
    d.mutable_keycolumnoption()->set_objecttype(type);
    d.mutable_keycolumnoption()->set_columnname(column);
    return d;
}

// The columns cover the filter's edges: lower and upper case types, an integer variant, a text
// type with a length, and a REAL to leave out. "GEOM" is an integer, yet it is not offered either:
// it differs from the geometry column "geom" in case alone.
const std::vector<Column> kColumns{{"fid", "INTEGER", true}, {"geom", "POINT"},      {"asset_id", "integer"},
                                   {"size", "MEDIUMINT"},    {"label", "TEXT(20)"}, {"depth", "REAL"},
                                   {"GEOM", "integer"}};

TEST(GeoPackageTableDescriptionModel, offersTheIntegerAndTextColumnsAndIgnoresOtherChoices)
{
    GeoPackageTableDescriptionModel model(table("t", 4326, true, kColumns));
    // The leading empty entry is the choice of no column. The rest keep the order of the
    // description.
    EXPECT_EQ(model.columnNames(), (QStringList{"", "fid", "asset_id", "size", "label"}));
    int changes = 0;
    QObject::connect(&model, &GeoPackageTableDescriptionModel::changed, [&] { ++changes; });
    // Neither value is among the choices offered, so both setters leave the option as it was and
    // emit no signal. The defaults, the primary key "fid" and no type, must still stand
    // afterwards.
    model.setColumnName("depth");
    model.setObjectType(miravolt_api::ObjectType_Contractor);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(model.keyColumnOption().columnname(), "fid");
    EXPECT_EQ(model.keyColumnOption().objecttype(), miravolt_api::ObjectType_None);
    model.setObjectType(miravolt_api::ObjectType_AssetInspection);
    model.setColumnName("label");
    // Two accepted choices give one signal apiece.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(model.keyColumnOption().columnname(), "label");
    EXPECT_EQ(model.keyColumnOption().objecttype(), miravolt_api::ObjectType_AssetInspection);
    EXPECT_EQ(model.keyColumnOption().tablename(), "t");
}

// One starting state: the description given, then the type, column and importability expected
// before any choice is made. The name labels a failure through SCOPED_TRACE.
struct DefaultCase {
    const char *name;
    GeoPackageTableDescription description;
    ObjectType type;
    std::string column;
    bool canImport;
};

TEST(GeoPackageTableDescriptionModel, startsFromTheServerOptionThenTheObjectIdColumnThenThePrimaryKey)
{
    const GeoPackageTableDescription plain = table("t", 2193, true, kColumns);
    // The first case has both sources, and the server's Defect on "label" wins over Asset on
    // "asset_id". An option with an empty column is dropped whole, its Asset type included, so the
    // table falls back to "fid" without a type. An integer column that is not a primary key is not
    // picked as a default. An unsupported SRS keeps its defaults but blocks the import.
    const std::vector<DefaultCase> cases{
        {"server option beside an object id column",
         withServerOption(withObjectIdColumn(plain, miravolt_api::ObjectType_Asset, "asset_id"),
                          miravolt_api::ObjectType_Defect, "label"),
         miravolt_api::ObjectType_Defect, "label", true},
        {"object id column", withObjectIdColumn(plain, miravolt_api::ObjectType_Asset, "asset_id"),
         miravolt_api::ObjectType_Asset, "asset_id", true},
        {"server option without a column is not taken",
         withServerOption(plain, miravolt_api::ObjectType_Asset, ""), miravolt_api::ObjectType_None, "fid", false},
        {"first primary key, no type", plain, miravolt_api::ObjectType_None, "fid", false},
        {"no primary key", table("t", 2193, true, {{"a", "integer"}}), miravolt_api::ObjectType_None, "", false},
        {"unsupported SRS", withObjectIdColumn(table("t", 27700, false, kColumns), miravolt_api::ObjectType_Asset, "fid"),
         miravolt_api::ObjectType_Asset, "fid", false},
    };
    for (const DefaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        GeoPackageTableDescriptionModel model(c.description);
        EXPECT_EQ(model.keyColumnOption().objecttype(), c.type);
        EXPECT_EQ(model.keyColumnOption().columnname(), c.column);
        EXPECT_EQ(model.canImport(), c.canImport);
    }
}

TEST(GeoPackageTableDescriptionModel, aPrimaryKeyTableBecomesImportableOnceATypeIsChosenButAnUnsupportedSrsNever)
{
    GeoPackageTableDescriptionModel hydrants(table("hydrants", 4326, true, kColumns));
    hydrants.setObjectType(miravolt_api::ObjectType_Asset);
    EXPECT_TRUE(hydrants.canImport());
    // This table has no object id column to fall back on, so clearing the key column takes
    // importability away again.
    hydrants.setColumnName("");
    EXPECT_FALSE(hydrants.canImport());

    GeoPackageTableDescriptionModel survey(table("old_survey", 27700, false, kColumns));
    survey.setObjectType(miravolt_api::ObjectType_Asset);
    survey.setColumnName("fid");
    // Type and column are both set here, so the supported flag alone holds the import back.
    EXPECT_FALSE(survey.canImport());

    GeoPackageTableDescriptionModel mains(withObjectIdColumn(table("m", 2193, true, kColumns), miravolt_api::ObjectType_Asset, "asset_id"));
    mains.setColumnName(""); // still importable through its object id column
    EXPECT_TRUE(mains.canImport());
    // Importable and having an option are separate answers: this table can be imported, yet it has
    // no option of its own to send.
    EXPECT_FALSE(mains.hasKeyColumnOption());
}

TEST(GeoPackageTableDescriptionModel, namesObjectTypesAsTheDialogListsThem)
{
    // The texts follow the order of objectTypes(), so the comparison pins the order of the choices
    // as well as their wording. The name checked below is a second form, without spaces and with
    // "None" for no type.
    QStringList texts;
    for (ObjectType type : GeoPackageTableDescriptionModel::objectTypes())
        texts << jobs::objectTypeChoiceText(type);
    EXPECT_EQ(texts, (QStringList{"No Object Type", "Asset", "Action", "Defect", "Request", "Asset Inspection"}));
    EXPECT_EQ(jobs::objectTypeName(miravolt_api::ObjectType_AssetInspection), "AssetInspection");
    EXPECT_EQ(jobs::objectTypeName(miravolt_api::ObjectType_None), "None");
}

// Fake calls that record what was sent and answer what the test holds.
struct FakeCalls {
    // The three calls share this log, which is what lets a test check their order and not just
    // their number.
    std::vector<std::string> sent;
    std::vector<miravolt_api::SetGeoPackageImportOptionsCommand> saved;
    // The answers are read when a call runs, not when calls() is made, so a test can change them
    // between two calls on the same model.
    meta::Result<miravolt_api::GeoPackageDescription> description =
        meta::Result<miravolt_api::GeoPackageDescription>::success({});
    meta::Result<google::protobuf::Empty> saveAnswer = meta::Result<google::protobuf::Empty>::success({});
    meta::Result<google::protobuf::Empty> startAnswer = meta::Result<google::protobuf::Empty>::success({});

    // The lambdas capture this, so the fake has to outlive the model and stay where it is.
    // Requests arrive by value and answers are returned as copies, which leaves the held answer
    // ready for the next call.
    jobs::GeoPackageImportCalls calls()
    {
        jobs::GeoPackageImportCalls c;
        c.describe = [this](miravolt_api::GetGeoPackageDescriptionRequest r) -> QCoro::Task<meta::Result<miravolt_api::GeoPackageDescription>> {
            sent.push_back("describe " + r.jobid());
            co_return meta::Result<miravolt_api::GeoPackageDescription>(description);
        };
        c.setOptions = [this](miravolt_api::SetGeoPackageImportOptionsCommand r) -> QCoro::Task<meta::Result<google::protobuf::Empty>> {
            sent.push_back("save " + r.jobid());
            saved.push_back(r);
            co_return meta::Result<google::protobuf::Empty>(saveAnswer);
        };
        c.start = [this](miravolt_api::StartGeoPackageImportCommand r) -> QCoro::Task<meta::Result<google::protobuf::Empty>> {
            sent.push_back("start " + r.jobid());
            co_return meta::Result<google::protobuf::Empty>(startAnswer);
        };
        return c;
    }
};

TEST(PrepareGeoPackageImportModel, fetchesOnceKeepsSpatialTablesAndRetriesOnlyAGeneralLoadingError)
{
    FakeCalls fake;
    // A cancelled status stands for the general loading error: the failure is returned, but the
    // next load asks again.
    fake.description = meta::Result<miravolt_api::GeoPackageDescription>(
        meta::Err(meta::ErrStatusCode::cancelled, "connection lost"));
    jobs::PrepareGeoPackageImportModel model("gpkg-1", fake.calls());
    EXPECT_TRUE(testing_support::runTask(model.loadDescription()).isFailure());
    EXPECT_FALSE(model.anyImportable());
    EXPECT_EQ(model.submitTooltip(), "There are no importable items");

    // SRS ids 0 and -1 mark the tables to be dropped, although their supported flag is true. The
    // two with positive ids stay, in the order of the answer.
    miravolt_api::GeoPackageDescription answer;
    *answer.add_tables() = table("attributes_only", 0, true, kColumns);
    *answer.add_tables() = withObjectIdColumn(table("water_mains", 2193, true, kColumns), miravolt_api::ObjectType_Asset, "asset_id");
    *answer.add_tables() = table("negative", -1, true, kColumns);
    *answer.add_tables() = table("hydrants", 4326, true, kColumns);
    fake.description = meta::Result<miravolt_api::GeoPackageDescription>::success(answer);
    const auto tables = testing_support::runTask(model.loadDescription());
    ASSERT_TRUE(tables.value()) << (tables.error() ? tables.error()->toString() : std::string("empty"));
    ASSERT_EQ(tables.value()->size(), 2u);
    EXPECT_EQ((*tables.value())[0]->tableName(), "water_mains");
    EXPECT_EQ((*tables.value())[1]->tableName(), "hydrants");
    EXPECT_EQ(model.submitTooltip(), "Submit");
    // The third load finds a successful result and sends nothing, so the log holds two describes:
    // the failed one and its retry.
    testing_support::runTask(model.loadDescription());
    EXPECT_EQ(fake.sent, (std::vector<std::string>{"describe gpkg-1", "describe gpkg-1"}));

    FakeCalls refused;
    // not_found is a final answer: the second load makes no call and the failure stays as the
    // model's result.
    refused.description = meta::Result<miravolt_api::GeoPackageDescription>(meta::Err(meta::ErrStatusCode::not_found, "no job"));
    jobs::PrepareGeoPackageImportModel other("gpkg-2", refused.calls());
    testing_support::runTask(other.loadDescription());
    testing_support::runTask(other.loadDescription());
    EXPECT_EQ(refused.sent.size(), 1u);
    EXPECT_TRUE(other.result()->isFailure());
}

TEST(PrepareGeoPackageImportModel, savesTheOwnOptionsOfImportableTablesInOrderAndStartsOnlyAfterASave)
{
    FakeCalls fake;
    // Four tables for four outcomes: water_mains is ready from its defaults, hydrants needs a
    // type, old_survey has an unsupported SRS, and by_id_only will lose its key column choice.
    miravolt_api::GeoPackageDescription answer;
    *answer.add_tables() = withObjectIdColumn(table("water_mains", 2193, true, kColumns), miravolt_api::ObjectType_Asset, "asset_id");
    *answer.add_tables() = table("hydrants", 4326, true, kColumns);
    *answer.add_tables() = withObjectIdColumn(table("old_survey", 27700, false, kColumns), miravolt_api::ObjectType_Asset, "fid");
    *answer.add_tables() = withObjectIdColumn(table("by_id_only", 4326, true, kColumns), miravolt_api::ObjectType_Asset, "fid");
    fake.description = meta::Result<miravolt_api::GeoPackageDescription>::success(answer);
    jobs::PrepareGeoPackageImportModel model("gpkg-3", fake.calls());
    // The entries point to the model's own table models, so the choices made through them below
    // reach what save sends. Indexes follow the answer, as no table is dropped here.
    const auto tables = *testing_support::runTask(model.loadDescription()).value();
    tables[1]->setObjectType(miravolt_api::ObjectType_Asset);
    tables[3]->setColumnName("");

    // With the save refused, submit must return that failure and not go on to the start call.
    fake.saveAnswer = meta::Result<google::protobuf::Empty>(meta::Err(meta::ErrStatusCode::invalid_argument, "refused"));
    EXPECT_TRUE(testing_support::runTask(model.submit()).isFailure());
    fake.saveAnswer = meta::Result<google::protobuf::Empty>::success({});
    EXPECT_TRUE(testing_support::runTask(model.save()).isSuccess());
    EXPECT_TRUE(testing_support::runTask(model.submit()).isSuccess());
    // The three saves come from the refused submit, the plain save and the successful submit. The
    // single start follows the last of them.
    EXPECT_EQ(fake.sent, (std::vector<std::string>{"describe gpkg-3", "save gpkg-3", "save gpkg-3", "save gpkg-3",
                                                   "start gpkg-3"}));
    const auto &options = fake.saved.back().geopackagetabledescriptionoptions().columnoptions();
    // old_survey is left out because it cannot be imported, and by_id_only because its column was
    // cleared, though it remains importable through its object id column.
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0].tablename(), "water_mains");
    EXPECT_EQ(options[0].columnname(), "asset_id");
    EXPECT_EQ(options[0].objecttype(), miravolt_api::ObjectType_Asset);
    EXPECT_EQ(options[1].tablename(), "hydrants");
    // Nobody chose "fid" for hydrants: it is the primary key default, sent along with the type set
    // above.
    EXPECT_EQ(options[1].columnname(), "fid");
    EXPECT_EQ(options[1].objecttype(), miravolt_api::ObjectType_Asset);
}

} // namespace prepare_geopackage_import_model_test
