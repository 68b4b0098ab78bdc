#pragma once
// The layers of a shape being drawn (its points as a dotted red line, a lightly filled red
// area and a red pin at each point) and of the place an address search found.
#include "map/canvas/core/map_layers.h"
#include "map/search/location_search_provider.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QString>

#include <set>
#include <vector>

namespace map {

// Dotted line, red 0xFFF44336, width 1.5, red fill at opacity 0.15.
miravolt_api::Style getGeoFencingStyle();

PolylineLayer buildGeoFencingPolylineLayer(const std::vector<meta::LatLng> &points);
PolygonLayer buildGeoFencingPolygonLayer(const std::vector<meta::LatLng> &points);
// One pin per point; a pin drops once per point text until the set is cleared (resetDrawing,
// or every build in point mode).
MarkerLayer buildGeoFencingMarkerLayer(const std::vector<meta::LatLng> &points, bool pointMode);
// One marker at the result's location, with its text as tooltip; the result must have a
// location.
MarkerLayer buildSearchedLocationMarkerLayer(const LocationSearchResult &result);

// The texts of the drawn points already shown with their drop ("latitude_longitude").
std::set<QString> &alreadyAnimated();
QString drawnPointText(const meta::LatLng &point);

} // namespace map
