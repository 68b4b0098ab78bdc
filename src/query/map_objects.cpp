/*
 * Fetches the objects of a map for a ContextQuery and brings each source to the same result type.
 * fetchMapObjects picks the route from the server version and offline mode: a first page of
 * records converted to map objects, the local database, one single call, or a stream of chunks.
 * Chunks go through a MapObjectsAccumulator, which merges them in order of arrival and reports
 * progress per layer. Records go through a RecordRowReader into toMapObjects, which keeps only
 * rows with a location. The fetching functions are coroutines that take their input by value,
 * because the caller's objects may be gone before they finish.
 */
#include "query/map_objects.h"

#include "api/client/miravolt_api_client.h"
#include "api/helpers/page_text.h"
#include "api/session/session_dependencies.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "api/view_service_client.h"
#include "meta/log/logging_client.h"
#include "meta/results/errors.h"
#include "query/context_query.h"
#include "query/query_dependencies.h"
#include "record/object_summary.h"

#include <QString>

#include <array>
#include <charconv>
#include <system_error>

namespace query {

using miravolt_api::ContextDescriptor;
using miravolt_api::FindMapObjectsResult;

namespace {

using Answer = meta::Result<FindMapObjectsResult>;

// Appends the descriptors of `from` whose filter and context are not among `seen` yet.
void appendNewDescriptors(const google::protobuf::RepeatedPtrField<ContextDescriptor> &from,
                          google::protobuf::RepeatedPtrField<ContextDescriptor> &to,
                          std::set<std::pair<std::int32_t, std::string>> &seen)
{
    // The set must be the same one for all chunks: a pair met in an earlier chunk is skipped and
    // the first descriptor wins.
    for (const ContextDescriptor &descriptor : from) {
        if (seen.emplace(descriptor.filterid(), descriptor.context()).second)
            *to.Add() = descriptor;
    }
}

std::string shortest(double number)
{
    // to_chars without a precision writes the shortest text that reads back as the same double,
    // with a point whatever the locale: 0.1 gives "0.1" and 5.0 gives "5". Such a text has at most
    // 24 characters, so the buffer is large enough.
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    if (error != std::errc())
        return {};
    return std::string(buffer.data(), end);
}

std::optional<std::string> geographyColumn(const RecordRowReader &rows, int group)
{
    // The order is a preference: LocationCoordinates is used only in a group without
    // GeographyData.
    for (const char *alias : {"GeographyData", "LocationCoordinates"}) {
        if (rows.hasColumn(alias, group))
            return std::string(alias);
    }
    return std::nullopt;
}

bool hasStyleColumn(const RecordRowReader &rows, int group)
{
    return rows.hasColumn("MapStyle", group);
}

std::optional<miravolt_api::GeographyData> geographyOf(const miravolt_api::AnyValue *cell)
{
    if (!cell)
        return std::nullopt;
    // A location may come as a plain value or in a nullable wrapper, and a wrapper without a value
    // counts as no location.
    if (cell->has_geographydatavalue())
        return cell->geographydatavalue();
    if (cell->has_ngeographydatavalue() && cell->ngeographydatavalue().has_value())
        return cell->ngeographydatavalue().value();
    return std::nullopt;
}

std::optional<std::string> wktOf(const miravolt_api::GeographyData &geography)
{
    // A non-empty WKT text wins over the coordinates because it can describe more than a point.
    // Otherwise both coordinates must be present; one alone gives nothing.
    if (geography.has_wkt() && !geography.wkt().value().empty())
        return geography.wkt().value();
    if (geography.has_latitude() && geography.has_longitude())
        return wktPoint(geography.longitude(), geography.latitude());
    return std::nullopt;
}

// A task that is done at once, for handlers that do their work before answering.
QCoro::Task<void> done()
{
    co_return;
}

QCoro::Task<MapObjectsAnswer> noMapObjects()
{
    co_return MapObjectsAnswer(Answer::empty());
}

QCoro::Task<MapObjectsAnswer> fetchLegacy(ContextQuery query)
{
    // Only the first page is read, so this route shows no more objects than that page holds.
    const meta::Result<miravolt_api::FindResult> page = co_await query.fetchView(1);
    co_return MapObjectsAnswer(page.mapValue(&recordSetToMapObjectsRecordSet));
}

QCoro::Task<MapObjectsAnswer> fetchOffline(miravolt_api::FindQuery findQuery)
{
    // Copied into the coroutine's frame, so the function still exists during the wait even if the
    // dependencies are exchanged meanwhile.
    const auto fetch = QueryDependencies::current().fetchMapObjectsFromLocalDB;
    Answer stored = co_await fetch(std::move(findQuery));
    co_return MapObjectsAnswer(std::move(stored));
}

QCoro::Task<MapObjectsAnswer> fetchUnary(miravolt_api::FindQuery findQuery)
{
    const auto call = [findQuery = std::move(findQuery)](const api::Api &api) {
        return api.view().findMapObjects(findQuery);
    };
    // The client and the call are named locals so that both outlive the wait.
    const api::MiravoltApiClient client = api::currentApiClient();
    Answer answer = co_await client.call(call);
    co_return MapObjectsAnswer(std::move(answer));
}

QCoro::Task<MapObjectsAnswer> fetchStreamed(miravolt_api::FindQuery findQuery, MapObjectsRequest request)
{
    // Shared by this coroutine and the chunk handler, so the handler's accumulator exists for as
    // long as the handler does.
    const auto accumulator =
        std::make_shared<MapObjectsAccumulator>(std::move(request.layers), request.layerCount, request.progress);
    const auto open = [findQuery = std::move(findQuery)](const api::Api &api) {
        return api.view().findMapObjectsStream(findQuery);
    };
    // Moving the chunk selects the add overload that can take over the objects instead of copying
    // them.
    const auto onChunk = [accumulator](FindMapObjectsResult &chunk, int) {
        accumulator->add(std::move(chunk));
        return done();
    };
    const api::MiravoltApiClient client = api::currentApiClient();
    const meta::Result<> ended = co_await client.callServerStreamData(open, onChunk);

    // Asked before take() hands out the result that the answer depends on.
    const bool anyObjects = accumulator->anyObjects();
    Answer merged = Answer::success(accumulator->take());
    // There are three endings: a complete stream gives the merged objects, a stream that broke
    // before any object gives only its error, and one that broke later gives the objects received
    // so far together with the error.
    if (ended.isSuccess())
        co_return MapObjectsAnswer(std::move(merged));
    if (!anyObjects) {
        meta::debugLog().debug(meta::Errors::displayValue(*ended.error()));
        co_return MapObjectsAnswer(Answer(ended.error()));
    }
    co_return MapObjectsAnswer(std::move(merged), ended.error());
}

} // namespace

MapObjectsAccumulator::MapObjectsAccumulator(std::vector<MapLayer> layers, std::optional<int> layerCount,
                                             std::shared_ptr<MapLoadProgress> progress)
    : m_layers(std::move(layers)), m_layerCount(layerCount.value_or(0)), m_progress(std::move(progress))
{
    // Creates the record set up front, so the result has one even when no chunk arrives.
    m_result.mutable_mapobjectsrecordset();
}

void MapObjectsAccumulator::add(const FindMapObjectsResult &chunk)
{
    mergeAllButObjects(chunk);
    m_result.mutable_mapobjectsrecordset()->mutable_objects()->MergeFrom(chunk.mapobjectsrecordset().objects());
    publishProgress(firstGroup(chunk));
}

void MapObjectsAccumulator::add(FindMapObjectsResult &&chunk)
{
    mergeAllButObjects(chunk);
    // Read before the objects are moved out, since the chunk has none left afterwards and would
    // yield no group.
    const std::optional<std::int32_t> group = firstGroup(chunk);
    auto &from = *chunk.mutable_mapobjectsrecordset()->mutable_objects();
    auto &to = *m_result.mutable_mapobjectsrecordset()->mutable_objects();
    if (from.GetArena() == nullptr && to.GetArena() == nullptr) {
        // Both on the heap: the objects change hands without a copy.
        std::vector<miravolt_api::MapObject *> moved(std::size_t(from.size()));
        // From here until AddAllocated the objects belong to no message, only to the raw pointers
        // in `moved`. Reserving the room first means the target need not grow during the
        // hand-over.
        from.ExtractSubrange(0, from.size(), moved.data());
        to.Reserve(to.size() + int(moved.size()));
        for (miravolt_api::MapObject *object : moved)
            to.AddAllocated(object);
    } else {
        // Objects on an arena are owned by that arena and cannot change hands, so they are copied.
        to.MergeFrom(from);
    }
    publishProgress(group);
}

std::optional<std::int32_t> MapObjectsAccumulator::firstGroup(const FindMapObjectsResult &chunk)
{
    // The first object stands for the whole chunk; groups of later objects do not affect progress.
    const auto &objects = chunk.mapobjectsrecordset().objects();
    if (objects.empty())
        return std::nullopt;
    return objects.Get(0).group();
}

// The chunk's progress is published after it is merged, so a progress view that fails loses
// no objects.
void MapObjectsAccumulator::mergeAllButObjects(const FindMapObjectsResult &chunk)
{
    // The name follows the latest chunk, so a chunk without one removes the name set by an earlier
    // chunk.
    if (chunk.has_filtername())
        *m_result.mutable_filtername() = chunk.filtername();
    else
        m_result.clear_filtername();
    appendNewDescriptors(chunk.x_relatedcontexts(), *m_result.mutable_x_relatedcontexts(), m_relatedContexts);

    const miravolt_api::MapObjectsRecordSet &from = chunk.mapobjectsrecordset();
    miravolt_api::MapObjectsRecordSet &to = *m_result.mutable_mapobjectsrecordset();
    // Each chunk's count is added to the sum: chunks with 200 and 50 give 250.
    to.set_count(to.count() + from.count());
    appendNewDescriptors(from.contextdescriptorsforgroups(), *to.mutable_contextdescriptorsforgroups(),
                         m_groupDescriptors);
    auto &statistics = *to.mutable_querystatisticsforgroups();
    // insert does not overwrite, so the first statistics received for a group stay.
    for (const auto &[group, groupStatistics] : from.querystatisticsforgroups())
        statistics.insert({group, groupStatistics});
}

void MapObjectsAccumulator::publishProgress(std::optional<std::int32_t> group)
{
    // A chunk without objects has no group and publishes nothing. The check on the layer count
    // also rules out a division by zero below.
    if (m_layerCount <= 0 || !m_progress || !group)
        return;
    for (const MapLayer &layer : m_layers) {
        // A layer is recognised by its order, which is compared with the group number of the
        // objects.
        if (layer.mapViewFilter.order() != *group)
            continue;
        const std::string name =
            api::truncateWithEllipsisBasedOnPlatform(QString::fromStdString(layer.userViewFilter.filtername()))
                .toStdString();
        // The counter rises only when the text on show does not contain the layer's name yet. With
        // 4 layers, a first chunk of "Roads" publishes 0.25, a second one stays at 0.25, and a
        // chunk of "Pipes" then publishes 0.5. The shortened name is used for both the search and
        // the text, so the two can match.
        if (m_progress->currentText().find(name) == std::string::npos)
            ++m_layerCounter;
        m_progress->publish(double(m_layerCounter) / double(m_layerCount), ": " + name);
        return;
    }
}

bool MapObjectsAccumulator::anyObjects() const
{
    return m_result.mapobjectsrecordset().objects_size() > 0;
}

const miravolt_api::RecordColumn *RecordSetRowReader::column(const std::string &alias, int columnGroup) const
{
    for (const miravolt_api::RecordColumn &column : m_recordSet.columns()) {
        // The same alias can occur in several groups with different indexes, so both parts have to
        // match.
        if (column.group() == columnGroup && column.alias() == alias)
            return &column;
    }
    return nullptr;
}

int RecordSetRowReader::rowCount() const
{
    return m_recordSet.rows_size();
}

int RecordSetRowReader::rowGroup(int row) const
{
    return m_recordSet.rows(row).group();
}

bool RecordSetRowReader::hasColumn(const std::string &alias, int columnGroup) const
{
    return column(alias, columnGroup) != nullptr;
}

const miravolt_api::AnyValue *RecordSetRowReader::cell(int row, const std::string &alias, int columnGroup) const
{
    // Static because its address is returned and must remain valid after the call.
    static const miravolt_api::AnyValue unknown = [] {
        miravolt_api::AnyValue value;
        value.set_unknownvalue(true);
        return value;
    }();
    const miravolt_api::RecordColumn *found = column(alias, columnGroup);
    // Null means that the column or the row does not exist. A known column for which the row
    // carries no cell gives the unknown value instead, so callers can tell the two apart.
    if (!found || row < 0 || row >= rowCount())
        return nullptr;
    const miravolt_api::RecordRow &cells = m_recordSet.rows(row);
    if (found->index() < 0 || found->index() >= cells.columns_size())
        return &unknown;
    // The pointer leads into m_recordSet and is valid only while that is unchanged.
    return &cells.columns(found->index());
}

std::vector<miravolt_api::MapObject> toMapObjects(const RecordRowReader &rows)
{
    std::vector<miravolt_api::MapObject> objects;
    const int count = rows.rowCount();
    if (count == 0)
        return objects;
    int group = 0;
    // The columns are looked up once for each run of rows with the same group rather than for each
    // row. The lookup starts with group 0 and is repeated in the loop when a row's group differs.
    std::optional<std::string> geography = geographyColumn(rows, group);
    bool styled = hasStyleColumn(rows, group);
    for (int row = 0; row < count; ++row) {
        if (rows.rowGroup(row) != group) {
            group = rows.rowGroup(row);
            geography = geographyColumn(rows, group);
            styled = hasStyleColumn(rows, group);
        }
        // Without a location column, the group's rows are all left out.
        if (!geography)
            continue;
        const std::optional<miravolt_api::GeographyData> location = geographyOf(rows.cell(row, *geography, group));
        const std::optional<std::string> wkt = location ? wktOf(*location) : std::nullopt;
        // Rows without a usable location are skipped, so an object's position in the result is not
        // its row number.
        if (!wkt)
            continue;
        // Built after the location checks, so skipped rows cost no summary.
        const record::ObjectSummary summary = record::ObjectSummary::fromListModel(rows, row, group);
        miravolt_api::MapObject &object = objects.emplace_back();
        object.set_objectname(summary.title);
        if (summary.objectKey)
            *object.mutable_objectkey() = *summary.objectKey;
        object.set_group(group);
        object.set_wkt(*wkt);
        if (styled) {
            const miravolt_api::AnyValue *style = rows.cell(row, "MapStyle", group);
            // A cell of another kind, such as the unknown value of a short row, leaves the object
            // without a style.
            if (style && style->has_stylevalue())
                *object.mutable_style() = style->stylevalue();
        }
    }
    return objects;
}

FindMapObjectsResult recordSetToMapObjectsRecordSet(const miravolt_api::FindResult &result)
{
    // Held in a local because the conversion below reads through it.
    const std::shared_ptr<const RecordRowReader> rows = QueryDependencies::current().recordRows(result);
    FindMapObjectsResult answer;
    miravolt_api::MapObjectsRecordSet &objects = *answer.mutable_mapobjectsrecordset();
    // The objects are temporary, so their contents are moved into the answer.
    for (miravolt_api::MapObject &object : toMapObjects(*rows))
        *objects.add_objects() = std::move(object);
    const miravolt_api::RecordSet &records = result.recordset();
    if (records.has_contextdescriptor())
        *objects.mutable_contextdescriptor() = records.contextdescriptor();
    *objects.mutable_contextdescriptorsforgroups() = records.contextdescriptorsforgroups();
    if (result.has_filtername())
        *answer.mutable_filtername() = result.filtername();
    return answer;
}

std::string wktPoint(double longitude, double latitude)
{
    // WKT puts x before y, so longitude comes first: longitude 4.5 and latitude 52 give "POINT(4.5
    // 52)".
    return "POINT(" + shortest(longitude) + " " + shortest(latitude) + ")";
}

miravolt_api::FindQuery ContextQuery::createFindQuery(const std::optional<meta::LatLngBounds> &bounds,
                                                      std::optional<int> zoomLevel,
                                                      const std::set<std::int32_t> &selectedFilterIds) const
{
    miravolt_api::FindQuery query = findQuery(mapObjectsLimit);
    if (zoomLevel)
        query.set_zoomlevel(*zoomLevel);
    // Missing or empty bounds send no restriction at all, rather than an area that contains
    // nothing.
    if (bounds && !bounds->isEmpty()) {
        // Field by field: the server reads lat1/lng1 as the south-west corner.
        miravolt_api::LatLngBounds &within = *query.mutable_withinbounds();
        within.set_lat1(bounds->south());
        within.set_lat2(bounds->north());
        within.set_lng1(bounds->west());
        within.set_lng2(bounds->east());
    }
    // A server older than 4.1.6 gets the query without the selection, so its answer is not
    // narrowed to the chosen filters.
    if (!selectedFilterIds.empty() && api::equalOrNewerThanApiVersion("4.1.6")) {
        for (const std::int32_t id : selectedFilterIds)
            query.add_selectedfilterids(id);
    }
    return query;
}

QCoro::Task<MapObjectsAnswer> ContextQuery::fetchMapObjects(MapObjectsRequest request) const
{
    // Everything the fetch needs is built or copied before it starts: the task does not refer
    // to this query.
    if (!api::equalOrNewerThanApiVersion("4.0.2"))
        return fetchLegacy(*this);
    // Checked after the legacy route and before the choice between single call and stream. The
    // local database is asked for one map view, so a query without a map view id, or with id 0,
    // gets the empty answer.
    if (api::SessionDependencies::current().offlineModeActive()) {
        if (!m_mapViewID || *m_mapViewID == 0)
            return noMapObjects();
        miravolt_api::FindQuery query = createFindQuery(request.bounds, request.zoomLevel, request.selectedFilterIds);
        query.set_mapviewid(*m_mapViewID);
        return fetchOffline(std::move(query));
    }
    miravolt_api::FindQuery query = createFindQuery(request.bounds, request.zoomLevel, request.selectedFilterIds);
    // Versions from 4.0.2 up to but not including 4.3.5 answer in one piece and report no
    // progress; from 4.3.5 on, the layers and the progress of the request are used as well.
    if (!api::equalOrNewerThanApiVersion("4.3.5"))
        return fetchUnary(std::move(query));
    return fetchStreamed(std::move(query), std::move(request));
}

} // namespace query
