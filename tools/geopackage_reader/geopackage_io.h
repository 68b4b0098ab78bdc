#pragma once

// Reads and writes GeoPackage files (SQLite databases) for the fixture server and the tests:
// the tables of gpkg_contents with their geometry columns and column infos, the features of a
// table as WKT (the GeoPackage binary header, then the WKB read with GEOS), and small packages
// written from WKT. A package is opened read-only; names from the file only ever reach SQL as
// bound values or quoted identifiers; what is read is bounded. Every fault is a
// geopackage::Error whose text names the file and what is wrong.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace geopackage {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bounds of a read.
inline constexpr int kMaxTables = 10000;
inline constexpr int kMaxColumns = 2000;
inline constexpr int kDefaultFeatureLimit = 10000;
inline constexpr int kMaxGeometryBytes = 64 * 1024 * 1024;
// The largest magnitude of a coordinate: far beyond the earth in any projection. A geometry
// with a coordinate beyond it is an error.
inline constexpr double kMaxCoordinate = 1e15;

struct Column {
    std::string name;
    std::string type;
    bool primaryKey = false;
};

struct GeometryColumn {
    std::string column;
    std::string geometryType;
    int srsId = 0;
    int z = 0;
    int m = 0;
};

struct Table {
    std::string name;
    std::string dataType;
    std::string identifier;
    std::string description;
    std::string lastChange;
    std::optional<double> minX, minY, maxX, maxY;
    int srsId = 0;
    std::optional<GeometryColumn> geometry;
    std::vector<Column> columns;
};

struct Features {
    std::vector<std::string> wkt; // an empty geometry or a NULL cell reads as ""
    bool truncated = false;
};

// "name" with every '"' doubled, for SQL.
std::string quoteIdentifier(const std::string &name);

// The tables of gpkg_contents in its order.
std::vector<Table> describe(const std::string &path);
// The geometries of one table of gpkg_contents, at most `limit` of them, in row order.
Features features(const std::string &path, const std::string &table, int limit = kDefaultFeatureLimit);
// The WKT of one GeoPackage geometry blob; `where` names it in an error.
std::string geometryWkt(const std::string &blob, const std::string &where);

// A table to write: features as WKT; a table without geometry type is an attributes table.
struct WriteTable {
    std::string name;
    std::string geometryType; // "POINT", "LINESTRING", … or "" for attributes only
    int srsId = 0;
    std::vector<Column> columns; // besides the primary key "fid" and the geometry column "geom"
    struct Row {
        std::vector<std::string> values; // one per column, bound as text or integer
        std::string wkt;
    };
    std::vector<Row> rows;
};

// Writes a new package at `path` (an existing file is replaced).
void write(const std::string &path, const std::vector<WriteTable> &tables);

// The package the import tests use: "water_mains" (LINESTRING, 2193, column "asset_id"),
// "hydrants" (POINT, 4326), "old_survey" (POLYGON, 27700) and "attributes_only" (no geometry).
std::vector<WriteTable> testTables();
// `count` point tables "points_001", … (SRS 4326, one feature each).
std::vector<WriteTable> manyPointTables(int count);

} // namespace geopackage
