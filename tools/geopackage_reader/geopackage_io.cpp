/*
 * Reads GeoPackage files, which are SQLite databases, into table descriptions and WKT geometries,
 * and writes new ones from WKT. Small owning wrappers hold the GEOS context, the SQLite connection
 * and each prepared statement, and report SQLite failures as exceptions that carry the file path.
 * A read goes through describe(), which checks the file and lists its tables; features() uses that
 * list to find the geometry column, then opens the file again and decodes row by row. Writing runs
 * the other way: each WKT becomes a GeoPackage blob inside one transaction. A statement refers to
 * its connection, so it must be declared after it and destroyed before it.
 */
#include "geopackage_io.h"

#include <geos_c.h>
#include <sqlite3.h>

#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <memory>

namespace geopackage {

namespace {

// One GEOS context for the call, its messages kept for the error text.
class Geos {
public:
    Geos() : m_handle(GEOS_init_r())
    {
        // GEOS keeps the address of m_message, so this object must stay where it is while the
        // context lives; the deleted copies also keep the handle from being finished twice.
        GEOSContext_setErrorMessageHandler_r(m_handle, &Geos::onMessage, &m_message);
    }
    ~Geos() { GEOS_finish_r(m_handle); }
    Geos(const Geos &) = delete;
    Geos &operator=(const Geos &) = delete;
    GEOSContextHandle_t handle() const { return m_handle; }
    const std::string &message() const { return m_message; }

private:
    // Assignment replaces the text, so message() gives the latest error, not a list of them.
    static void onMessage(const char *message, void *userdata) { *static_cast<std::string *>(userdata) = message; }
    GEOSContextHandle_t m_handle;
    std::string m_message;
};

// Owns one SQLite connection. sqlite3_close refuses to close while statements are unfinalized, so
// each Statement must end before its Database.
class Database {
public:
    Database(const std::string &path, bool writable) : m_path(path)
    {
        // A read-only open of a missing path fails instead of creating a file. NOMUTEX drops
        // SQLite's own locking on the connection, so two threads must not use it at the same time.
        const int flags = writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
        // A failed open normally still yields a handle that holds the error text; it is null only
        // when SQLite could not allocate one.
        if (sqlite3_open_v2(path.c_str(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            fail(m_db ? sqlite3_errmsg(m_db) : "cannot be opened");
        sqlite3_extended_result_codes(m_db, 1);
        if (!writable) {
            // Bound what one value may hold; a larger cell is an error, not an allocation.
            sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, kMaxGeometryBytes);
            // Refuses SQL that would change the database, in addition to the read-only open.
            exec("PRAGMA query_only = 1");
        }
    }
    ~Database() { sqlite3_close(m_db); }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    [[noreturn]] void fail(const std::string &what) const { throw Error(m_path + ": " + what); }

    // Runs one or more statements separated by semicolons and stops at the first that fails;
    // result rows are dropped.
    void exec(const char *sql)
    {
        char *message = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            // The text is copied before the SQLite buffer is freed, because fail() throws and
            // nothing after it would run.
            const std::string text = message ? message : sqlite3_errmsg(m_db);
            sqlite3_free(message);
            fail(text);
        }
    }

    sqlite3 *db() const { return m_db; }

private:
    std::string m_path;
    sqlite3 *m_db = nullptr;
};

// One prepared statement: bind, step, read the columns, then reset before binding again. Parameter
// indexes start at 1, column indexes at 0.
class Statement {
public:
    Statement(Database &db, const std::string &sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db.db(), sql.c_str(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
            db.fail(sqlite3_errmsg(db.db()));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, const std::string &text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes now, so the caller's string may be a
        // temporary that is gone by the time step() runs.
        sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, std::int64_t value) { sqlite3_bind_int64(m_stmt, index, value); }
    void bindBlob(int index, const std::string &bytes)
    {
        sqlite3_bind_blob(m_stmt, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    void bindNull(int index) { sqlite3_bind_null(m_stmt, index); }

    // True means a row is ready to read, false means the statement has finished, and anything else
    // throws. Callers that insert can therefore ignore the result.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            m_db.fail(sqlite3_errmsg(m_db.db()));
        return false;
    }
    void reset()
    {
        sqlite3_reset(m_stmt);
        // sqlite3_reset keeps the old bindings. Clearing them makes a parameter that is not bound
        // in the next round NULL instead of the previous row's value.
        sqlite3_clear_bindings(m_stmt);
    }

    std::string text(int column) const
    {
        // The text is fetched before its length, since fetching may convert the value and change
        // its byte count. NULL and an empty text both come back as an empty string; isNull() tells
        // them apart.
        const auto *value = sqlite3_column_text(m_stmt, column);
        return value ? std::string(reinterpret_cast<const char *>(value), std::size_t(sqlite3_column_bytes(m_stmt, column)))
                     : std::string();
    }
    std::string blob(int column) const
    {
        const void *value = sqlite3_column_blob(m_stmt, column);
        return value ? std::string(static_cast<const char *>(value), std::size_t(sqlite3_column_bytes(m_stmt, column)))
                     : std::string();
    }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::optional<double> real(int column) const
    {
        // SQLite would read NULL as 0.0, which is a valid coordinate, so NULL has to be caught
        // first.
        if (isNull(column))
            return std::nullopt;
        return sqlite3_column_double(m_stmt, column);
    }

private:
    Database &m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

bool hasTable(Database &db, const char *name)
{
    Statement s(db, "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?1");
    s.bind(1, std::string(name));
    return s.step();
}

void requireGeoPackage(Database &db)
{
    // Reading the schema is the first read: a file that is no database fails here.
    if (!hasTable(db, "gpkg_contents"))
        db.fail("not a GeoPackage: it has no gpkg_contents table");
}

// SQLite integers have 64 bits. A value outside int is pinned to the nearest end instead of
// wrapping: 3000000000 becomes 2147483647.
int clampedInt(std::int64_t value)
{
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int(value);
}

// Joins four bytes in the given order: E6 10 00 00 read as little-endian is 0x10E6, or 4326. Each
// byte is widened to unsigned first, so a shift by 24 cannot overflow a signed int. The caller
// must have four bytes at p.
std::uint32_t readUint32(const unsigned char *p, bool littleEndian)
{
    return littleEndian ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24
                        : std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24;
}

// The first coordinate of `geometry` (any ordinate written to its WKT) beyond kMaxCoordinate,
// if any. GEOS's WKT writer formats a number into a fixed buffer that a value of about 1e140
// overruns.
std::optional<double> coordinateOutOfRange(GEOSContextHandle_t geos, const GEOSGeometry *geometry)
{
    switch (GEOSGeomTypeId_r(geos, geometry)) {
    case GEOS_POINT:
    case GEOS_LINESTRING:
    case GEOS_LINEARRING: {
        const GEOSCoordSequence *sequence = GEOSGeom_getCoordSeq_r(geos, geometry);
        unsigned size = 0, dimensions = 0;
        if (!sequence || !GEOSCoordSeq_getSize_r(geos, sequence, &size)
            || !GEOSCoordSeq_getDimensions_r(geos, sequence, &dimensions))
            return std::nullopt;
        // At most three ordinates per point are checked, matching the output dimension that
        // geometryWkt() sets on the writer. An infinite ordinate exceeds the limit too.
        for (unsigned i = 0; i < size; ++i)
            for (unsigned d = 0; d < dimensions && d < 3; ++d) {
                double value = 0;
                if (GEOSCoordSeq_getOrdinate_r(geos, sequence, i, d, &value) && std::fabs(value) > kMaxCoordinate)
                    return value;
            }
        return std::nullopt;
    }
    case GEOS_POLYGON: {
        // The rings belong to the polygon, so they are only looked at and must not be destroyed
        // here.
        if (const GEOSGeometry *ring = GEOSGetExteriorRing_r(geos, geometry))
            if (const auto value = coordinateOutOfRange(geos, ring))
                return value;
        for (int i = 0, n = GEOSGetNumInteriorRings_r(geos, geometry); i < n; ++i)
            if (const auto value = coordinateOutOfRange(geos, GEOSGetInteriorRingN_r(geos, geometry, i)))
                return value;
        return std::nullopt;
    }
    // Multi-part geometries and collections are walked part by part, and a part may itself be a
    // collection. An empty one has no parts and gives no value.
    default:
        for (int i = 0, n = GEOSGetNumGeometries_r(geos, geometry); i < n; ++i)
            if (const auto value = coordinateOutOfRange(geos, GEOSGetGeometryN_r(geos, geometry, i)))
                return value;
        return std::nullopt;
    }
}

} // namespace

// SQL parameters can stand for values but not for table or column names, so names are quoted into
// the text. An inner quote is doubled: a"b becomes "a""b".
std::string quoteIdentifier(const std::string &name)
{
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Works in two passes: it first collects the rows of gpkg_contents, then looks up the geometry
// column and the columns of each table. Exceeding a limit throws rather than returning a shortened
// list.
std::vector<Table> describe(const std::string &path)
{
    Database db(path, false);
    requireGeoPackage(db);
    // When this table is absent, the geometry lookup is skipped and no table gets a geometry,
    // which is not an error.
    const bool geometryColumns = hasTable(db, "gpkg_geometry_columns");
    std::vector<Table> tables;
    Statement contents(db, "SELECT table_name, data_type, identifier, description, last_change, min_x, min_y, max_x, "
                           "max_y, srs_id FROM gpkg_contents ORDER BY rowid LIMIT ?1");
    // One row more than the limit is requested, so that exactly the limit can be told from too
    // many. With a limit of 3, a fourth row triggers the error.
    contents.bind(1, std::int64_t(kMaxTables) + 1);
    while (contents.step()) {
        if (tables.size() == std::size_t(kMaxTables))
            db.fail("more than " + std::to_string(kMaxTables) + " tables in gpkg_contents");
        Table t;
        t.name = contents.text(0);
        t.dataType = contents.text(1);
        t.identifier = contents.text(2);
        t.description = contents.text(3);
        t.lastChange = contents.text(4);
        // A bound that is NULL stays unset, whereas a NULL srs_id below reads as 0.
        t.minX = contents.real(5);
        t.minY = contents.real(6);
        t.maxX = contents.real(7);
        t.maxY = contents.real(8);
        t.srsId = clampedInt(contents.integer(9));
        tables.push_back(std::move(t));
    }
    for (Table &t : tables) {
        if (geometryColumns) {
            Statement g(db, "SELECT column_name, geometry_type_name, srs_id, z, m FROM gpkg_geometry_columns "
                            "WHERE table_name = ?1 LIMIT 1");
            g.bind(1, t.name);
            // At most one geometry column is kept for a table, even if several are registered.
            if (g.step())
                t.geometry = GeometryColumn{g.text(0), g.text(1), clampedInt(g.integer(2)), clampedInt(g.integer(3)),
                                            clampedInt(g.integer(4))};
        }
        // The table-valued form takes the name as a bound value.
        Statement info(db, "SELECT name, type, pk FROM pragma_table_info(?1) LIMIT ?2");
        info.bind(1, t.name);
        info.bind(2, std::int64_t(kMaxColumns) + 1);
        while (info.step()) {
            if (t.columns.size() == std::size_t(kMaxColumns))
                db.fail("table " + t.name + " has more than " + std::to_string(kMaxColumns) + " columns");
            // pk is the column's position within the primary key, counted from 1, and 0 outside
            // it; the test therefore marks each column of a composite key.
            t.columns.push_back(Column{info.text(0), info.text(1), info.integer(2) > 0});
        }
        if (t.columns.empty())
            db.fail("gpkg_contents names the table " + t.name + ", which does not exist");
    }
    return tables;
}

// Decodes one blob: two magic bytes, a version, a flags byte, a four-byte SRS id, an optional
// envelope, then WKB that GEOS turns into WKT. The text in where opens each error message.
std::string geometryWkt(const std::string &blob, const std::string &where)
{
    const auto *p = reinterpret_cast<const unsigned char *>(blob.data());
    // The size test comes first, so the reads of bytes 0 to 7 stay inside the blob.
    if (blob.size() < 8 || p[0] != 'G' || p[1] != 'P')
        throw Error(where + ": the geometry is not GeoPackage binary (no \"GP\" header)");
    const unsigned flags = p[3];
    const bool littleEndian = flags & 0x01;
    // Bits 1 to 3 select the envelope size. Flags 0x03 give little-endian and envelope 1, so 32
    // bytes follow the header and the WKB starts at 40; flags 0x01 give no envelope and a start at
    // 8.
    const unsigned envelope = (flags >> 1) & 0x07;
    static constexpr std::size_t envelopeBytes[] = {0, 32, 48, 48, 64};
    // Three bits can hold up to 7 but the table has five entries, so this check must stay ahead of
    // the lookup.
    if (envelope > 4)
        throw Error(where + ": the geometry header names an invalid envelope (" + std::to_string(envelope) + ")");
    (void)readUint32(p + 4, littleEndian); // the SRS id of the header; the column's is the one used
    const std::size_t offset = 8 + envelopeBytes[envelope];
    if (blob.size() <= offset) {
        // A blob that stops after its header is accepted only with the empty-geometry bit set, and
        // gives the same empty string that features() uses for NULL.
        if (flags & 0x10)
            return std::string();
        throw Error(where + ": the geometry ends inside its header");
    }
    Geos geos;
    GEOSWKBReader *reader = GEOSWKBReader_create_r(geos.handle());
    GEOSGeometry *geometry = GEOSWKBReader_read_r(geos.handle(), reader, p + offset, blob.size() - offset);
    // The reader is released before the result is tested, so the failing path has nothing left to
    // free but the context.
    GEOSWKBReader_destroy_r(geos.handle(), reader);
    if (!geometry)
        throw Error(where + ": the geometry's WKB cannot be read (" + geos.message() + ")");
    // This has to run before the WKT writer sees the geometry. The value is a copy, so it outlives
    // the geometry destroyed next.
    if (const std::optional<double> value = coordinateOutOfRange(geos.handle(), geometry)) {
        GEOSGeom_destroy_r(geos.handle(), geometry);
        char text[64];
        std::snprintf(text, sizeof text, "%g", *value);
        throw Error(where + ": the geometry has the coordinate " + text + ", beyond the limit of 1e15");
    }
    GEOSWKTWriter *writer = GEOSWKTWriter_create_r(geos.handle());
    GEOSWKTWriter_setTrim_r(geos.handle(), writer, 1);
    // Three output dimensions keep Z where the geometry has it; a flat geometry is still written
    // with X and Y alone.
    GEOSWKTWriter_setOutputDimension_r(geos.handle(), writer, 3);
    char *text = GEOSWKTWriter_write_r(geos.handle(), writer, geometry);
    std::string wkt = text ? text : "";
    GEOSFree_r(geos.handle(), text);
    GEOSWKTWriter_destroy_r(geos.handle(), writer);
    GEOSGeom_destroy_r(geos.handle(), geometry);
    return wkt;
}

// Returns up to limit geometries in rowid order. It calls describe() on the whole file first, so a
// fault in another table's entry also ends this call.
Features features(const std::string &path, const std::string &table, int limit)
{
    std::optional<std::string> column;
    for (const Table &t : describe(path))
        if (t.name == table && t.geometry)
            column = t.geometry->column;
    if (!column)
        throw Error(path + ": no table " + table + " with a geometry column");
    Database db(path, false);
    Statement rows(db, "SELECT " + quoteIdentifier(*column) + " FROM " + quoteIdentifier(table) + " ORDER BY rowid LIMIT ?1");
    rows.bind(1, std::int64_t(limit) + 1);
    Features out;
    int index = 0;
    while (rows.step()) {
        // The extra row only proves that more exist and is not decoded: with a limit of 2 and
        // three rows, two are returned and truncated is set.
        if (index == limit) {
            out.truncated = true;
            break;
        }
        ++index;
        if (rows.isNull(0)) {
            // A NULL geometry still takes a place, which keeps positions in wkt in step with the
            // rows read.
            out.wkt.emplace_back();
            continue;
        }
        // The number in the message is the row's position counted from 1, not its key.
        out.wkt.push_back(geometryWkt(rows.blob(0), path + ": feature " + std::to_string(index) + " of " + table));
    }
    return out;
}

namespace {

// The GeoPackage binary of a WKT: header "GP", version 0, little-endian flags, the SRS id, an
// envelope (minx, maxx, miny, maxy) for all but points, then the WKB.
std::string geometryBlob(const std::string &wkt, int srsId)
{
    Geos geos;
    GEOSWKTReader *reader = GEOSWKTReader_create_r(geos.handle());
    GEOSGeometry *geometry = GEOSWKTReader_read_r(geos.handle(), reader, wkt.c_str());
    GEOSWKTReader_destroy_r(geos.handle(), reader);
    if (!geometry)
        throw Error("the WKT " + wkt + " cannot be read (" + geos.message() + ")");
    const bool point = GEOSGeomTypeId_r(geos.handle(), geometry) == GEOS_POINT;
    std::string blob = "GP";
    blob += char(0);
    // Both values set the little-endian bit; 0x03 also selects envelope 1, the 32-byte form that
    // geometryWkt() skips.
    blob += char(point ? 0x01 : 0x03);
    // The SRS id goes out lowest byte first, as the flag promises: 4326 becomes E6 10 00 00.
    for (int i = 0; i < 4; ++i)
        blob += char((std::uint32_t(srsId) >> (8 * i)) & 0xFF);
    if (!point) {
        double box[4] = {};
        GEOSGeom_getXMin_r(geos.handle(), geometry, &box[0]);
        GEOSGeom_getXMax_r(geos.handle(), geometry, &box[1]);
        GEOSGeom_getYMin_r(geos.handle(), geometry, &box[2]);
        GEOSGeom_getYMax_r(geos.handle(), geometry, &box[3]);
        blob.append(reinterpret_cast<const char *>(box), sizeof box); // little-endian hosts only
    }
    GEOSWKBWriter *writer = GEOSWKBWriter_create_r(geos.handle());
    GEOSWKBWriter_setByteOrder_r(geos.handle(), writer, GEOS_WKB_NDR);
    std::size_t size = 0;
    unsigned char *wkb = GEOSWKBWriter_write_r(geos.handle(), writer, geometry, &size);
    // WKB is binary and may contain zero bytes, so it is appended by size and not as a C string.
    blob.append(reinterpret_cast<const char *>(wkb), size);
    GEOSFree_r(geos.handle(), wkb);
    GEOSWKBWriter_destroy_r(geos.handle(), writer);
    GEOSGeom_destroy_r(geos.handle(), geometry);
    return blob;
}

} // namespace

// Replaces the file at path. The tables and rows are written in one transaction, so an exception
// before COMMIT rolls them back when the connection closes; the earlier file is gone by then.
void write(const std::string &path, const std::vector<WriteTable> &tables)
{
    // An existing file would make the CREATE TABLE statements fail on tables it already has. The
    // result is ignored because the file need not exist.
    std::remove(path.c_str());
    Database db(path, true);
    db.exec("PRAGMA application_id = 1196444487; PRAGMA user_version = 10300; BEGIN;"
            "CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT NOT NULL, srs_id INTEGER PRIMARY KEY, organization TEXT "
            "NOT NULL, organization_coordsys_id INTEGER NOT NULL, definition TEXT NOT NULL, description TEXT);"
            "CREATE TABLE gpkg_contents (table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT NOT NULL, identifier TEXT "
            "UNIQUE, description TEXT DEFAULT '', last_change DATETIME NOT NULL DEFAULT "
            "(strftime('%Y-%m-%dT%H:%M:%fZ','now')), min_x DOUBLE, min_y DOUBLE, max_x DOUBLE, max_y DOUBLE, srs_id "
            "INTEGER);"
            "CREATE TABLE gpkg_geometry_columns (table_name TEXT NOT NULL, column_name TEXT NOT NULL, "
            "geometry_type_name TEXT NOT NULL, srs_id INTEGER NOT NULL, z TINYINT NOT NULL, m TINYINT NOT NULL, "
            "PRIMARY KEY (table_name, column_name));");
    // Preparing checks the SQL against the schema, so these statements must follow the CREATE
    // TABLE batch. OR IGNORE lets several tables share one SRS id.
    Statement srs(db, "INSERT OR IGNORE INTO gpkg_spatial_ref_sys VALUES (?1, ?2, 'EPSG', ?2, 'undefined', NULL)");
    Statement content(db, "INSERT INTO gpkg_contents (table_name, data_type, identifier, srs_id) VALUES (?1, ?2, ?1, ?3)");
    // The name geom must match the geometry column created for each spatial table below.
    Statement geometryColumn(db, "INSERT INTO gpkg_geometry_columns VALUES (?1, 'geom', ?2, ?3, 0, 0)");
    for (const WriteTable &t : tables) {
        const bool spatial = !t.geometryType.empty();
        // For the hydrants of testTables() this builds: CREATE TABLE "hydrants" (fid INTEGER
        // PRIMARY KEY AUTOINCREMENT, geom POINT, "label" TEXT(20), "depth" REAL).
        std::string create = "CREATE TABLE " + quoteIdentifier(t.name) + " (fid INTEGER PRIMARY KEY AUTOINCREMENT";
        if (spatial)
            create += ", geom " + t.geometryType;
        for (const Column &c : t.columns)
            create += ", " + quoteIdentifier(c.name) + " " + c.type;
        db.exec((create + ")").c_str());
        content.bind(1, t.name);
        content.bind(2, std::string(spatial ? "features" : "attributes"));
        if (spatial) {
            content.bind(3, std::int64_t(t.srsId));
            srs.bind(1, "EPSG:" + std::to_string(t.srsId));
            srs.bind(2, std::int64_t(t.srsId));
            srs.step();
            srs.reset();
            geometryColumn.bind(1, t.name);
            geometryColumn.bind(2, t.geometryType);
            geometryColumn.bind(3, std::int64_t(t.srsId));
            geometryColumn.step();
            geometryColumn.reset();
        } else {
            content.bindNull(3);
        }
        content.step();
        content.reset();
        // The first slot is geom as ?1, or fid as a literal NULL that makes SQLite assign the key.
        // Attribute columns thus start at ?2 in both cases: (geom, "label", "depth") takes (?1,
        // ?2, ?3), and (fid, "note") takes (NULL, ?2).
        std::string insert = "INSERT INTO " + quoteIdentifier(t.name) + " (" + (spatial ? "geom" : "fid");
        std::string values = spatial ? "?1" : "NULL";
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            insert += ", " + quoteIdentifier(t.columns[i].name);
            values += ", ?" + std::to_string(i + 2);
        }
        Statement row(db, insert + ") VALUES (" + values + ")");
        for (const WriteTable::Row &r : t.rows) {
            if (spatial)
                row.bindBlob(1, geometryBlob(r.wkt, t.srsId));
            // A row with fewer values than columns leaves the rest NULL, and values beyond the
            // columns are ignored.
            for (std::size_t i = 0; i < r.values.size() && i < t.columns.size(); ++i) {
                // Only the exact type INTEGER is parsed here, and std::stoll throws on text that
                // is no number. Other values are bound as text; a REAL column's affinity then
                // turns "1.5" into a number.
                if (t.columns[i].type == "INTEGER")
                    row.bind(int(i) + 2, std::int64_t(std::stoll(r.values[i])));
                else
                    row.bind(int(i) + 2, r.values[i]);
            }
            row.step();
            row.reset();
        }
    }
    db.exec("COMMIT");
}

// Sample input for write(): a line, a point and a polygon table, each in a different SRS, and one
// table without geometry. Values follow the order of the columns, and the empty WKT of the last
// table is not parsed because its geometry type is empty.
std::vector<WriteTable> testTables()
{
    return {
        {"water_mains", "LINESTRING", 2193, {{"asset_id", "INTEGER"}, {"name", "TEXT"}},
         {{{"3", "Main 3"}, "LINESTRING (1748000 5428000, 1748100 5428050)"},
          {{"4", "Main 4"}, "LINESTRING (1748100 5428050, 1748250 5428100, 1748300 5428200)"}}},
        {"hydrants", "POINT", 4326, {{"label", "TEXT(20)"}, {"depth", "REAL"}},
         {{{"H-1", "1.5"}, "POINT (174.7633 -36.8485)"}, {{"H-2", "2"}, "POINT (174.7701 -36.8502)"}}},
        {"old_survey", "POLYGON", 27700, {{"survey_id", "INTEGER"}},
         {{{"1"}, "POLYGON ((530000 180000, 530100 180000, 530100 180100, 530000 180000))"}}},
        {"attributes_only", "", 0, {{"note", "TEXT"}}, {{{"no place"}, ""}}},
    };
}

// Builds count tables of one point each, numbered from 1: the seventh is points_007 with POINT (7
// 1). The padding is a minimum, so number 1000 gives points_1000, and a count of zero or less
// gives no tables.
std::vector<WriteTable> manyPointTables(int count)
{
    std::vector<WriteTable> tables;
    for (int i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "points_%03d", i);
        tables.push_back({name, "POINT", 4326, {{"label", "TEXT"}}, {{{name}, "POINT (" + std::to_string(i) + " 1)"}}});
    }
    return tables;
}

} // namespace geopackage
