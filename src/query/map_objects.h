#pragma once

// The map screens' side of a map-object fetch: one layer of a map view, the progress a
// streamed fetch reports per layer, what a fetch is given and what it answers, the merge of
// streamed chunks and the conversion of old record-set answers into map objects.

#include "meta/results/failure.h"
#include "meta/results/result.h"
#include "meta/values/lat_lng_bounds.h"
#include "query/record_row_reader.h"

#include "miravolt_software/api_v4/map_view.pb.h"
#include "miravolt_software/api_v4/value.pb.h"
#include "miravolt_software/api_v4/view.pb.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace query {

// One layer of a map view: the saved filter it draws and its settings on the map; the
// settings' Order is the group of the layer's objects in map answers.
struct MapLayer {
    miravolt_api::UserViewFilter userViewFilter;
    miravolt_api::MapViewFilter mapViewFilter;
};

// Where a streamed fetch reports which layer it is loading: the text of the progress shown
// now, and a new fraction (0 to 1) with its text.
class MapLoadProgress {
public:
    virtual ~MapLoadProgress() = default;
    virtual std::string currentText() const = 0;
    virtual void publish(double fraction, std::string text) = 0;
};

// What a map layer asks for: the visible bounds, the zoom level, the selected layers (filter
// ids), and for progress the layers with their count (absent or 0: no progress).
struct MapObjectsRequest {
    std::optional<meta::LatLngBounds> bounds;
    std::optional<int> zoomLevel;
    std::set<std::int32_t> selectedFilterIds;
    std::vector<MapLayer> layers;
    std::optional<int> layerCount;
    std::shared_ptr<MapLoadProgress> progress;
};

// The answer of a map-object fetch. A stream that broke after some objects arrived answers
// those objects as a success and its failure in `streamFailure`, so the caller can tell a
// partial answer from a whole one; a stream that broke before any object arrived answers
// its failure.
struct MapObjectsAnswer {
    explicit MapObjectsAnswer(meta::Result<miravolt_api::FindMapObjectsResult> result,
                              meta::FailurePtr streamFailure = nullptr)
        : result(std::move(result)), streamFailure(std::move(streamFailure))
    {
    }

    meta::Result<miravolt_api::FindMapObjectsResult> result;
    meta::FailurePtr streamFailure;
};

// Gathers the chunks of a streamed answer, one at a time in arrival order: objects appended
// without de-duplication, counts summed, the last chunk's filter name, the first descriptor
// of each saved filter and context and the first statistics of each group. Then, for a chunk
// with objects whose group is some layer's Order, it publishes the layer's progress: the
// count of layers seen so far (raised when the progress text does not name the layer yet)
// over the layer count, and ": " with the layer's shortened name.
class MapObjectsAccumulator {
public:
    MapObjectsAccumulator(std::vector<MapLayer> layers = {}, std::optional<int> layerCount = std::nullopt,
                          std::shared_ptr<MapLoadProgress> progress = nullptr);

    void add(const miravolt_api::FindMapObjectsResult &chunk);
    // The same, taking the chunk's objects over instead of copying them.
    void add(miravolt_api::FindMapObjectsResult &&chunk);

    bool anyObjects() const;
    const miravolt_api::FindMapObjectsResult &result() const { return m_result; }
    // Hands the merged answer over without a copy (tens of thousands of objects); the
    // accumulator is empty after.
    miravolt_api::FindMapObjectsResult take() { return std::move(m_result); }

private:
    static std::optional<std::int32_t> firstGroup(const miravolt_api::FindMapObjectsResult &chunk);
    void mergeAllButObjects(const miravolt_api::FindMapObjectsResult &chunk);
    void publishProgress(std::optional<std::int32_t> group);

    std::vector<MapLayer> m_layers;
    int m_layerCount = 0;
    std::shared_ptr<MapLoadProgress> m_progress;
    int m_layerCounter = 1;
    miravolt_api::FindMapObjectsResult m_result;
    std::set<std::pair<std::int32_t, std::string>> m_relatedContexts;
    std::set<std::pair<std::int32_t, std::string>> m_groupDescriptors;
};

// RecordRowReader read straight from a record set: the first column of the group with exactly
// that alias, its cell at the column's index (the unknown value when the row is shorter).
// Keeps a reference: the record set must outlive it.
class RecordSetRowReader final : public RecordRowReader {
public:
    explicit RecordSetRowReader(const miravolt_api::RecordSet &recordSet) : m_recordSet(recordSet) {}

    int rowCount() const override;
    int rowGroup(int row) const override;
    bool hasColumn(const std::string &alias, int columnGroup) const override;
    const miravolt_api::AnyValue *cell(int row, const std::string &column, int columnGroup) const override;

private:
    const miravolt_api::RecordColumn *column(const std::string &alias, int columnGroup) const;

    const miravolt_api::RecordSet &m_recordSet;
};

// The map objects of old record-set answers, in row order: each row of a group with a
// geography column ("GeographyData", else "LocationCoordinates") whose value has a WKT text,
// or else both coordinates (a point, longitude first), named by the row's "ID" and
// "__TITLE" and styled by the group's "MapStyle" column when it has one.
std::vector<miravolt_api::MapObject> toMapObjects(const RecordRowReader &rows);

// An old answer as a map answer: its rows' map objects, the record set's descriptors and the
// answer's filter name. The rows are read through QueryDependencies::recordRows.
miravolt_api::FindMapObjectsResult recordSetToMapObjectsRecordSet(const miravolt_api::FindResult &result);

// "POINT(<longitude> <latitude>)", each number in its shortest form that reads back the same.
std::string wktPoint(double longitude, double latitude);

} // namespace query
