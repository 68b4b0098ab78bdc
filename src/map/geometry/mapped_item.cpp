/*
 * Turns a location message into the values a map draws and tests against. The centroid is the root
 * of the chain: pin() needs it, geography() asks pin() whether to give a point or the decoded
 * text, and envelope() and bounds() start from the geography. The centroid in turn needs the
 * decoded text, and that circle is broken by computedOnce, which makes the nested read see no
 * centroid and so no pin. Centroids and boxes of simple shapes come straight from their vertices;
 * GEOS does the rest.
 */
#include "map/geometry/mapped_item.h"

#include "map/geometry/geos_context.h"
#include "meta/keys/object_key.h"
#include "meta/values/style_extensions.h"
#include "record/object_summary.h"

#include "miravolt_software/api_v4/view.pb.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace map {

namespace {

// A latitude within -90…90 and a longitude within -180…180 (a NaN is neither).
bool onTheGlobe(const meta::LatLng &point)
{
    return point.latitude >= -90 && point.latitude <= 90 && point.longitude >= -180 && point.longitude <= 180;
}

// The value kept in `kept`, computed on the first call. `computed` is set before the
// computation starts, so a read during the computation itself gives nothing.
template <typename T, typename Compute>
std::optional<T> computedOnce(bool &computed, std::optional<T> &kept, Compute compute)
{
    // The flag is separate from the value, so a result of nothing is kept as well and not computed
    // again. Should the computation throw, the flag stays set and later reads give nothing.
    if (!computed) {
        computed = true;
        kept = compute();
    }
    return kept;
}

bool isCollection(GEOSContextHandle_t context, const GEOSGeometry *geometry)
{
    const int type = GEOSGeomTypeId_r(context, geometry);
    return type == GEOS_MULTIPOINT || type == GEOS_MULTILINESTRING || type == GEOS_MULTIPOLYGON ||
           type == GEOS_GEOMETRYCOLLECTION;
}

} // namespace

MappedItem::MappedItem(miravolt_api::GeographyData geographyData, std::int32_t group, miravolt_api::ObjectKey objectKey,
                       std::vector<std::string> subtitles, std::string title, Options options)
    : m_objectKey(std::move(objectKey)), m_title(std::move(title)), m_subtitles(std::move(subtitles)),
      m_group(group), m_isParentAssetData(options.isParentAssetData),
      m_isEstimateLocation(options.isEstimateLocation),
      m_geographyData(std::make_shared<miravolt_api::GeographyData>(std::move(geographyData)))
{
    // An invalid style is dropped silently, so an empty style() can mean either that none was
    // given or that it was rejected.
    if (options.style && meta::StyleExtensions::isValid(*options.style))
        m_style = std::move(options.style);
}

MappedItem MappedItem::fromMapObject(const miravolt_api::MapObject &object)
{
    // The copy is needed because the other overload moves the texts out of its argument.
    return fromMapObject(miravolt_api::MapObject(object));
}

MappedItem MappedItem::fromMapObject(miravolt_api::MapObject &&object)
{
    miravolt_api::ObjectKey key = std::move(*object.mutable_objectkey());
    // A string key that does not parse, or parses to no ids, is kept as it is; otherwise the
    // object type stays and only the id is replaced.
    if (key.has_stringvalue()) {
        const std::optional<std::vector<std::int32_t>> ids = record::ObjectSummary::tryParseCompositeKey(key.stringvalue());
        if (ids && !ids->empty())
            key = meta::objectKeyFor(key.objecttype(), {.id = ids->front()});
    }
    miravolt_api::GeographyData location;
    // This creates the text field even when the object's text is empty, so has_wkt() alone does
    // not show that there is something to decode; readers must test for emptiness too.
    location.mutable_wkt()->set_value(std::move(*object.mutable_wkt()));
    Options options;
    if (object.has_style())
        options.style = std::move(*object.mutable_style());
    options.isEstimateLocation = object.islocationestimated();
    return MappedItem(std::move(location), object.group(), std::move(key), {}, std::move(*object.mutable_objectname()),
                      std::move(options));
}

