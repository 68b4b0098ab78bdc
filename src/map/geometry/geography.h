#pragma once

// The location of one object as the map works on it: one planar geometry in degrees (x the
// longitude, y the latitude) decoded from the well-known text the server stores, with its
// vertices as geographic points. A text that gives no usable geometry becomes a BadGeography
// that keeps the text, so that nothing downstream deals with a missing value.
//
// Values are immutable and shared (GeographyPtr); they may be made on a worker thread and
// read on any other. A point keeps its coordinates and makes its planar geometry only when
// geometry() is first read (most points are only drawn, never measured by GEOS); that first
// read may come from any thread at once, and all of them get the same geometry.

#include "map/geometry/geos_forward.h"
#include "meta/values/lat_lng.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace meta {
class LatLngBounds;
}

namespace map {

class Geography;
using GeographyPtr = std::shared_ptr<const Geography>;
using SharedGeometry = std::shared_ptr<const GEOSGeometry>;
using LatLngList = std::vector<meta::LatLng>;

// Every class of geography, one value each; kinds are told apart by their exact class, and
// kind() names it for a switch.
enum class GeographyKind {
    point,
    lineString,
    polygon,
    multiPoint,
    multiLineString,
    multiPolygon,
    geometryCollection,
    bad,
};

// A planar box: x from minX to maxX, y from minY to maxY.
struct Envelope {
    double minX = 0;
    double minY = 0;
    double maxX = 0;
    double maxY = 0;

    friend bool operator==(const Envelope &, const Envelope &) = default;
};

// The planar envelope of map bounds: x from west to east, y from south to north.
Envelope envelope(const meta::LatLngBounds &bounds);

class Geography {
public:
    virtual ~Geography();
    Geography(const Geography &) = delete;
    Geography &operator=(const Geography &) = delete;

    // The text decoded: a valid geography of its kind, else a BadGeography of the text.
    // Throws GeometryError when GEOS cannot read the text (an unknown tag, a missing
    // parenthesis, a bad number), when it holds an empty point (POINT EMPTY, an empty member
    // of a multipoint), whose y cannot be read, and for a text beyond the reader's limits
    // (64 MiB, 64 levels of parentheses, a NUL byte).
    static GeographyPtr decode(const std::string &text);

    // The planar geometry the value was decoded from or built for (a point's, a plain line's
    // and a strictly convex polygon's, made on this first read).
    const GEOSGeometry *geometry() const
    {
        if (m_geometry)
            return m_geometry.get();
        if (const GEOSGeometry *made = m_made.load(std::memory_order_acquire))
            return made;
        return madeOnFirstRead();
    }

    // Whether the geometry is there already, without making it.
    bool _holdsGeometry() const { return m_geometry || m_made.load(std::memory_order_acquire); }

    virtual GeographyKind kind() const = 0;
    // The class name: "GeographyPoint", "BadGeography", …
    virtual std::string_view className() const = 0;
    // The validity rule of the kind: no vertex with a latitude or longitude of exactly 0
    // (either stands for a missing coordinate), no empty list where the kind needs one.
    virtual bool _isValid() const = 0;

    // The written form of geometry(): two-dimensional well-known text.
    std::string wkt() const;
    // The class name and the written form in parentheses (BadGeography: its text in quotes).
    virtual std::string toString() const;

protected:
    explicit Geography(SharedGeometry geometry);
    // A value whose geometry makeGeometry() makes on the first read of geometry().
    Geography();
    // The geometry of a value made without one, owned by the caller (never null: throws
    // GeometryError when GEOS cannot make it).
    virtual GEOSGeometry *makeGeometry() const;

private:
    const GEOSGeometry *madeOnFirstRead() const;

    SharedGeometry m_geometry;
    // Made and owned by the value once geometry() is read, when m_geometry is null.
    mutable std::atomic<GEOSGeometry *> m_made{nullptr};
};

class GeographyPoint final : public Geography {
public:
    GeographyPoint(SharedGeometry geometry, meta::LatLng point);
    // The point whose planar geometry (x the longitude, y the latitude, with the spatial
    // reference id) is made on the first read of geometry().
    GeographyPoint(meta::LatLng point, int srid);

    // The point (latitude, longitude), its planar point at x = longitude, y = latitude with
    // the spatial reference id 4326.
    static std::shared_ptr<const GeographyPoint> fromLatLng(double latitude, double longitude);

    const meta::LatLng &point() const { return m_point; }

    GeographyKind kind() const override { return GeographyKind::point; }
    std::string_view className() const override { return "GeographyPoint"; }
    bool _isValid() const override;

private:
    GEOSGeometry *makeGeometry() const override;

    meta::LatLng m_point;
    int m_srid = 0;
};

// A line string, or a linear ring.
class GeographyLineString final : public Geography {
public:
    GeographyLineString(SharedGeometry geometry, LatLngList points);
    // The line of the points, whose planar geometry (spatial reference id 0) is made on the
    // first read of geometry().
    explicit GeographyLineString(LatLngList points);

    const LatLngList &points() const { return m_points; }

