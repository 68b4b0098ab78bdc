#pragma once

// The scene item of the marker cluster layer. Its markers are grouped once per whole zoom
// (a greedy grouping over a grid of the cluster radius, kept while the camera pans and until
// the markers change) at zooms up to the options' maxClusteringZoom; above it every marker
// stands alone. A group of several is drawn as one marker with the options' cluster face (a
// count badge by default), a group of one as its own marker.
//
// A tap on a group fits the camera to its markers, animated, and shows the group's area (the
// hull of its markers) until the next press beside the markers; a group that the fitted zoom
// would not split any more is spread instead (spiderfied: its markers move out from its centre
// to a circle or a spiral over the animation's duration) until the next press beside them or
// a change of the zoom level. A long press on a group hands its markers, in marker order, to
// the options' onLongPress; taps and long presses on single markers reach their own callbacks.

#include "map/canvas/core/layer_geometry.h"
#include "map/canvas/layers/marker_layer_item.h"

#include <optional>

namespace map {

class MarkerClusterLayerItem final : public MarkerLayerItem {
    Q_OBJECT

public:
    explicit MarkerClusterLayerItem(MapCanvas &canvas);
    ~MarkerClusterLayerItem() override;

    void setOptions(MarkerClusterLayerOptions options);
    // The options shared with their giver, without a copy of the markers; the pointer given
    // before changes nothing.
    void setOptions(SharedClusterOptions options);
    const MarkerClusterLayerOptions &options() const;

    // The groups at a whole zoom (member indices into the options' markers).
    const std::vector<PointCluster> &clustersAt(int zoom) const;
    // The key under which the group holding the marker `memberKey` is drawn now (the marker's
    // own key when it stands alone); none for an unknown key.
    std::optional<QString> shownKeyOf(const QString &memberKey) const;
    // The area shown for the last tapped group, and the markers spread now.
    const std::vector<meta::LatLng> &shownArea() const;
    std::vector<QString> spreadKeys() const;

    static QString clusterKey(const QString &firstMemberKey);

protected:
    void paintUnderMarkers(QPainter &painter) override;
    void tapped(const MapMarker &marker) override;
    void longPressed(const MapMarker &marker) override;
    void pressedBeside() override;
    void settle() const override;

private:
    struct Private;
    void rebuild();
    void closeSpread();
    std::vector<const MapMarker *> membersOf(const PointCluster &cluster) const;
    std::unique_ptr<Private> d;
};

} // namespace map