miravolt_api::MapObject MappedItem::toMapObject() const
{
    miravolt_api::MapObject object;
    *object.mutable_objectkey() = m_objectKey;
    object.set_objectname(m_title);
    object.set_group(m_group);
    // For a pin this writes the point at the centroid, not the text the item was built from.
    if (const GeographyPtr shape = geography())
        object.set_wkt(shape->wkt());
    if (m_style)
        *object.mutable_style() = *m_style;
    return object;
}

std::optional<MappedItem> MappedItem::validCentroid(miravolt_api::GeographyData geographyData, std::int32_t group,
                                                    miravolt_api::ObjectKey objectKey,
                                                    std::vector<std::string> subtitles, std::string title,
                                                    std::optional<miravolt_api::Style> style)
{
    // The item is built before any check because its centroid is only known once the item has
    // derived it from the text.
    MappedItem item(std::move(geographyData), group, std::move(objectKey), std::move(subtitles), std::move(title),
                    Options{.style = std::move(style)});
    if (meta::isRootObjectKey(item.objectKey()))
        return std::nullopt;
    const std::optional<meta::LatLng> centre = item.centroid();
    // The limits themselves pass here, while _isValidEnvelope is strict: an item centred on
    // longitude 180 is accepted, yet has no envelope.
    if (!centre || !onTheGlobe(*centre))
        return std::nullopt;
    return item;
}

bool MappedItem::_isValidEnvelope(const Envelope &envelope)
{
    return envelope.minX > -180 && envelope.maxX < 180 && envelope.minY > -90 && envelope.maxY < 90;
}

std::optional<meta::LatLngBounds> MappedItem::calculateViewBounds(const std::vector<MappedItemPtr> &items)
{
    std::optional<meta::LatLngBounds> covered;
    // The first point makes a box of no size and later ones push its edges out. A point at
    // latitude 10, longitude 20 followed by one at 5, 30 gives north 10, south 5, east 30, west
    // 20.
    const auto add = [&covered](meta::LatLng point) {
        if (!covered)
            covered = meta::LatLngBounds(point, point);
        else
            covered = meta::LatLngBounds(
                meta::LatLng{std::max(covered->north(), point.latitude), std::max(covered->east(), point.longitude)},
                meta::LatLng{std::min(covered->south(), point.latitude), std::min(covered->west(), point.longitude)});
    };
    for (const MappedItemPtr &item : items) {
        if (!item || item->objectKey().objecttype() == miravolt_api::ObjectType_Query)
            continue;
        // Two opposite corners are enough: the first carries the north and west edges, the second
        // the south and east ones.
        if (const std::optional<meta::LatLngBounds> box = item->bounds()) {
            add(meta::LatLng{box->north(), box->west()});
            add(meta::LatLng{box->south(), box->east()});
        } else if (const std::optional<meta::LatLng> centre = item->centroid()) {
            add(*centre);
        }
    }
    return covered;
}

GeographyPtr MappedItem::geography() const
{
    // On a fresh item this call computes the centroid, which comes back into this method to decode
    // the text. A pin is therefore recognised only after its text has been decoded once, and both
    // results are kept side by side.
    if (pin()) {
        // The point of a pin is built from the location the first time; the location never
        // changes afterwards, so every later read gives the same point.
        if (!m_pinPoint)
            m_pinPoint = GeographyPoint::fromLatLng(m_geographyData->latitude(), m_geographyData->longitude());
        return m_pinPoint;
    }
    if (!m_decoded && !m_decodeFailed) {
        try {
            // Read in place: the text of a polygon runs to kilobytes.
            static const std::string noText;
            m_decoded = Geography::decode(m_geographyData->has_wkt() ? m_geographyData->wkt().value() : noText);
        } catch (const std::exception &) {
            // A text the reader gives up on leaves the item without geography. The same text
            // would fail the same way again, so it is not read again.
            m_decodeFailed = true;
        }
    }
    return m_decoded;
}

