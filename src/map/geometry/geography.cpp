#include "map/geometry/geography.h"

#include "map/geometry/geos_context.h"
#include "map/geometry/plain_wkt_reader.h"
#include "map/geometry/wkt_writer.h"
#include "meta/values/lat_lng_bounds.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace map {

namespace {

constexpr int geographicSrid = 4326;

// The limits of a text handed to GEOS's reader, which descends one level of its own stack per
// parenthesis and would overflow it on a text nested deeply enough (a hundred thousand
// GEOMETRYCOLLECTION openings). A NUL byte would end the text GEOS sees early.
constexpr std::size_t maxWktBytes = 64u << 20;
constexpr int maxWktNesting = 64;

void checkWktLimits(const std::string &text)
{
    if (text.size() > maxWktBytes)
        throw GeometryError("the text is longer than 64 MiB");
    int depth = 0;
    for (const char c : text) {
        if (c == '(') {
            if (++depth > maxWktNesting)
                throw GeometryError("the text nests deeper than 64 levels of parentheses");
        } else if (c == ')') {
            --depth;
        } else if (c == '\0') {
            throw GeometryError("the text holds a NUL byte");
        }
    }
}

// A coordinate of exactly 0 stands for a missing one (a NaN is not 0).
bool isInvalidPoint(const meta::LatLng &point)
{
    return point.latitude == 0 || point.longitude == 0;
}

bool allValid(const LatLngList &points)
{
    return std::none_of(points.begin(), points.end(), isInvalidPoint);
}

bool validList(const LatLngList &points)
{
    return !points.empty() && allValid(points);
}

// The planar point (x, y) with the spatial reference id, owned by the caller.
GEOSGeometry *newPlanarPoint(double x, double y, int srid)
{
    GEOSContextHandle_t context = geos::context();
    geos::GeometryPtr point = geos::own(GEOSGeom_createPointFromXY_r(context, x, y), "cannot make a point");
    GEOSSetSRID_r(context, point.get(), srid);
    return point.release();
}

// A member of a collection, kept alive by the collection.
SharedGeometry member(const SharedGeometry &collection, int index)
{
    const GEOSGeometry *part = GEOSGetGeometryN_r(geos::context(), collection.get(), index);
    if (!part)
        geos::raise("cannot read a member of a collection");
    return SharedGeometry(collection, part);
}

meta::LatLng pointOf(const GEOSGeometry *point)
{
    GEOSContextHandle_t context = geos::context();
    double x = 0;
    double y = 0;
    geos::clearError();
    if (!GEOSGeomGetX_r(context, point, &x) || !GEOSGeomGetY_r(context, point, &y))
        geos::raise("cannot read the coordinates of an empty point");
    return meta::LatLng{y, x};
}

LatLngList ringPoints(const GEOSGeometry *ring)
{
    return ring ? _lineStringToPoints(ring) : LatLngList();
}

} // namespace

Envelope envelope(const meta::LatLngBounds &bounds)
{
    return Envelope{bounds.west(), bounds.south(), bounds.east(), bounds.north()};
}

Geography::Geography(SharedGeometry geometry) : m_geometry(std::move(geometry)) {}

Geography::Geography() = default;

Geography::~Geography()
{
    if (GEOSGeometry *made = m_made.load(std::memory_order_acquire))
        GEOSGeom_destroy_r(geos::context(), made);
}

GEOSGeometry *Geography::makeGeometry() const
{
    throw GeometryError("the value has no geometry");
}

