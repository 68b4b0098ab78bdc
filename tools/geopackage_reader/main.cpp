// geopackage_reader: what the fixture server knows of an uploaded GeoPackage, as JSON on
// standard output.
//   geopackage_reader describe FILE              the tables of gpkg_contents
//   geopackage_reader features FILE TABLE [N]    at most N (10000) geometries of a table as WKT
//   geopackage_reader write-test FILE            writes the import tests' package
//   geopackage_reader write-many FILE COUNT      writes COUNT point tables
// The writers print the tables and the WKT they wrote. A fault prints {"error": text naming
// the file and what is wrong} and ends with status 1.
#include "geopackage_io.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

nlohmann::ordered_json optionalNumber(const std::optional<double> &value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json describeJson(const std::vector<geopackage::Table> &tables)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const geopackage::Table &t : tables) {
        nlohmann::ordered_json columns = nlohmann::ordered_json::array();
        for (const geopackage::Column &c : t.columns)
            columns.push_back({{"columnName", c.name}, {"dataType", c.type}, {"primaryKey", c.primaryKey}});
        nlohmann::ordered_json geometry = nullptr;
        if (t.geometry)
            geometry = {{"columnName", t.geometry->column}, {"geometryTypeName", t.geometry->geometryType},
                        {"srsId", t.geometry->srsId}, {"z", t.geometry->z}, {"m", t.geometry->m}};
        out.push_back({{"tableName", t.name}, {"dataType", t.dataType}, {"identifier", t.identifier},
                       {"description", t.description}, {"lastChange", t.lastChange}, {"minX", optionalNumber(t.minX)},
                       {"minY", optionalNumber(t.minY)}, {"maxX", optionalNumber(t.maxX)},
                       {"maxY", optionalNumber(t.maxY)}, {"srsId", t.srsId}, {"geometryColumn", geometry},
                       {"columns", columns}});
    }
    return {{"tables", out}};
}

nlohmann::ordered_json writtenJson(const std::vector<geopackage::WriteTable> &tables)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto &t : tables) {
        nlohmann::ordered_json wkt = nlohmann::ordered_json::array();
        for (const auto &row : t.rows)
            wkt.push_back(row.wkt);
        out.push_back({{"tableName", t.name}, {"srsId", t.srsId}, {"wkt", wkt}});
    }
    return {{"tables", out}};
}

int usage()
{
    std::cerr << "usage: geopackage_reader describe FILE | features FILE TABLE [LIMIT] | write-test FILE | "
                 "write-many FILE COUNT\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    const std::string file = argv[2];
    try {
        nlohmann::ordered_json out;
        if (command == "describe" && argc == 3) {
            out = describeJson(geopackage::describe(file));
        } else if (command == "features" && (argc == 4 || argc == 5)) {
            const int limit = argc == 5 ? std::stoi(argv[4]) : geopackage::kDefaultFeatureLimit;
            const geopackage::Features features = geopackage::features(file, argv[3], limit);
            out = {{"tableName", argv[3]}, {"wkt", features.wkt}, {"truncated", features.truncated}};
        } else if (command == "write-test" && argc == 3) {
            const auto tables = geopackage::testTables();
            geopackage::write(file, tables);
            out = writtenJson(tables);
        } else if (command == "write-many" && argc == 4) {
            const auto tables = geopackage::manyPointTables(std::stoi(argv[3]));
            geopackage::write(file, tables);
            out = writtenJson(tables);
        } else {
            return usage();
        }
        std::cout << out.dump() << "\n";
        return 0;
    } catch (const std::exception &e) {
        std::cout << nlohmann::ordered_json{{"error", e.what()}}.dump() << "\n";
        return 1;
    }
}