std::optional<meta::LatLng> MappedItem::centroid() const
{
    return computedOnce(m_centroidComputed, m_centroid, [this]() -> std::optional<meta::LatLng> {
        // With a usable text, the centroid of its shape replaces any latitude and longitude the
        // message came with. Without one, or when no centroid can be worked out, the message's own
        // coordinates are used.
        if (m_geographyData->has_wkt() && !m_geographyData->wkt().value().empty()) {
            // The item is not a pin yet (its centroid is being computed), so the text is decoded.
            const GeographyPtr shape = geography();
            if (shape && !isBadGeography(shape)) {
                GEOSContextHandle_t context = geos::context();
                double x = 0;
                double y = 0;
                bool located = false;
                if (const std::optional<meta::LatLng> plain = _plainCentroid(*shape)) {
                    x = plain->longitude;
                    y = plain->latitude;
                    located = true;
                } else {
                    const geos::GeometryPtr centre(GEOSGetCentroid_r(context, shape->geometry()));
                    // Both reads must succeed before anything is written, so the message never
                    // ends up with one new coordinate and one old one.
                    located = centre && GEOSGeomGetX_r(context, centre.get(), &x) && GEOSGeomGetY_r(context, centre.get(), &y);
                }
                if (located) {
                    // A location no copy of the item shares takes the centre itself: a copy of
                    // the message would copy its text, kilobytes for a polygon.
                    if (m_geographyData.use_count() > 1)
                        m_geographyData = std::make_shared<miravolt_api::GeographyData>(*m_geographyData);
                    m_geographyData->set_latitude(y);
                    m_geographyData->set_longitude(x);
                }
            }
        }
        if (!m_geographyData->has_latitude() || !m_geographyData->has_longitude())
            return std::nullopt;
        const meta::LatLng point{m_geographyData->latitude(), m_geographyData->longitude()};
        // Without a centroid the item cannot be a pin, so geography() goes on giving the decoded
        // text even if the pin flag is set.
        if (point.latitude == 0 || point.longitude == 0)
            return std::nullopt;
        return point;
    });
}

bool MappedItem::pin() const
{
    // The centroid is read first on purpose: it may replace the message, and it guarantees that
    // latitude and longitude are present when geography() builds the pin's point.
    return centroid().has_value() && m_geographyData->pin();
}

std::optional<Envelope> MappedItem::envelope() const
{
    return computedOnce(m_envelopeComputed, m_envelope, [this]() -> std::optional<Envelope> {
        if (const GeographyPtr shape = geography(); shape && !isBadGeography(shape)) {
            // A box that fails the strict test is not clipped but given up for the centroid. A
            // polygon reaching longitude 180 with its centroid at 175 gets a point box at 175.
            const Envelope extent = boundingBox(*shape);
            if (_isValidEnvelope(extent))
                return extent;
        }
        if (const std::optional<meta::LatLng> centre = centroid()) {
            const Envelope point{centre->longitude, centre->latitude, centre->longitude, centre->latitude};
            if (_isValidEnvelope(point))
                return point;
        }
        return std::nullopt;
    });
}

std::optional<meta::LatLngBounds> MappedItem::bounds() const
{
    return computedOnce(m_boundsComputed, m_bounds, [this]() -> std::optional<meta::LatLngBounds> {
        // A location with coordinates alone stops here, though it can have an envelope;
        // calculateViewBounds falls back to its centroid.
        if (!m_geographyData->has_wkt() || m_geographyData->wkt().value().empty())
            return std::nullopt;
        // For a pin this is the point, so the bounds shrink to the centroid even when the text is
        // a polygon.
        const GeographyPtr shape = geography();
        if (!shape || isBadGeography(shape))
            return std::nullopt;
        const Envelope extent = boundingBox(*shape);
        return meta::LatLngBounds(meta::LatLng{extent.minY, extent.minX}, meta::LatLng{extent.maxY, extent.maxX});
    });
}