const GEOSGeometry *Geography::madeOnFirstRead() const
{
    GEOSGeometry *made = makeGeometry();
    GEOSGeometry *expected = nullptr;
    // Threads reading at once each make one; the first one kept is the value's, the others go.
    if (m_made.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return made;
    GEOSGeom_destroy_r(geos::context(), made);
    return expected;
}

std::string Geography::wkt() const
{
    return writeWkt(geometry());
}

std::string Geography::toString() const
{
    return std::string(className()) + "(" + wkt() + ")";
}

GeographyPoint::GeographyPoint(SharedGeometry geometry, meta::LatLng point)
    : Geography(std::move(geometry)), m_point(point)
{
}

GeographyPoint::GeographyPoint(meta::LatLng point, int srid) : m_point(point), m_srid(srid) {}

GEOSGeometry *GeographyPoint::makeGeometry() const
{
    return newPlanarPoint(m_point.longitude, m_point.latitude, m_srid);
}

std::shared_ptr<const GeographyPoint> GeographyPoint::fromLatLng(double latitude, double longitude)
{
    return std::make_shared<const GeographyPoint>(meta::LatLng{latitude, longitude}, geographicSrid);
}

bool GeographyPoint::_isValid() const
{
    return !isInvalidPoint(m_point);
}

GeographyLineString::GeographyLineString(SharedGeometry geometry, LatLngList points)
    : Geography(std::move(geometry)), m_points(std::move(points))
{
}

GeographyLineString::GeographyLineString(LatLngList points) : m_points(std::move(points)) {}

GEOSGeometry *GeographyLineString::makeGeometry() const
{
    GEOSGeometry *made = _plainLineString(m_points);
    if (!made)
        geos::raise("cannot make a line");
    return made;
}

bool GeographyLineString::_isValid() const
{
    return validList(m_points);
}

GeographyPolygon::GeographyPolygon(SharedGeometry geometry, LatLngList points, std::vector<LatLngList> holes)
    : Geography(std::move(geometry)), m_points(std::move(points)), m_holes(std::move(holes))
{
}

GeographyPolygon::GeographyPolygon(LatLngList points) : m_points(std::move(points)) {}

GEOSGeometry *GeographyPolygon::makeGeometry() const
{
    GEOSGeometry *made = _plainPolygon(m_points);
    if (!made)
        geos::raise("cannot make a polygon");
    return made;
}

bool GeographyPolygon::_isValid() const
{
    return validList(m_points) && std::all_of(m_holes.begin(), m_holes.end(), validList);
}

GeographyMultiPoint::GeographyMultiPoint(SharedGeometry geometry, LatLngList points)
    : Geography(std::move(geometry)), m_points(std::move(points))
{
}

bool GeographyMultiPoint::_isValid() const
{
    return validList(m_points);
}

GeographyMultiLineString::GeographyMultiLineString(SharedGeometry geometry, std::vector<LatLngList> lines)
    : Geography(std::move(geometry)), m_lines(std::move(lines))
{
}

bool GeographyMultiLineString::_isValid() const
{
    return !m_lines.empty() && std::all_of(m_lines.begin(), m_lines.end(), validList);
}

GeographyMultiPolygon::GeographyMultiPolygon(SharedGeometry geometry,
                                             std::vector<std::shared_ptr<const GeographyPolygon>> polygons)
    : Geography(std::move(geometry)), m_polygons(std::move(polygons))
{
}

bool GeographyMultiPolygon::_isValid() const
{
    return !m_polygons.empty() &&
           std::all_of(m_polygons.begin(), m_polygons.end(), [](const auto &polygon) { return polygon->_isValid(); });
}

GeographyGeometryCollection::GeographyGeometryCollection(SharedGeometry geometry, std::vector<SharedGeometry> geometries)
    : Geography(std::move(geometry)), m_geometries(std::move(geometries))
{
}

bool GeographyGeometryCollection::_isValid() const
{
    return !m_geometries.empty() && std::all_of(m_geometries.begin(), m_geometries.end(), [](const SharedGeometry &g) {
        return _geometryIsValid(g.get());
    });
}

BadGeography::BadGeography(std::string text) : m_text(std::move(text)) {}

GEOSGeometry *BadGeography::makeGeometry() const
{
    return newPlanarPoint(0, 0, geographicSrid);
}

std::string BadGeography::toString() const
{
    return "BadGeography(\"" + m_text + "\")";
}

SharedGeometry _read(const std::string &text)
{
    if (text.size() > maxWktBytes)
        throw GeometryError("the text is longer than 64 MiB");
    // The common texts are built straight from their coordinates, GEOS's reader takes the rest.
    // The plain reader nests no deeper than a multipolygon's rings and takes no NUL byte, so
    // only texts for GEOS's reader are held to the other limits.
    if (GEOSGeometry *plain = _readPlainWkt(text))
        return geos::share(geos::GeometryPtr(plain));
    checkWktLimits(text);
    geos::clearError();
    return geos::share(
        geos::own(GEOSWKTReader_read_r(geos::context(), geos::wktReader(), text.c_str()), "cannot read the text"));
}

bool _geometryIsValid(const GEOSGeometry *geometry)
{
    // 2 is the answer of a test that failed with an error.
    return GEOSisValid_r(geos::context(), geometry) == 1;
}

LatLngList _lineStringToPoints(const GEOSGeometry *lineString)
{
    GEOSContextHandle_t context = geos::context();
    const GEOSCoordSequence *sequence = GEOSGeom_getCoordSeq_r(context, lineString);
    unsigned int size = 0;
    if (!sequence || !GEOSCoordSeq_getSize_r(context, sequence, &size))
        geos::raise("cannot read the coordinates of a line");
    std::vector<double> xy(std::size_t(size) * 2);
    if (size > 0 && !GEOSCoordSeq_copyToBuffer_r(context, sequence, xy.data(), 0, 0))
        geos::raise("cannot read the coordinates of a line");
    LatLngList points;
    points.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
        points.push_back(meta::LatLng{xy[2 * i + 1], xy[2 * i]});
    return points;
}

bool _isStrictlyConvexRing(const LatLngList &ring)
{
    const std::size_t size = ring.size();
    if (size < 4 || !(ring.front() == ring.back()))
        return false;
    // Every turn, at ring[i + 1] from the side before it to the side after it, goes the same
    // way, by more than the rounding of its orientation could hide (the bound of a plain
    // floating orientation test on exact inputs, doubled and more)...
    int turn = 0;
    for (std::size_t i = 0; i + 1 < size; ++i) {
        const meta::LatLng &a = ring[i];
        const meta::LatLng &b = ring[i + 1];
        const meta::LatLng &c = i + 2 < size ? ring[i + 2] : ring[1];
        const double left = (b.longitude - a.longitude) * (c.latitude - a.latitude);
        const double right = (c.longitude - a.longitude) * (b.latitude - a.latitude);
        const double orientation = left - right;
        if (!(std::abs(orientation) > 1e-15 * (std::abs(left) + std::abs(right))))
            return false;
        const int way = orientation > 0 ? 1 : -1;
        if (turn != 0 && way != turn)
            return false;
        turn = way;
    }
    // ... and the sides go round once: going round twice or more (a star) turns each
    // coordinate's direction of travel at least four times.
    const auto changesOfDirection = [&](auto coordinate) {
        int changes = 0;
        int first = 0;
        int last = 0;
        for (std::size_t i = 0; i + 1 < size; ++i) {
            const double step = coordinate(ring[i + 1]) - coordinate(ring[i]);
            const int way = step > 0 ? 1 : step < 0 ? -1 : 0;
            if (way == 0)
                continue;
            if (first == 0)
                first = way;
            else if (way != last)
                ++changes;
            last = way;
        }
        return changes + (last != first ? 1 : 0);
    };
    return changesOfDirection([](const meta::LatLng &p) { return p.longitude; }) <= 2 &&
           changesOfDirection([](const meta::LatLng &p) { return p.latitude; }) <= 2;
}

GeographyPtr _polygonFromGeometry(const std::string &text, SharedGeometry polygon)
{
    GEOSContextHandle_t context = geos::context();
    const GEOSGeometry *shell = GEOSGetExteriorRing_r(context, polygon.get());
    if (!shell || GEOSisEmpty_r(context, shell) == 1)
        return std::make_shared<const BadGeography>(text);
    LatLngList points = _lineStringToPoints(shell);
    std::vector<LatLngList> holes;
    const int holeCount = GEOSGetNumInteriorRings_r(context, polygon.get());
    for (int i = 0; i < holeCount; ++i) {
        LatLngList hole = ringPoints(GEOSGetInteriorRingN_r(context, polygon.get(), i));
        if (!hole.empty())
            holes.push_back(std::move(hole));
    }
    return std::make_shared<const GeographyPolygon>(std::move(polygon), std::move(points), std::move(holes));
}

GeographyPtr _decodeWkt(const std::string &text)
{
    if (text.empty())
        return std::make_shared<const BadGeography>(text);
    // A plain point needs no GEOS geometry yet: GEOS's validity test of a point asks only for
    // finite coordinates, which every number the plain reader takes is. Its geometry is the
    // reader's (spatial reference id 0).
    if (const std::optional<meta::LatLng> point = _readPlainPoint(text))
        return std::make_shared<const GeographyPoint>(*point, 0);
    // A plain line of two distinct points or more is valid (GEOS's test asks for finite
    // coordinates and two distinct points) and needs no GEOS geometry yet. Another is left to
    // the reader and the test.
    if (std::optional<LatLngList> line = _readPlainLine(text)) {
        if (std::any_of(line->begin(), line->end(), [&](const meta::LatLng &p) { return !(p == line->front()); }))
            return std::make_shared<const GeographyLineString>(std::move(*line));
    }
    SharedGeometry geometry;
    // A plain polygon of one ring that is strictly convex is valid without GEOS's test (most
    // of a polygon's decode), nothing of such a ring meeting anything but its neighbours'
    // ends, and needs no GEOS geometry yet either. Another ring is built as the plain reader
    // builds it, unless GEOS refuses it: then the reader decides.
    if (std::optional<LatLngList> ring = _readPlainShell(text)) {
        if (_isStrictlyConvexRing(*ring))
            return std::make_shared<const GeographyPolygon>(std::move(*ring));
        if (GEOSGeometry *polygon = _plainPolygon(*ring))
            geometry = geos::share(geos::GeometryPtr(polygon));
    }
    if (!geometry)
        geometry = _read(text);
    GEOSContextHandle_t context = geos::context();
    const int type = GEOSGeomTypeId_r(context, geometry.get());
    if (!_geometryIsValid(geometry.get()))
        return std::make_shared<const BadGeography>(text);
    switch (type) {
    case GEOS_POINT: {
        const meta::LatLng point = pointOf(geometry.get());
        return std::make_shared<const GeographyPoint>(std::move(geometry), point);
    }
    case GEOS_LINESTRING:
    case GEOS_LINEARRING: {
        LatLngList points = _lineStringToPoints(geometry.get());
        return std::make_shared<const GeographyLineString>(std::move(geometry), std::move(points));
    }
    case GEOS_POLYGON:
        return _polygonFromGeometry(text, std::move(geometry));
    case GEOS_MULTIPOINT: {
        LatLngList points;
        const int count = GEOSGetNumGeometries_r(context, geometry.get());
        points.reserve(std::size_t(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            const GEOSGeometry *part = GEOSGetGeometryN_r(context, geometry.get(), i);
            if (part && GEOSGeomTypeId_r(context, part) == GEOS_POINT)
                points.push_back(pointOf(part));
        }
        return std::make_shared<const GeographyMultiPoint>(std::move(geometry), std::move(points));
    }
    case GEOS_MULTILINESTRING: {
        std::vector<LatLngList> lines;
        const int count = GEOSGetNumGeometries_r(context, geometry.get());
        for (int i = 0; i < count; ++i) {
            const GEOSGeometry *part = GEOSGetGeometryN_r(context, geometry.get(), i);
            const int type = part ? GEOSGeomTypeId_r(context, part) : -1;
            if (type == GEOS_LINESTRING || type == GEOS_LINEARRING)
                lines.push_back(_lineStringToPoints(part));
        }
        return std::make_shared<const GeographyMultiLineString>(std::move(geometry), std::move(lines));
    }
    case GEOS_MULTIPOLYGON: {
        std::vector<std::shared_ptr<const GeographyPolygon>> polygons;
        const int count = GEOSGetNumGeometries_r(context, geometry.get());
        for (int i = 0; i < count; ++i) {
            SharedGeometry part = member(geometry, i);
            if (GEOSGeomTypeId_r(context, part.get()) != GEOS_POLYGON)
                continue;
            // A member without a shell is dropped, not turned into a bad value.
            if (auto polygon = std::dynamic_pointer_cast<const GeographyPolygon>(_polygonFromGeometry(text, part)))
                polygons.push_back(std::move(polygon));
        }
        return std::make_shared<const GeographyMultiPolygon>(std::move(geometry), std::move(polygons));
    }
    case GEOS_GEOMETRYCOLLECTION: {
        std::vector<SharedGeometry> members;
        const int count = GEOSGetNumGeometries_r(context, geometry.get());
        for (int i = 0; i < count; ++i)
            members.push_back(member(geometry, i));
        return std::make_shared<const GeographyGeometryCollection>(std::move(geometry), std::move(members));
    }
    default:
        return std::make_shared<const BadGeography>(text);
    }
}

GeographyPtr Geography::decode(const std::string &text)
{
    GeographyPtr geography = _decodeWkt(text);
    if (geography->_isValid() || geography->kind() == GeographyKind::bad)
        return geography;
    return std::make_shared<const BadGeography>(text);
}

} // namespace map
