#pragma once

// The geometry source of the map of one open object record: the record's "LocationCoordinates"
// as the focused item, the parent object's "ParentLocationCoordinates" beside it while the
// record has no geometry of its own, and every edit made on the map written back into the
// record as a pending change of "LocationCoordinates" through the record controller. Nothing
// reaches the server from here: saving, cancelling and stashing stay with the record's form.
//
// The record state in the record store is the truth; the items are derived from it after
// every own edit and every change the controller reports, the own item first, and changed()
// follows once both are set. An edit that cannot be made prints "Failed to update geometry: "
// with the reason and tells the record's page; the record stays as it was.

#include "map/editing/geometry_editor_facade.h"
#include "map/geometry/map_geometry_data_source.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace google::protobuf {
class Message;
}
namespace meta {
class Change;
class RecordController;
class RecordState;
} // namespace meta

namespace map {

// The styles configured for a record's object type: its MapStyle and ParentMapStyle.
struct EditingLayerStyles {
    std::optional<miravolt_api::Style> mapStyle;
    std::optional<miravolt_api::Style> parentMapStyle;
};

// By the loaded source message: a request its MapStyle and no parent style; a defect, an
// asset or an action both (an unset field reads as an empty style); any other nothing.
EditingLayerStyles editingLayerStyles(const google::protobuf::Message *recordSource);

class MapEditingLayerDataSource final : public MapGeometryDataSource {
    Q_OBJECT
public:
    // Follows `controller` until dispose(); its state must be an object record's.
    explicit MapEditingLayerDataSource(std::shared_ptr<meta::RecordController> controller, QObject *parent = nullptr);
    ~MapEditingLayerDataSource() override;

    // The storage key of the record key of the controller's state.
    std::string key() const override;
    // The focused item when it has a centroid, then the parent item when it has one.
    std::vector<MappedItemPtr> mappedItems() const override;
    bool isEmpty() const override { return mappedItems().empty(); }
    QCoro::Task<void> load(bool reload = false) override;
    void dispose() override;

    // The counter of the record's current state, which grows with every new state (0 before
    // there is one): the map rebuilds its layers when it moves.
    std::int64_t stateCounter() const;
    // The record holds a pending change of "LocationCoordinates".
    bool hasChange() const;
    // Without a lock the record may be edited; a locked request exactly when the system
    // setting "CompletedRequestEditing" says so; any other locked record never.
    bool canEdit() const;
    std::optional<miravolt_api::Style> mapStyle() const;
    std::optional<miravolt_api::Style> parentMapStyle() const;

    // The record's own geography and the parent object's; null for none.
    const MappedItemPtr &focusedItem() const { return m_focusedItem; }
    const MappedItemPtr &parentItem() const { return m_parentItem; }
    // Store an item that differs from the current one (item equality) and print the change
    // on the console; an equal item is ignored.
    void setFocusedItem(MappedItemPtr item);
    void setParentItem(MappedItemPtr item);

    // The edits. `pos` is the map position the caller chose (the tapped point or the map's
    // centre): the pin's place for move, otherwise the fallback place of the written geography.
    //
    // The line through `points` merged in; `editSelected` replaces the picked part (the map
    // is editing a part selected from the existing geometry).
    void addLineArea(const meta::LatLng &pos, const LatLngList &points, bool editSelected);
    // The ring through `points` (at least three) merged in.
    void addPolygonArea(const meta::LatLng &pos, const LatLngList &points);
    // A free-hand shape as well-known text appended, or alone with `drawNew`.
    void addFreeShapeArea(const meta::LatLng &pos, const std::string &wkt, bool drawNew);
    // The part whose coordinates are `points` removed.
    void removeSelectedGeometry(const meta::LatLng &pos, const LatLngList &points);
    // The geography made a pin at `pos`.
    void move(const meta::LatLng &pos);
    // The pending change of "LocationCoordinates" dropped: the stored value shows again.
    void undo();
    // The geography replaced by an empty one (a new drawing starts).
    void clearMapObject();

    // The text every failed edit prints and shows: "Failed to update geometry: " + reason.
    static std::string failureText(const std::string &reason);

private:
    using Compute = std::function<miravolt_api::GeographyData(const meta::LatLng &pos, const LatLngList &points)>;
    struct GuardOptions {
        bool canEditCheck = true;
        std::optional<std::size_t> minPoints;
        LatLngList points;
        meta::LatLng pos;
    };

    std::shared_ptr<const meta::RecordState> objectState() const;
    void _updateFocusedItem(const Compute &compute, const GuardOptions &options);
    void _setFocusedItem(std::shared_ptr<const meta::Change> change);
    void _onRecordUpdated();
    void refreshItems(const std::shared_ptr<const meta::RecordState> &state);
    MappedItemPtr ownItem(const meta::RecordState &state) const;
    MappedItemPtr parentItemOf(const meta::RecordState &state) const;
    void reportFailure(const std::string &reason) const;

    std::shared_ptr<meta::RecordController> m_controller;
    GeometryEditorFacade m_facade;
    MappedItemPtr m_focusedItem;
    MappedItemPtr m_parentItem;
    int m_subscription = 0;
    bool m_disposed = false;
};

} // namespace map