void MappedItem::prepare() const
{
    // Reading the centroid also decodes a text, if there is one, and geography() then adds the
    // point of a pin. Empty results and failed decoding are remembered by their flags, so they
    // cause no later writes either.
    centroid();
    geography();
    envelope();
    bounds();
}

std::string MappedItem::toString() const
{
    if (pin())
        return "MappedItem(pin)";
    const GeographyPtr shape = geography();
    return "MappedItem(" + (shape ? std::string(shape->className()) : std::string("Null")) + ")";
}

bool operator==(const MappedItem &a, const MappedItem &b)
{
    // Keys are compared first, so items that differ there are told apart without decoding their
    // texts.
    if (a.objectKey().objecttype() != b.objectKey().objecttype() ||
        a.objectKey().int32value() != b.objectKey().int32value())
        return false;
    // These pointers keep both geographies alive while their raw geometries are compared.
    const GeographyPtr first = a.geography();
    const GeographyPtr second = b.geography();
    return _geometryEqualsSafe(first ? first->geometry() : nullptr, second ? second->geometry() : nullptr) &&
           a.pin() == b.pin();
}

bool _geometryEqualsSafe(const GEOSGeometry *a, const GEOSGeometry *b)
{
    if (!a || !b)
        return !a && !b;
    GEOSContextHandle_t context = geos::context();
    const bool aCollection = isCollection(context, a);
    const bool bCollection = isCollection(context, b);
    if (aCollection != bCollection)
        return false;
    // Topological equality ignores where a ring starts and which way it runs. GEOS answers 2 when
    // it fails, so only 1 counts as equal.
    if (!aCollection)
        return GEOSEquals_r(context, a, b) == 1;
    const int count = GEOSGetNumGeometries_r(context, a);
    if (count != GEOSGetNumGeometries_r(context, b))
        return false;
    // Order matters: the same members in another order are unequal. The collection's own kind does
    // not, so a multipoint equals a geometry collection of the same points. Members belong to
    // their parent and must not be destroyed here.
    for (int i = 0; i < count; ++i) {
        if (!_geometryEqualsSafe(GEOSGetGeometryN_r(context, a, i), GEOSGetGeometryN_r(context, b, i)))
            return false;
    }
    return true;
}

