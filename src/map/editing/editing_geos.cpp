/*
 * Wraps the GEOS C calls the editors need, so that new geometries come back in owning pointers and
 * a failed build ends in an exception. Points pass through one coordinate sequence, which the line
 * and ring builders hand on to GEOS; rings and members are handed over to the polygon or
 * collection made of them. The readers of members, shells and holes return borrowed pointers, good
 * only while the geometry they came from lives. A merged geometry passes the validity test before
 * its text is written.
 */
#include "map/editing/editing_geos.h"

#include "map/geometry/geography.h"
#include "map/geometry/wkt_writer.h"

#include <stdexcept>

namespace map::editing_geos {

namespace {

// GEOS takes x before y, so the longitude goes in first: the points (lat 1, lon 2) and (lat 3, lon
// 4) become 2, 1, 4, 3. The caller owns the sequence until a GEOS geometry takes it over.
GEOSCoordSequence *sequenceOf(const LatLngList &points)
{
    std::vector<double> xy;
    xy.reserve(points.size() * 2);
    for (const meta::LatLng &point : points) {
        xy.push_back(point.longitude);
        xy.push_back(point.latitude);
    }
    geos::clearError();
    GEOSCoordSequence *sequence =
        GEOSCoordSeq_copyFromBuffer_r(geos::context(), xy.data(), unsigned(points.size()), 0, 0);
    if (!sequence)
        geos::raise("cannot build a coordinate sequence");
    return sequence;
}

} // namespace

geos::GeometryPtr lineString(const LatLngList &points)
{
    GEOSCoordSequence *sequence = sequenceOf(points);
    return geos::own(GEOSGeom_createLineString_r(geos::context(), sequence), "cannot build a line");
}

geos::GeometryPtr linearRing(const LatLngList &points)
{
    GEOSCoordSequence *sequence = sequenceOf(points);
    return geos::own(GEOSGeom_createLinearRing_r(geos::context(), sequence), "cannot build a ring");
}

geos::GeometryPtr polygon(geos::GeometryPtr shell, std::vector<geos::GeometryPtr> holes)
{
    std::vector<GEOSGeometry *> released;
    // With the room reserved, push_back cannot throw after a release and so leak the rings already
    // let go.
    released.reserve(holes.size());
    for (geos::GeometryPtr &hole : holes)
        released.push_back(hole.release());
    geos::clearError();
    // GEOS takes the rings whether or not it can build the polygon.
    return geos::own(GEOSGeom_createPolygon_r(geos::context(), shell.release(), released.data(), unsigned(released.size())),
                     "cannot build a polygon");
}

geos::GeometryPtr collection(int type, std::vector<geos::GeometryPtr> members)
{
    std::vector<GEOSGeometry *> released;
    released.reserve(members.size());
    for (geos::GeometryPtr &member : members)
        released.push_back(member.release());
    geos::clearError();
    return geos::own(GEOSGeom_createCollection_r(geos::context(), type, released.data(), unsigned(released.size())),
                     "cannot build a collection");
}

geos::GeometryPtr clone(const GEOSGeometry *geometry)
{
    geos::clearError();
    return geos::own(GEOSGeom_clone_r(geos::context(), geometry), "cannot copy a geometry");
}

int typeOf(const GEOSGeometry *geometry) { return GEOSGeomTypeId_r(geos::context(), geometry); }

std::string typeName(const GEOSGeometry *geometry)
{
    GEOSContextHandle_t context = geos::context();
    std::string name = "UNKNOWN";
    if (char *text = GEOSGeomType_r(context, geometry)) {
        name = text;
        GEOSFree_r(context, text);
    }
    for (char &c : name) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return name;
}

// GEOS counts a single geometry as its own one member. A count of -1, its sign of failure, gives
// an empty list.
std::vector<const GEOSGeometry *> members(const GEOSGeometry *geometry)
{
    GEOSContextHandle_t context = geos::context();
    std::vector<const GEOSGeometry *> out;
    const int count = GEOSGetNumGeometries_r(context, geometry);
    for (int i = 0; i < count; ++i)
        out.push_back(GEOSGetGeometryN_r(context, geometry, i));
    return out;
}

const GEOSGeometry *shellOf(const GEOSGeometry *polygon)
{
    const GEOSGeometry *shell = GEOSGetExteriorRing_r(geos::context(), polygon);
    if (!shell)
        geos::raise("cannot read the shell of a polygon");
    return shell;
}

std::vector<const GEOSGeometry *> holesOf(const GEOSGeometry *polygon)
{
    GEOSContextHandle_t context = geos::context();
    std::vector<const GEOSGeometry *> out;
    const int count = GEOSGetNumInteriorRings_r(context, polygon);
    for (int i = 0; i < count; ++i)
        out.push_back(GEOSGetInteriorRingN_r(context, polygon, i));
    return out;
}

geos::SharedGeometry readOrNone(const std::string &text)
{
    if (text.empty())
        return nullptr;
    return _read(text);
}

void requireValid(const GEOSGeometry *geometry)
{
    GEOSContextHandle_t context = geos::context();
    // GEOS answers 1 for valid, 0 for invalid and 2 when the test itself failed, so anything but 1
    // is refused.
    if (GEOSisValid_r(context, geometry) == 1)
        return;
    std::string reason = "the geometry could not be tested";
    if (char *text = GEOSisValidReason_r(context, geometry)) {
        reason = text;
        // GEOS allocated the text, so it goes back through GEOSFree_r once copied.
        GEOSFree_r(context, text);
    }
    throw std::invalid_argument("Invalid merged geometry: " + reason);
}

std::string validText(const GEOSGeometry *geometry)
{
    requireValid(geometry);
    return writeWkt(geometry);
}

} // namespace map::editing_geos
