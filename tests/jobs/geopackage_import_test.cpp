// GeoPackage import preparation against the fixture server and real package files: the
// package written by the reader tool goes up, its description lists the spatial tables, the
// choices are saved in order and the import adds the features with exactly the WKT written; a
// file that is no GeoPackage is refused naming the file; the reader reads what GDAL writes and
// a table name with quotes.

#include "job_test_support.h"
#include "jobs_tests_paths.h"

#include "geopackage_files.h"

#include "jobs/geopackage_table_description_model.h"
#include "jobs/import_requests.h"
#include "jobs/prepare_geopackage_import_model.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>
#include <initializer_list>

namespace geopackage_import_test {

using namespace jobs_testing;
using namespace std::chrono_literals;

// Takes package files through the import's preparation and through the reader process itself. In
// the fixture tests an upload answers a job id, a PrepareGeoPackageImportModel built on that id
// loads the tables, and its submit saves the choices and starts the import. What the server
// received is then read from its journal and compared with the JSON the writer answered. The plain
// tests at the end need no server: they build or damage packages with ogr2ogr and sqlite3 and
// check the JSON of the reader.
class GeoPackageImportTest : public JobMonitorTest {
protected:
    // The result holds the job id or the error of the upload, so callers check value() before they
    // dereference it.
    meta::Result<std::string> upload(const QString &path)
    {
        return testing_support::runTask(
            jobs::addImportCommand(std::make_shared<jobs::AddGeoPackageImportParameters>(path)), 30s);
    }
    // A fixture object is made for each test, so a test starts with an empty folder, which
    // QTemporaryDir removes again at the end.
    QTemporaryDir folder;
};

TEST_F(GeoPackageImportTest, ARealPackageIsListedSavedInOrderAndImportedWithTheWktWritten)
{
    const QString path = folder.filePath("network.gpkg");
    // The writer's own report of the WKT is kept, so that the geometry compared at the end is not
    // repeated here as literals.
    const QJsonObject written = geopackage_files::writeTestPackage(path);
    const meta::Result<std::string> jobId = upload(path);
    ASSERT_TRUE(jobId.value()) << jobId.error()->toString();

    jobs::PrepareGeoPackageImportModel model(*jobId.value());
    const meta::Result<jobs::GeoPackageTables> tables = testing_support::runTask(model.loadDescription());
    ASSERT_TRUE(tables.value()) << tables.error()->toString();
    QStringList names;
    for (const auto &table : *tables.value())
        names << table->tableName();
    // The order matters beyond this check: the indexes 0, 1 and 2 below rely on it.
    EXPECT_EQ(names, (QStringList{"water_mains", "hydrants", "old_survey"})) << "attributes_only has no geometry";
    const auto &mains = *(*tables.value())[0];
    const auto &hydrants = *(*tables.value())[1];
    const auto &survey = *(*tables.value())[2];
    EXPECT_EQ(mains.srsId(), 2193);
    EXPECT_TRUE(mains.canImport()) << "its asset_id column names the object type";
    EXPECT_EQ(mains.description().geometrycolumn().geometry_type_name(), "LINESTRING");
    // No column of hydrants names an object type, so the option falls back to the key column, and
    // the table cannot be imported until a type is set.
    EXPECT_EQ(hydrants.keyColumnOption().columnname(), "fid");
    EXPECT_FALSE(hydrants.canImport());
    // The choices begin with an empty entry, and the geometry column is not among them.
    EXPECT_EQ(hydrants.columnNames(), (QStringList{"", "fid", "label"}));
    // A table in an unsupported reference system is still listed; it is missing from the options
    // saved below.
    EXPECT_FALSE(survey.srsSupported());
    EXPECT_EQ(survey.srsId(), 27700);

    (*tables.value())[1]->setObjectType(miravolt_api::ObjectType_Asset);
    // The type was set on the table object from the loaded list, which the model shares, so submit
    // sends it without being handed the list again. One submit makes both calls, the saving of the
    // options and the start.
    const meta::Result<> submitted = testing_support::runTask(model.submit());
    ASSERT_TRUE(submitted.isSuccess()) << submitted.error()->toString();

    const QJsonArray saves = server.journal("GeoPackageImportService/SetGeoPackageImportOptions");
    ASSERT_EQ(saves.size(), 1);
    const QJsonObject saved = saves[0]["request"].toObject();
    EXPECT_EQ(saved["JobID"].toString(), QString::fromStdString(*jobId.value()));
    // QJsonArray compares in order, so this also fixes the table order. The entry for water_mains
    // comes from its defaults, as the test chose nothing for it.
    EXPECT_EQ(saved["GeoPackageTableDescriptionOptions"]["ColumnOptions"].toArray(),
              (QJsonArray{QJsonObject{{"TableName", "water_mains"}, {"ColumnName", "asset_id"}, {"ObjectType", "ObjectType_Asset"}},
                          QJsonObject{{"TableName", "hydrants"}, {"ColumnName", "fid"}, {"ObjectType", "ObjectType_Asset"}}}));
    EXPECT_EQ(server.journal("GeoPackageImportService/StartGeoPackageImport").size(), 1);

    // The server lists the imported features flat, each with its table's name; they are grouped
    // here to match the writer's report.
    QJsonObject wktByTable;
    for (const QJsonValue &object : server.control("GET", "geopackage_imports")["imported"].toArray()) {
        // A table not met before reads as an empty array. toArray() answers a copy, which is why
        // the longer array is stored back below.
        QJsonArray wkt = wktByTable[object["tableName"].toString()].toArray();
        wkt.append(object["wkt"]);
        wktByTable[object["tableName"].toString()] = wkt;
    }
    // Comparing whole objects also fails when a further table, such as old_survey, was imported.
    // Within a table the text and the order of the features must match exactly.
    EXPECT_EQ(wktByTable, (QJsonObject{{"water_mains", geopackage_files::writtenWkt(written, "water_mains")},
                                       {"hydrants", geopackage_files::writtenWkt(written, "hydrants")}}));
    // The job runs on to its end.
    jobs::GeoPackageImportCalls calls = jobs::GeoPackageImportCalls::current();
    miravolt_api::StartGeoPackageImportCommand again;
    again.set_jobid(*jobId.value());
    EXPECT_TRUE(testing_support::runTask(calls.start(again)).isFailure()) << "a started job is no longer paused";
}

TEST_F(GeoPackageImportTest, AFileThatIsNoGeoPackageIsRefusedNamingTheFileAndTheFault)
{
    // Empty bytes mark the case in which sqlite3 has to make the file. The first case fails as a
    // database, the second as a database that lacks the GeoPackage tables.
    const struct {
        const char *name;
        QByteArray bytes;
        const char *fault;
    } cases[] = {
        {"notes.gpkg", "these are notes, not a database\n", "file is not a database"},
        {"plain.gpkg", {}, "not a GeoPackage: it has no gpkg_contents table"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closing flushes the bytes, so that sqlite3 and the upload find the complete file.
        file.close();
        if (c.bytes.isEmpty()) { // an SQLite database without the GeoPackage tables
            QProcess sqlite;
            // sqlite3 takes a file of zero length for a new database; creating a table makes it
            // write a real one.
            sqlite.start("sqlite3", {path, "CREATE TABLE t (a INTEGER);"});
            ASSERT_TRUE(sqlite.waitForFinished(30000));
        }
        const meta::Result<std::string> answer = upload(path);
        ASSERT_TRUE(answer.isFailure());
        // The message begins with the bare file name, as in "notes.gpkg: file is not a database",
        // while the reader's own errors in the tests below begin with the full path.
        EXPECT_EQ(answer.error()->message().value_or(""), std::string(c.name) + ": " + c.fault);
    }
}

TEST(GeoPackageReader, ReadsWhatGdalWritesAndQuotesTableNames)
{
    if (QStandardPaths::findExecutable("ogr2ogr").isEmpty() || QStandardPaths::findExecutable("sqlite3").isEmpty())
        GTEST_SKIP() << "ogr2ogr (gdal-bin) or sqlite3 is not installed";
    QTemporaryDir folder;
    QFile features(folder.filePath("network.geojson"));
    ASSERT_TRUE(features.open(QIODevice::WriteOnly));
    features.write(R"({"type":"FeatureCollection","features":[
        {"type":"Feature","properties":{"name":"Main"},"geometry":{"type":"LineString","coordinates":[[151.2,-33.8],[151.3,-33.9]]}},
        {"type":"Feature","properties":{"name":"Site"},"geometry":{"type":"Polygon","coordinates":[[[151,-33],[151.1,-33],[151.1,-33.1],[151,-33]]]}}]})");
    features.close();
    QFile empty(folder.filePath("empty.geojson"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.write(R"({"type":"FeatureCollection","features":[]})");
    empty.close();
    const QString gpkg = folder.filePath("gdal.gpkg");
    // The order of the runs matters: the first creates the package and the other two add a layer
    // with -update. The empty collection has no features to take a type from, so its layer is
    // given POINT and EPSG:3857 explicitly.
    for (const QStringList &arguments :
         {QStringList{"-f", "GPKG", gpkg, features.fileName(), "-nln", "mixed"},
          QStringList{"-f", "GPKG", "-update", gpkg, empty.fileName(), "-nln", "nothing", "-nlt", "POINT", "-a_srs", "EPSG:3857"},
          QStringList{"-f", "GPKG", "-update", gpkg, features.fileName(), "-nln", "we\"ird; DROP TABLE mixed"}}) {
        QProcess ogr;
        ogr.start("ogr2ogr", arguments);
        ASSERT_TRUE(ogr.waitForFinished(60000));
        ASSERT_EQ(ogr.exitCode(), 0) << ogr.readAllStandardError().toStdString();
    }
    const QJsonObject description = geopackage_files::runReader({"describe", gpkg});
    QStringList tables;
    for (const QJsonValue &t : description["tables"].toArray())
        tables << t["tableName"].toString() + " " + QString::number(t["geometryColumn"]["srsId"].toInt());
    // GeoJSON coordinates are WGS 84 by default, hence 4326 for the two layers that were given no
    // reference system.
    EXPECT_EQ(tables, (QStringList{"mixed 4326", "nothing 3857", "we\"ird; DROP TABLE mixed 4326"}));
    const QJsonArray expected{"LINESTRING (151.2 -33.8, 151.3 -33.9)", "POLYGON ((151 -33, 151.1 -33, 151.1 -33.1, 151 -33))"};
    EXPECT_EQ(geopackage_files::runReader({"features", gpkg, "mixed"})["wkt"].toArray(), expected);
    // The quote in this name would end an SQL identifier that is not escaped, and the rest would
    // then be read as a statement. That "mixed" can still be read below shows that its table was
    // not dropped.
    EXPECT_EQ(geopackage_files::runReader({"features", gpkg, "we\"ird; DROP TABLE mixed"})["wkt"].toArray(), expected);
    EXPECT_EQ(geopackage_files::runReader({"features", gpkg, "nothing"})["wkt"].toArray(), QJsonArray());
    // The last argument limits the number of features: "mixed" has two, so a limit of 1 answers
    // one and sets "truncated".
    const QJsonObject limited = geopackage_files::runReader({"features", gpkg, "mixed", "1"});
    EXPECT_EQ(limited["wkt"].toArray().size(), 1);
    EXPECT_TRUE(limited["truncated"].toBool());

    // A geometry that is not GeoPackage binary, or whose WKB is cut short, is named by its
    // feature and table (in the reader's own package: GDAL's triggers need its functions).
    const QString own = folder.filePath("own.gpkg");
    geopackage_files::writeTestPackage(own);
    QProcess sqlite;
    // The first blob starts with the bytes 00 01 instead of the letters GP. The second keeps its
    // first 50 bytes, so the header is still accepted and the error comes from the WKB behind it.
    sqlite.start("sqlite3", {own, "UPDATE hydrants SET geom = X'00010203040506070809' WHERE fid = 2;"
                                  "UPDATE water_mains SET geom = substr(geom, 1, 50) WHERE fid = 1;"});
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    EXPECT_EQ(geopackage_files::runReader({"features", own, "hydrants"})["error"].toString(),
              own + ": feature 2 of hydrants: the geometry is not GeoPackage binary (no \"GP\" header)");
    EXPECT_TRUE(geopackage_files::runReader({"features", own, "water_mains"})["error"].toString().startsWith(
        own + ": feature 1 of water_mains: the geometry's WKB cannot be read"));
}

// GeoPackage binary, little-endian without envelope, of a WKB point or line of `coordinates`.
QByteArray geometryHex(const char *wkbType, std::initializer_list<double> coordinates)
{
    // The header is eight bytes and starts with 47 50, the letters GP. wkbType is hex too, five
    // bytes of byte order and geometry type, and must fit the coordinates: type 1 for a point,
    // type 2 for a line.
    QByteArray blob = QByteArray::fromHex(QByteArray("47500001E6100000") + wkbType);
    // WKB gives a line a point count but a point none. Thus {1, 2, 3, -1e140} is written with the
    // count 2, and {1e15, -36} goes without one.
    if (coordinates.size() > 2) {
        const std::uint32_t points = std::uint32_t(coordinates.size() / 2);
        blob.append(reinterpret_cast<const char *>(&points), sizeof points);
    }
    // The doubles are copied as they lie in memory, which matches the declared byte order on a
    // little-endian machine.
    for (const double c : coordinates)
        blob.append(reinterpret_cast<const char *>(&c), sizeof c);
    // Hex, because the callers put the result into an SQL blob literal, X'...'.
    return blob.toHex();
}

// A coordinate beyond 1e15 is an error naming the feature (GEOS's WKT writer overran its
// number buffer near 1e140, killing the reader); one at the limit is read.
TEST(GeoPackageReader, ACoordinateBeyondTheLimitIsAnErrorNamingTheFeature)
{
    if (QStandardPaths::findExecutable("sqlite3").isEmpty())
        GTEST_SKIP() << "sqlite3 is not installed";
    QTemporaryDir folder;
    const QString path = folder.filePath("far.gpkg");
    geopackage_files::writeTestPackage(path);
    QProcess sqlite;
    // Feature 1 of hydrants lies exactly on the limit and feature 2 beyond it. The line has its
    // far value in the last coordinate and negative, so the check must reach the end of a geometry
    // and go by magnitude.
    sqlite.start("sqlite3",
                 {path, "UPDATE hydrants SET geom = X'" + geometryHex("0101000000", {1e15, -36}) + "' WHERE fid = 1;"
                            + "UPDATE hydrants SET geom = X'" + geometryHex("0101000000", {2.5e156, 1}) + "' WHERE fid = 2;"
                            + "UPDATE water_mains SET geom = X'" + geometryHex("0102000000", {1, 2, 3, -1e140})
                            + "' WHERE fid = 2;"});
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    // Feature 1 holds 1e15 and is not the one named, so the limit itself is allowed.
    EXPECT_EQ(geopackage_files::runReader({"features", path, "hydrants"})["error"].toString(),
              path + ": feature 2 of hydrants: the geometry has the coordinate 2.5e+156, beyond the limit of 1e15");
    EXPECT_EQ(geopackage_files::runReader({"features", path, "water_mains"})["error"].toString(),
              path + ": feature 2 of water_mains: the geometry has the coordinate -1e+140, beyond the limit of 1e15");
    // With feature 2 gone nothing in the table exceeds the limit, and the same command answers WKT
    // again, with 1e15 written out in full digits.
    sqlite.start("sqlite3", {path, "DELETE FROM hydrants WHERE fid = 2;"});
    ASSERT_TRUE(sqlite.waitForFinished(30000));
    EXPECT_EQ(geopackage_files::runReader({"features", path, "hydrants"})["wkt"].toArray(),
              QJsonArray{"POINT (1000000000000000 -36)"});
}

} // namespace geopackage_import_test
