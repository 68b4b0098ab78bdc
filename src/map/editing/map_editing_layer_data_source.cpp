/*
 * Keeps the map's items in step with one record and turns map edits into pending changes of that
 * record. An edit runs through _updateFocusedItem, which checks the guards and calls the facade,
 * then _setFocusedItem, which publishes a new record state, derives both items from it and emits
 * changed(); move and undo enter at _setFocusedItem directly. Changes made elsewhere arrive
 * through the controller subscription and refresh the items the same way. The items are therefore
 * a cache of the record state and are not edited in place. After dispose() neither path does
 * anything.
 */
#include "map/editing/map_editing_layer_data_source.h"

#include "meta/log/console.h"
#include "meta/records/change.h"
#include "meta/records/record_controller.h"
#include "meta/records/record_error_sender.h"
#include "meta/results/err.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "meta/values/geography_data_value.h"
#include "meta/values/value_text.h"
#include "record/object_record_model.h"
#include "record/object_summary.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/defect.pb.h"
#include "miravolt_software/api_v4/requests.pb.h"

#include <exception>

namespace map {

namespace {

// Edits write this field only; the parent's field below is read and never changed here.
const std::string locationField = "LocationCoordinates";
const std::string parentLocationField = "ParentLocationCoordinates";

// The geography a field of the record holds now (its pending change applied), or none.
std::shared_ptr<const miravolt_api::GeographyData> currentGeography(const meta::Record &record,
                                                                    const std::string &field)
{
    const meta::ValuePtr value = record.currentValue(field);
    const auto *geography = dynamic_cast<const meta::GeographyDataValue *>(value.get());
    return geography ? geography->value() : nullptr;
}

// The item of the geography a field of the record holds now, with the record's summary; none
// without a geography or a summary.
MappedItemPtr itemOfField(const meta::Record &record, const std::string &field, MappedItem::Options options)
{
    const auto geography = currentGeography(record, field);
    if (!geography)
        return nullptr;
    const std::optional<record::ObjectSummary> summary = record::ObjectSummary::fromRecordState(record);
    if (!summary)
        return nullptr;
    // The summary's object key wins; the key of the record fills in when the summary has none.
    return std::make_shared<const MappedItem>(*geography, -1, summary->objectKey.value_or(record.recordKey().objectKey()),
                                              summary->subtitles, summary->title, std::move(options));
}

// Gives "null" both for no item and for an item without a centroid, so the two look alike on the
// console.
std::string centroidText(const MappedItemPtr &item)
{
    const std::optional<meta::LatLng> centre = item ? item->centroid() : std::nullopt;
    if (!centre)
        return "null";
    return "LatLng(latitude:" + meta::doubleText(centre->latitude) + ", longitude:" + meta::doubleText(centre->longitude) +
           ")";
}

// Two missing items are the same and one missing item differs from any present one; otherwise the
// values are compared, not the pointers.
bool sameItem(const MappedItemPtr &a, const MappedItemPtr &b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

// The styles of a source message of type Entity; false for another type. A request has no
// parent style.
template <typename Entity>
bool stylesOf(const google::protobuf::Message *source, EditingLayerStyles &styles)
{
    const auto *entity = dynamic_cast<const Entity *>(source);
    if (!entity)
        return false;
    styles.mapStyle = entity->mapstyle();
    // Decided at compile time for each Entity: a type without this accessor still compiles and
    // leaves parentMapStyle empty.
    if constexpr (requires { entity->parentmapstyle(); })
        styles.parentMapStyle = entity->parentmapstyle();
    return true;
}

} // namespace

EditingLayerStyles editingLayerStyles(const google::protobuf::Message *recordSource)
{
    EditingLayerStyles styles;
    // The types are tried in turn and the && chain stops at the first match. The last result is
    // not needed, because a message of some other type simply leaves both styles empty.
    if (recordSource && !stylesOf<miravolt_api::RequestEntity>(recordSource, styles) &&
        !stylesOf<miravolt_api::DefectEntity>(recordSource, styles) &&
        !stylesOf<miravolt_api::AssetEntity>(recordSource, styles))
        stylesOf<miravolt_api::ActionEntity>(recordSource, styles);
    return styles;
}

MapEditingLayerDataSource::MapEditingLayerDataSource(std::shared_ptr<meta::RecordController> controller, QObject *parent)
    : MapGeometryDataSource(parent), m_controller(std::move(controller))
{
    // The callback holds a bare `this`, so the subscription must end before the object does;
    // dispose() sees to that with the number kept here.
    m_subscription = m_controller->subscribe([this] { _onRecordUpdated(); });
    // Fills the items from the state that is already there, without waiting for the first report
    // and without emitting changed().
    if (const auto state = objectState())
        refreshItems(state);
}

// Covers an owner that never called dispose(); after an earlier call the flag makes this one do
// nothing, so the subscription is given up only once.
MapEditingLayerDataSource::~MapEditingLayerDataSource() { dispose(); }

std::string MapEditingLayerDataSource::key() const
{
    const auto state = m_controller->currentState();
    return state ? state->recordKey().storageKey() : std::string();
}

std::vector<MappedItemPtr> MapEditingLayerDataSource::mappedItems() const
{
    std::vector<MappedItemPtr> items;
    if (m_focusedItem && m_focusedItem->centroid())
        items.push_back(m_focusedItem);
    if (m_parentItem && m_parentItem->centroid())
        items.push_back(m_parentItem);
    return items;
}

QCoro::Task<void> MapEditingLayerDataSource::load(bool) { co_return; }

void MapEditingLayerDataSource::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_controller->unsubscribe(m_subscription);
}

bool MapEditingLayerDataSource::hasChange() const
{
    const auto state = m_controller->currentState();
    return state && state->objectRecord().hasChange(locationField);
}

bool MapEditingLayerDataSource::canEdit() const
{
    const auto state = m_controller->currentState();
    if (!state)
        return false;
    if (!state->lock())
        return true;
    if (state->recordKey().objectKey().objecttype() == miravolt_api::ObjectType_Request) {
        // An unset setting falls through to false, so a locked request stays closed unless the
        // setting allows editing.
        if (const std::optional<bool> editing = meta::getSetting(&meta::SystemPreference::completedRequestEditing))
            return *editing;
    }
    return false;
}

std::optional<miravolt_api::Style> MapEditingLayerDataSource::mapStyle() const
{
    // The styles come from the controller's model, not from the record state; a model of another
    // type, or none, gives no style.
    const auto *model = dynamic_cast<const record::ObjectRecordModel *>(m_controller->model());
    if (!model)
        return std::nullopt;
    return editingLayerStyles(model->recordSource().get()).mapStyle;
}

std::optional<miravolt_api::Style> MapEditingLayerDataSource::parentMapStyle() const
{
    const auto *model = dynamic_cast<const record::ObjectRecordModel *>(m_controller->model());
    if (!model)
        return std::nullopt;
    return editingLayerStyles(model->recordSource().get()).parentMapStyle;
}

void MapEditingLayerDataSource::setFocusedItem(MappedItemPtr item)
{
    if (sameItem(m_focusedItem, item))
        return;
    meta::consolePrint("old centroid " + centroidText(m_focusedItem) + " != new centroid " + centroidText(item) +
                       ", Set focused item " + centroidText(item));
    m_focusedItem = std::move(item);
}

void MapEditingLayerDataSource::setParentItem(MappedItemPtr item)
{
    if (sameItem(m_parentItem, item))
        return;
    meta::consolePrint("old parent centroid " + centroidText(m_parentItem) + " != new parent centroid " +
                       centroidText(item) + ", Set parent item " + centroidText(item));
    m_parentItem = std::move(item);
}

void MapEditingLayerDataSource::addLineArea(const meta::LatLng &pos, const LatLngList &points, bool editSelected)
{
    // The lambda dereferences m_focusedItem without a test of its own. That holds because
    // _updateFocusedItem checks the item first and calls the lambda before it returns.
    _updateFocusedItem(
        [this, editSelected](const meta::LatLng &at, const LatLngList &line) {
            return m_facade.addLineToItem(*m_focusedItem, at, line, editSelected);
        },
        {.canEditCheck = canEdit(), .points = points, .pos = pos});
}

void MapEditingLayerDataSource::addPolygonArea(const meta::LatLng &pos, const LatLngList &points)
{
    // Fewer than three points end the edit quietly: the guard returns before anything is computed,
    // and no failure is reported.
    _updateFocusedItem(
        [this](const meta::LatLng &at, const LatLngList &ring) {
            return m_facade.addPolygonToItem(*m_focusedItem, at, ring);
        },
        {.canEditCheck = canEdit(), .minPoints = 3, .points = points, .pos = pos});
}

void MapEditingLayerDataSource::addFreeShapeArea(const meta::LatLng &pos, const std::string &wkt, bool drawNew)
{
    // canEditCheck keeps its default of true here, so a locked record is stopped later, by the
    // canEdit() test in _setFocusedItem, once the shape has been merged.
    _updateFocusedItem(
        [this, wkt, drawNew](const meta::LatLng &at, const LatLngList &) {
            return m_facade.addFreeShapeToItem(*m_focusedItem, at, wkt, drawNew);
        },
        {.points = {}, .pos = pos});
}

void MapEditingLayerDataSource::removeSelectedGeometry(const meta::LatLng &pos, const LatLngList &points)
{
    _updateFocusedItem(
        [this](const meta::LatLng &at, const LatLngList &selected) {
            return m_facade.removeSelectedGeometryFromExisting(*m_focusedItem, selected, at);
        },
        {.canEditCheck = canEdit(), .points = points, .pos = pos});
}

void MapEditingLayerDataSource::move(const meta::LatLng &pos)
{
    if (!canEdit() || !m_focusedItem)
        return;
    // The new geography is built from the position alone, so a line or polygon the item had is not
    // carried over. A position that gives no valid centroid ends the move without a report.
    const std::optional<MappedItem> pin = MappedItem::validCentroid(
        pos.coordinates(), -1, m_focusedItem->objectKey(), m_focusedItem->subtitles(), m_focusedItem->title());
    if (!pin)
        return;
    try {
        _setFocusedItem(meta::makeUpdate(std::make_shared<const meta::GeographyDataValue>(
            std::make_shared<const miravolt_api::GeographyData>(pin->geographyData()))));
    } catch (const std::exception &error) {
        reportFailure(error.what());
    }
}

void MapEditingLayerDataSource::undo()
{
    try {
        // "No change" takes the place of the pending change. Unlike the drawing edits this needs
        // no focused item, but _setFocusedItem still refuses it on a locked record.
        _setFocusedItem(meta::makeNoChange());
    } catch (const std::exception &error) {
        reportFailure(error.what());
    }
}

void MapEditingLayerDataSource::clearMapObject()
{
    // Writes an empty geography as a pending update, which is not the same as undo(). The field
    // then still holds a geography, so ownItem can make an item of it and the next drawing passes
    // the focused item guard with an empty text to merge into.
    _updateFocusedItem([](const meta::LatLng &, const LatLngList &) { return miravolt_api::GeographyData(); }, {});
}

std::int64_t MapEditingLayerDataSource::stateCounter() const
{
    const auto state = m_controller->currentState();
    return state ? state->i() : 0;
}

std::string MapEditingLayerDataSource::failureText(const std::string &reason)
{
    return "Failed to update geometry: " + reason;
}

std::shared_ptr<const meta::RecordState> MapEditingLayerDataSource::objectState() const
{
    // A state of another kind counts as none, which keeps the callers from asking for an object
    // record that is not there.
    auto state = m_controller->currentState();
    return state && state->kind() == meta::RecordState::Kind::Object ? state : nullptr;
}

void MapEditingLayerDataSource::_updateFocusedItem(const Compute &compute, const GuardOptions &options)
{
    // A failed guard is not an error: the call returns without a message and the record stays as
    // it is.
    if (m_disposed || !options.canEditCheck || !m_focusedItem ||
        (options.minPoints && options.points.size() < *options.minPoints))
        return;
    // Both steps are inside the try, so a geometry that cannot be computed and a change that
    // cannot be stored are reported alike. When compute throws, nothing has been published yet.
    try {
        const miravolt_api::GeographyData geography = compute(options.pos, options.points);
        _setFocusedItem(meta::makeUpdate(std::make_shared<const meta::GeographyDataValue>(
            std::make_shared<const miravolt_api::GeographyData>(geography))));
    } catch (const std::exception &error) {
        reportFailure(error.what());
    }
}

void MapEditingLayerDataSource::_setFocusedItem(std::shared_ptr<const meta::Change> change)
{
    // Checked again here because move, undo, addFreeShapeArea and clearMapObject rely on this test
    // for some or all of their guards.
    const auto state = objectState();
    if (m_disposed || !state || !canEdit())
        return;
    meta::ChangeMap changes;
    changes.set(locationField, std::move(change));
    // The current state is const and stays as it was; the change goes into a new state made from
    // it, and that one is published.
    const meta::RecordStatePtr next = state->update(state->objectRecord().updated(changes));
    m_controller->publish(next);
    // Derives the items from the state just published, so that listeners of changed() already find
    // them up to date.
    refreshItems(next);
    Q_EMIT changed();
}

void MapEditingLayerDataSource::_onRecordUpdated()
{
    if (m_disposed)
        return;
    // Without an object state the items keep their last values, yet changed() is still emitted.
    if (const auto state = objectState())
        refreshItems(state);
    Q_EMIT changed();
}

void MapEditingLayerDataSource::refreshItems(const std::shared_ptr<const meta::RecordState> &state)
{
    // The order matters: parentItemOf reads m_focusedItem, so the own item must be set first. The
    // other way round, the parent would be shown or hidden by the record's previous geometry.
    setFocusedItem(ownItem(*state));
    setParentItem(parentItemOf(*state));
}

MappedItemPtr MapEditingLayerDataSource::ownItem(const meta::RecordState &state) const
{
    return itemOfField(state.objectRecord(), locationField, MappedItem::Options{.style = mapStyle()});
}

MappedItemPtr MapEditingLayerDataSource::parentItemOf(const meta::RecordState &state) const
{
    // The parent's geometry shows only while the record has neither a pin nor a text. After
    // clearMapObject the own geography is empty, so the parent's item can come back.
    if (m_focusedItem && (m_focusedItem->geographyData().pin() || m_focusedItem->geographyData().has_wkt()))
        return nullptr;
    return itemOfField(state.objectRecord(), parentLocationField,
                       MappedItem::Options{.style = parentMapStyle(), .isParentAssetData = true});
}

void MapEditingLayerDataSource::reportFailure(const std::string &reason) const
{
    const std::string text = failureText(reason);
    meta::consolePrint(text);
    // The error is addressed by record key, so without a state the console line is the only trace
    // of the failure.
    if (const auto state = m_controller->currentState())
        meta::sendRecordErrorAlwaysShown(state->recordKey(),
                                         std::make_shared<const meta::Err>(meta::ErrStatusCode::invalid_argument, text));
}

} // namespace map

#include "moc_map_editing_layer_data_source.cpp"