std::optional<meta::LatLng> _plainCentroid(const Geography &geography)
{
    switch (geography.kind()) {
    case GeographyKind::point:
        // A point is its own centroid.
        return static_cast<const GeographyPoint &>(geography).point();
    case GeographyKind::polygon: {
        const auto &polygon = static_cast<const GeographyPolygon &>(geography);
        const LatLngList &ring = polygon.points();
        if (!polygon.holes().empty() || ring.empty())
            return std::nullopt;
        // Twice the signed area of each triangle from the first vertex to a side, and three
        // times its centre, summed in ring order. A ring's orientation turns the sign of both
        // sums, which leaves their quotient as it is.
        const meta::LatLng &base = ring.front();
        double sumX = 0;
        double sumY = 0;
        double area = 0;
        // Square with corners (1,1), (3,1), (3,3), (1,3) as x,y: the sides touching the base add
        // 0, the other two give 4 each. sumX is 4·7 + 4·5 = 48, area is 8, and 48 / 3 / 8 = 2, the
        // middle. The side closing the ring also touches the base, so a repeated last vertex does
        // not alter the result.
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            const meta::LatLng &p = ring[i];
            const meta::LatLng &q = ring[i + 1];
            const double twice = (p.longitude - base.longitude) * (q.latitude - base.latitude) -
                                 (q.longitude - base.longitude) * (p.latitude - base.latitude);
            sumX += twice * (base.longitude + p.longitude + q.longitude);
            sumY += twice * (base.latitude + p.latitude + q.latitude);
            area += twice;
        }
        // A ring without area has the centre of its sides: left to GEOS.
        if (!(std::abs(area) > 0.0))
            return std::nullopt;
        // The doubling is in both the sums and the area and cancels out, which leaves only the 3
        // to divide by. Latitude comes first in LatLng, so the y sum does too.
        return meta::LatLng{sumY / 3 / area, sumX / 3 / area};
    }
    case GeographyKind::lineString: {
        // The centres of the sides weighted by their lengths.
        const LatLngList &line = static_cast<const GeographyLineString &>(geography).points();
        double sumX = 0;
        double sumY = 0;
        double length = 0;
        // Written as i + 1 < size because size() - 1 would wrap round for an empty line. For
        // (0,0), (6,0), (6,3) the sides weigh 6 and 3 with middles (3,0) and (6,1.5), so the
        // centre is 36 / 9 = 4 and 4.5 / 9 = 0.5.
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            const meta::LatLng &p = line[i];
            const meta::LatLng &q = line[i + 1];
            const double dx = p.longitude - q.longitude;
            const double dy = p.latitude - q.latitude;
            const double side = std::sqrt(dx * dx + dy * dy);
            if (side == 0.0)
                continue;
            length += side;
            sumX += side * ((p.longitude + q.longitude) / 2);
            sumY += side * ((p.latitude + q.latitude) / 2);
        }
        // A line without length has the centre of its vertices: left to GEOS.
        if (!(length > 0.0))
            return std::nullopt;
        return meta::LatLng{sumY / length, sumX / length};
    }
    default:
        return std::nullopt;
    }
}

Envelope boundingBox(const Geography &geography)
{
    // Reads the first vertex unconditionally, so callers must rule out an empty list.
    const auto boxOf = [](const LatLngList &points) {
        Envelope box{points.front().longitude, points.front().latitude, points.front().longitude,
                     points.front().latitude};
        for (const meta::LatLng &p : points) {
            box.minX = std::min(box.minX, p.longitude);
            box.minY = std::min(box.minY, p.latitude);
            box.maxX = std::max(box.maxX, p.longitude);
            box.maxY = std::max(box.maxY, p.latitude);
        }
        return box;
    };
    switch (geography.kind()) {
    case GeographyKind::point: {
        const meta::LatLng &point = static_cast<const GeographyPoint &>(geography).point();
        return Envelope{point.longitude, point.latitude, point.longitude, point.latitude};
    }
    case GeographyKind::polygon:
        // A polygon's box is its outer ring's.
        if (const LatLngList &ring = static_cast<const GeographyPolygon &>(geography).points(); !ring.empty())
            return boxOf(ring);
        break;
    case GeographyKind::lineString:
        if (const LatLngList &line = static_cast<const GeographyLineString &>(geography).points(); !line.empty())
            return boxOf(line);
        break;
    default:
        break;
    }
    // Reached by the other kinds and by a polygon or line without vertices.
    return boundingBox(geography.geometry());
}

Envelope boundingBox(const GEOSGeometry *geometry)
{
    GEOSContextHandle_t context = geos::context();
    Envelope box;
    if (!GEOSGeom_getXMin_r(context, geometry, &box.minX) || !GEOSGeom_getYMin_r(context, geometry, &box.minY) ||
        !GEOSGeom_getXMax_r(context, geometry, &box.maxX) || !GEOSGeom_getYMax_r(context, geometry, &box.maxY)) {
        // One failed read, as for an empty geometry, turns all four edges into NaN. Such a box
        // fails _isValidEnvelope, which sends envelope() on to the centroid.
        const double nan = std::nan("");
        return Envelope{nan, nan, nan, nan};
    }
    return box;
}

} // namespace map
