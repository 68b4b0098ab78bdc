#pragma once

// One object as the map knows it: its key, title, the location message the server sent, an
// optional style, the layer group and two flags, with its derived geography, centroid, pin,
// envelope and bounds.
//
// An item is never changed after construction except by its derived values, each computed on
// its first read and kept (the first centroid read writes the centroid into the location
// message, into a copy of it when a copy of the item shares it). A read during a value's own
// computation gives nothing. Those reads change the item, so an item is handed to other threads only once prepare() has run, as the
// code that decodes items on worker threads does; from then on every read only reads, and
// items are shared as MappedItemPtr.

#include "map/geometry/geography.h"
#include "meta/values/lat_lng.h"
#include "meta/values/lat_lng_bounds.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace miravolt_api {
class MapObject;
}

namespace map {

class MappedItem;
using MappedItemPtr = std::shared_ptr<const MappedItem>;

// The optional values of a mapped item.
struct MappedItemOptions {
    // Kept only when valid for its style type.
    std::optional<miravolt_api::Style> style;
    // The location belongs to the parent asset, not to the object itself.
    bool isParentAssetData = false;
    bool isEstimateLocation = false;
};

class MappedItem {
public:
    using Options = MappedItemOptions;

    MappedItem(miravolt_api::GeographyData geographyData, std::int32_t group, miravolt_api::ObjectKey objectKey,
               std::vector<std::string> subtitles, std::string title, Options options = {});

    // The item of a map object: a composite string key ("12,4") becomes the key of its first
    // id; the location is the object's text alone; EditDate is not read.
    static MappedItem fromMapObject(const miravolt_api::MapObject &object);
    // The same, taking the object's texts over instead of copying them.
    static MappedItem fromMapObject(miravolt_api::MapObject &&object);
    // The map object of the item: key, name, group, the written form of the geography when
    // there is one (a BadGeography writes "POINT (0 0)") and the style when there is one.
    // EditDate and IsLocationEstimated are not written.
    miravolt_api::MapObject toMapObject() const;

    // The item, when its key is not the root of its type and it has a centroid with a
    // latitude within -90…90 and a longitude within -180…180; else none. Editors accept an
    // edited location with it.
    static std::optional<MappedItem> validCentroid(miravolt_api::GeographyData geographyData, std::int32_t group,
                                                   miravolt_api::ObjectKey objectKey,
                                                   std::vector<std::string> subtitles, std::string title,
                                                   std::optional<miravolt_api::Style> style = std::nullopt);

    // Strictly inside x -180…180 and y -90…90 (a NaN fails).
    static bool _isValidEnvelope(const Envelope &envelope);

    // Bounds covering the items, Query items left out: the bounds of those that have bounds,
    // the centroids of the others; none without any.
    static std::optional<meta::LatLngBounds> calculateViewBounds(const std::vector<MappedItemPtr> &items);

    const miravolt_api::ObjectKey &objectKey() const { return m_objectKey; }
    const std::string &title() const { return m_title; }
    const std::vector<std::string> &subtitles() const { return m_subtitles; }
    // The location: as given until the first centroid read, then holding the centroid.
    const miravolt_api::GeographyData &geographyData() const { return *m_geographyData; }
    const std::optional<miravolt_api::Style> &style() const { return m_style; }
    bool isParentAssetData() const { return m_isParentAssetData; }
    std::int32_t group() const { return m_group; }
    bool isEstimateLocation() const { return m_isEstimateLocation; }

    // A pin: the point of the location's latitude and longitude. Otherwise the decoded text of
    // the location (a BadGeography for a text without a usable geometry); none when the text
    // could not be read at all.
    GeographyPtr geography() const;
    // The location's latitude and longitude (after the first read, the planar centroid of the
    // geography); none when either is missing or exactly 0.
    std::optional<meta::LatLng> centroid() const;
    // Has a centroid and the location's pin flag.
    bool pin() const;
    // The planar bounding box of the geography when valid, else the point box of the centroid
    // when valid, else none.
    std::optional<Envelope> envelope() const;
    // The bounding box of a geography decoded from a text (not a BadGeography); else none.
    std::optional<meta::LatLngBounds> bounds() const;

    // Computes every derived value, so that from now on reads change nothing.
    void prepare() const;

    // Hit tests: planar distances in degrees, x the longitude and y the latitude.
    //
    // Whether a tap at (longitude, latitude) touches the item at an integer zoom level.
    bool nearPoint(int zoom, double longitude, double latitude) const;
    // Whether some vertex of the item's geography lies inside the bounds.
    bool isWithinBounds(const meta::LatLngBounds &bounds) const;
    static bool geometryWithinBounds(const Geography &geography, const meta::LatLngBounds &bounds);
    // Whether some vertex (some outer-ring vertex for polygons) lies inside the area drawn,
    // its vertices in drawing order and not necessarily closed; other kinds by their
    // centroid. An area of fewer than three vertices contains nothing.
    bool isGeographyWithinDrawnArea(const std::vector<meta::LatLng> &area) const;

    // "MappedItem(pin)", else "MappedItem(" + the geography's class name (or Null) + ")".
    std::string toString() const;

    // The same object type and int32 id (string and time stamp values are not compared), the
    // same geometry and the same pin flag.
    friend bool operator==(const MappedItem &a, const MappedItem &b);

private:
    miravolt_api::ObjectKey m_objectKey;
    std::string m_title;
    std::vector<std::string> m_subtitles;
    std::optional<miravolt_api::Style> m_style;
    std::int32_t m_group;
    bool m_isParentAssetData;
    bool m_isEstimateLocation;

    // Shared by the copies of an item; changed only while no copy shares it.
    mutable std::shared_ptr<miravolt_api::GeographyData> m_geographyData;
    mutable GeographyPtr m_decoded;
    mutable bool m_decodeFailed = false;
    mutable GeographyPtr m_pinPoint;
    mutable bool m_centroidComputed = false;
    mutable std::optional<meta::LatLng> m_centroid;
    mutable bool m_envelopeComputed = false;
    mutable std::optional<Envelope> m_envelope;
    mutable bool m_boundsComputed = false;
    mutable std::optional<meta::LatLngBounds> m_bounds;
};

// Whether two planar geometries (or none) are equal: both none; both collections (the multi
// kinds count as collections) with equal members index by index; neither a collection and
// topologically equal. A collection never equals a single geometry.
bool _geometryEqualsSafe(const GEOSGeometry *a, const GEOSGeometry *b);

// The planar centroid GEOS computes (GEOSGetCentroid), worked out from the vertices without
// making a geometry, for a point, a line string with length and a polygon with area and no
// holes; none for every other geography, whose centroid GEOS computes.
std::optional<meta::LatLng> _plainCentroid(const Geography &geography);

// The planar bounding box of a geometry.
Envelope boundingBox(const GEOSGeometry *geometry);
// The same of a geography's geometry; a point's, a line's and a polygon's are read from their
// vertices, without making or reading the geometry.
Envelope boundingBox(const Geography &geography);

} // namespace map