    GeographyKind kind() const override { return GeographyKind::lineString; }
    std::string_view className() const override { return "GeographyLineString"; }
    bool _isValid() const override;

private:
    GEOSGeometry *makeGeometry() const override;

    LatLngList m_points;
};

class GeographyPolygon final : public Geography {
public:
    GeographyPolygon(SharedGeometry geometry, LatLngList points, std::vector<LatLngList> holes);
    // The polygon of the one closed ring, whose planar geometry (spatial reference id 0) is
    // made on the first read of geometry().
    explicit GeographyPolygon(LatLngList points);

    // The outer ring, its closing vertex included.
    const LatLngList &points() const { return m_points; }
    // One list per interior ring, in order.
    const std::vector<LatLngList> &holes() const { return m_holes; }

    GeographyKind kind() const override { return GeographyKind::polygon; }
    std::string_view className() const override { return "GeographyPolygon"; }
    bool _isValid() const override;

private:
    GEOSGeometry *makeGeometry() const override;

    LatLngList m_points;
    std::vector<LatLngList> m_holes;
};

class GeographyMultiPoint final : public Geography {
public:
    GeographyMultiPoint(SharedGeometry geometry, LatLngList points);

    const LatLngList &points() const { return m_points; }

    GeographyKind kind() const override { return GeographyKind::multiPoint; }
    std::string_view className() const override { return "GeographyMultiPoint"; }
    bool _isValid() const override;

private:
    LatLngList m_points;
};

class GeographyMultiLineString final : public Geography {
public:
    GeographyMultiLineString(SharedGeometry geometry, std::vector<LatLngList> lines);

    const std::vector<LatLngList> &lines() const { return m_lines; }

    GeographyKind kind() const override { return GeographyKind::multiLineString; }
    std::string_view className() const override { return "GeographyMultiLineString"; }
    bool _isValid() const override;

private:
    std::vector<LatLngList> m_lines;
};

class GeographyMultiPolygon final : public Geography {
public:
    GeographyMultiPolygon(SharedGeometry geometry, std::vector<std::shared_ptr<const GeographyPolygon>> polygons);

    // One polygon per member with a shell, in member order; each holds its member geometry.
    const std::vector<std::shared_ptr<const GeographyPolygon>> &polygons() const { return m_polygons; }

    GeographyKind kind() const override { return GeographyKind::multiPolygon; }
    std::string_view className() const override { return "GeographyMultiPolygon"; }
    bool _isValid() const override;

private:
    std::vector<std::shared_ptr<const GeographyPolygon>> m_polygons;
};

// A geometry collection other than the multi kinds: its members as they are.
class GeographyGeometryCollection final : public Geography {
public:
    GeographyGeometryCollection(SharedGeometry geometry, std::vector<SharedGeometry> geometries);

    const std::vector<SharedGeometry> &geometries() const { return m_geometries; }

    GeographyKind kind() const override { return GeographyKind::geometryCollection; }
    std::string_view className() const override { return "GeographyGeometryCollection"; }
    // Members and each valid by the planar test.
    bool _isValid() const override;

private:
    std::vector<SharedGeometry> m_geometries;
};

// A text that gave no usable geometry. Its geometry is the planar point 0 0 (spatial
// reference id 4326, made on the first read), which the wire form writes for it.
class BadGeography final : public Geography {
public:
    explicit BadGeography(std::string text);

    const std::string &text() const { return m_text; }

    GeographyKind kind() const override { return GeographyKind::bad; }
    std::string_view className() const override { return "BadGeography"; }
    bool _isValid() const override { return false; }
    // BadGeography("<text>"), the text as it is.
    std::string toString() const override;

private:
    GEOSGeometry *makeGeometry() const override;

    std::string m_text;
};

// Whether the value is a BadGeography (false for none).
inline bool isBadGeography(const GeographyPtr &geography)
{
    return geography && geography->kind() == GeographyKind::bad;
}

// The steps of decode, for the code that reads planar geometry itself.
//
// The geometry of the text read by this thread's reader (GEOS's default factory: floating
// precision, spatial reference id 0), a plain text built straight from its coordinates
// (plain_wkt_reader.h); throws GeometryError when the reader gives up and for a text beyond
// its limits.
SharedGeometry _read(const std::string &text);
// The planar validity test; an error of the test itself counts as invalid.
bool _geometryIsValid(const GEOSGeometry *geometry);
// The vertices of a line string or ring as (y, x), closing vertex included.
LatLngList _lineStringToPoints(const GEOSGeometry *lineString);
// Whether the closed ring turns the same way at every vertex, each turn certain despite the
// rounding of its test, and goes round once: a strictly convex ring, which nothing but its
// neighbours' ends meets, so that GEOS's validity test would pass it. False for a repeated
// or collinear vertex, an open or short ring, and a ring that is merely close to convex.
bool _isStrictlyConvexRing(const LatLngList &ring);
// A GeographyPolygon of the polygon `polygon` (held by `geometry`), or a BadGeography of the
// text when it has no shell.
GeographyPtr _polygonFromGeometry(const std::string &text, SharedGeometry polygon);
// The text read and converted by the class of its geometry, not yet tested by _isValid.
GeographyPtr _decodeWkt(const std::string &text);

} // namespace map
