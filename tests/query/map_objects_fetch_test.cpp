// Fetching a query's map objects against the fixture server: the way chosen by API version
// and offline mode, the streamed answer with its progress, and failures.
#include "api/session/session_dependencies.h"
#include "meta/log/log_entry.h"
#include "meta/log/logging_client.h"
#include "query/context_query.h"
#include "query/map_objects.h"
#include "query/query_dependencies.h"

#include "query_session.h"
#include "support/fixture_server.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/message_differencer.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using miravolt_api::FindMapObjectsResult;
using query::ContextQuery;
using query::MapObjectsAnswer;
using query::MapObjectsRequest;
using testing_support::FixtureServer;
using testing_support::runTask;

const QString findMethod = QStringLiteral("ViewService/Find");
const QString unaryMethod = QStringLiteral("ViewService/FindMapObjects");
const QString streamMethod = QStringLiteral("ViewService/FindMapObjectsStream");

class RecordingProgress final : public query::MapLoadProgress {
public:
    std::string currentText() const override { return text; }
    void publish(double fraction, std::string published) override
    {
        if (failNext) {
            failNext = false;
            throw std::runtime_error("the progress bar is gone");
        }
        text = published;
        publications.emplace_back(fraction, std::move(published));
    }

    std::string text = ": Pumps in poor condition ...";
    bool failNext = false;
    std::vector<std::pair<double, std::string>> publications;
};

query::MapLayer layer(int filterId, const std::string &name, int order)
{
    query::MapLayer layer;
    layer.userViewFilter.set_filterid(filterId);
    layer.userViewFilter.set_filtername(name);
    layer.mapViewFilter.set_filterid(filterId);
    layer.mapViewFilter.set_order(order);
    return layer;
}

miravolt_api::FindQuery sentQuery(const QJsonObject &call)
{
    const QByteArray json = QJsonDocument(call[QStringLiteral("request")].toObject()).toJson(QJsonDocument::Compact);
    miravolt_api::FindQuery query;
    if (!google::protobuf::util::JsonStringToMessage(json.toStdString(), &query).ok())
        throw std::invalid_argument("the journal's request is no FindQuery");
    return query;
}

std::vector<std::string> objectNames(const FindMapObjectsResult &result)
{
    std::vector<std::string> names;
    for (const miravolt_api::MapObject &object : result.mapobjectsrecordset().objects())
        names.push_back(object.objectname());
    return names;
}

const std::vector<std::string> allDemoObjects{"Inlet Pump 1", "Inlet Pump 2", "Outlet Valve A", "Trunk Main 300mm"};

class MapObjectsFetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.reset();
        api::SessionDependencies::install({.offlineModeActive = [this] { return offline; }});
        useApiVersion("4.4.3");
    }
    void TearDown() override
    {
        api::SessionDependencies::install({});
        query::QueryDependencies::install({});
    }

    void useApiVersion(const std::string &version)
    {
        server.updateSettings({{QStringLiteral("apiVersion"), QString::fromStdString(version)}});
        session.connect(server.baseUrl().toString(), server.apiToken(), {.apiVersion = version});
        server.control("DELETE", QStringLiteral("journal"));
    }

    MapObjectsRequest request()
    {
        return MapObjectsRequest{
            .bounds = meta::LatLngBounds(meta::LatLng{-36.80, 174.80}, meta::LatLng{-36.90, 174.70}),
            .zoomLevel = 15,
            .selectedFilterIds = {12, 40},
            .layers = {layer(12, "Pumps in poor condition", 1), layer(40, "Mains and valves", 2)},
            .layerCount = 2,
            .progress = progress,
        };
    }

    void injectStreamError(int after)
    {
        server.injectFault({{QStringLiteral("method"), streamMethod},
                            {QStringLiteral("kind"), QStringLiteral("streamError")},
                            {QStringLiteral("after"), after},
                            {QStringLiteral("code"), QStringLiteral("unavailable")},
                            {QStringLiteral("message"), QStringLiteral("the map service went away")}});
    }

    FixtureServer &server = FixtureServer::shared();
    query_testing::ConnectedSession session;
    std::shared_ptr<RecordingProgress> progress = std::make_shared<RecordingProgress>();
    const ContextQuery mapView = ContextQuery(ContextQuery::Parts{.mapViewID = 7});
    bool offline = false;
};

TEST_F(MapObjectsFetchTest, OldServersAnswerTheFirstListPageConverted)
{
    useApiVersion("4.0.1");
    const MapObjectsAnswer answer = runTask(mapView.fetchMapObjects(request()));
    ASSERT_TRUE(answer.result.isSuccess()) << answer.result.error()->toString();
    EXPECT_EQ(objectNames(*answer.result.value()), allDemoObjects);
    const miravolt_api::MapObjectsRecordSet &set = answer.result.value()->mapobjectsrecordset();
    EXPECT_EQ(set.objects(0).wkt(), "POINT(174.7633 -36.8485)");
    EXPECT_EQ(set.objects(3).wkt(), "LINESTRING(174.7630 -36.8480,174.7702 -36.8521)");
    EXPECT_EQ(set.objects(3).style().shapestyle().fillcolor(), "#1976D2");
    EXPECT_EQ(answer.result.value()->filtername().value(), "Water network");

    const QJsonArray calls = server.journal(findMethod);
    ASSERT_EQ(calls.size(), 1);
    const miravolt_api::FindQuery sent = sentQuery(calls[0].toObject());
    EXPECT_EQ(sent.pageno(), 1);
    EXPECT_EQ(sent.limit(), 3000);
    EXPECT_EQ(sent.mapviewid(), 7);
    EXPECT_FALSE(sent.has_withinbounds());
    EXPECT_FALSE(sent.has_zoomlevel());
    EXPECT_EQ(server.journal(unaryMethod).size() + server.journal(streamMethod).size(), 0);
}

TEST_F(MapObjectsFetchTest, OfflineReadsTheStoredMapViewOnly)
{
    offline = true;
    std::vector<miravolt_api::FindQuery> asked;
    query::QueryDependencies::install({.fetchMapObjectsFromLocalDB = [&](miravolt_api::FindQuery findQuery)
                                           -> QCoro::Task<meta::Result<FindMapObjectsResult>> {
        asked.push_back(findQuery);
        FindMapObjectsResult stored;
        stored.mutable_mapobjectsrecordset()->add_objects()->set_objectname("stored");
        co_return meta::Result<FindMapObjectsResult>::success(stored);
    }});

    for (const ContextQuery &withoutMapView :
         {ContextQuery(ContextQuery::Parts{.filterID = 12}), ContextQuery(ContextQuery::Parts{.mapViewID = 0})}) {
        const MapObjectsAnswer none = runTask(withoutMapView.fetchMapObjects(request()));
        EXPECT_TRUE(none.result.isSuccess());
        EXPECT_FALSE(none.result.value());
    }
    EXPECT_TRUE(asked.empty());

    const ContextQuery both(ContextQuery::Parts{.filterID = 12, .mapViewID = 7});
    const MapObjectsAnswer stored = runTask(both.fetchMapObjects(request()));
    ASSERT_TRUE(stored.result.value());
    EXPECT_EQ(objectNames(*stored.result.value()), std::vector<std::string>{"stored"});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].query_source_case(), miravolt_api::FindQuery::kMapViewID);
    EXPECT_EQ(asked[0].mapviewid(), 7);
    EXPECT_EQ(asked[0].limit(), 10000);
    EXPECT_TRUE(asked[0].has_withinbounds());
    EXPECT_EQ(server.journal().size(), 0);
}

TEST_F(MapObjectsFetchTest, TheServersApiVersionChoosesUnaryOrStreamedWithTheSameQuery)
{
    struct Case {
        const char *version;
        const QString *method;
    };
    for (const Case c : {Case{"4.3.4", &unaryMethod}, Case{"4.3.5", &streamMethod}, Case{"4.4.3", &streamMethod}}) {
        SCOPED_TRACE(c.version);
        useApiVersion(c.version);
        const MapObjectsRequest asked = request();
        const MapObjectsAnswer answer = runTask(mapView.fetchMapObjects(asked));
        ASSERT_TRUE(answer.result.isSuccess()) << answer.result.error()->toString();
        EXPECT_EQ(objectNames(*answer.result.value()), allDemoObjects);
        EXPECT_FALSE(answer.streamFailure);

        const QJsonArray calls = server.journal(*c.method);
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(server.journal().size(), 1);
        const miravolt_api::FindQuery expected =
            mapView.createFindQuery(asked.bounds, asked.zoomLevel, asked.selectedFilterIds);
        const miravolt_api::FindQuery sent = sentQuery(calls[0].toObject());
        EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(sent, expected))
            << sent.ShortDebugString() << "\n" << expected.ShortDebugString();
    }
}

TEST_F(MapObjectsFetchTest, AStreamedAnswerIsMergedWithProgressPerLayer)
{
    server.updateSettings({{QStringLiteral("holdStreams"), true}});
    MapObjectsRequest asked = request();
    asked.selectedFilterIds = {};
    auto fetch = testing_support::startTask(mapView.fetchMapObjects(asked));
    testing_support::waitFor([&] { return progress->publications.size() == 1; });
    EXPECT_EQ(progress->publications[0], std::make_pair(0.5, std::string(": Pumps in poor condition ...")));
    EXPECT_FALSE(fetch.isDone());

    server.control("POST", QStringLiteral("release"));
    testing_support::waitFor([&] { return fetch.isDone(); });
    ASSERT_FALSE(fetch.failed());
    const MapObjectsAnswer &answer = fetch.value();
    ASSERT_TRUE(answer.result.value());
    const FindMapObjectsResult &merged = *answer.result.value();
    EXPECT_EQ(objectNames(merged), allDemoObjects);
    EXPECT_EQ(merged.mapobjectsrecordset().count(), 4);
    EXPECT_EQ(merged.mapobjectsrecordset().contextdescriptorsforgroups_size(), 2);
    EXPECT_EQ(merged.mapobjectsrecordset().querystatisticsforgroups().size(), 2u);
    EXPECT_EQ(merged.x_relatedcontexts_size(), 2);
    EXPECT_EQ(merged.filtername().value(), "Water network");
    ASSERT_EQ(progress->publications.size(), 2u);
    EXPECT_EQ(progress->publications[1], std::make_pair(1.0, std::string(": Mains and valves ...")));
}

TEST_F(MapObjectsFetchTest, ABrokenStreamKeepsWhatArrivedAndSaysItBroke)
{
    for (const int after : {1, 2}) {
        SCOPED_TRACE(after);
        injectStreamError(after);
        const MapObjectsAnswer answer = runTask(mapView.fetchMapObjects(request()));
        ASSERT_TRUE(answer.result.value());
        EXPECT_EQ(answer.result.value()->mapobjectsrecordset().objects_size(), 2 * after);
        ASSERT_TRUE(answer.streamFailure);
        EXPECT_NE(answer.streamFailure->toString().find("the map service went away"), std::string::npos);
    }
}

TEST_F(MapObjectsFetchTest, AStreamThatBrokeBeforeAnyObjectAnswersItsFailure)
{
    meta::loggingClient().clear();
    injectStreamError(0);
    const MapObjectsAnswer answer = runTask(mapView.fetchMapObjects(request()));
    ASSERT_TRUE(answer.result.isFailure());
    EXPECT_NE(answer.result.error()->toString().find("the map service went away"), std::string::npos);
    EXPECT_FALSE(answer.streamFailure);
    bool logged = false;
    for (const meta::LogEntry &entry : meta::loggingClient().view())
        logged = logged || (entry.level() == meta::LogLevel::Debug && entry.message() &&
                            entry.message()->find("the map service went away") != std::string::npos);
    EXPECT_TRUE(logged);
}

TEST_F(MapObjectsFetchTest, AChunkThatFailsDoesNotStopTheStream)
{
    progress->failNext = true;
    const MapObjectsAnswer answer = runTask(mapView.fetchMapObjects(request()));
    ASSERT_TRUE(answer.result.value());
    EXPECT_EQ(objectNames(*answer.result.value()), allDemoObjects);
    ASSERT_TRUE(answer.streamFailure);
    EXPECT_NE(answer.streamFailure->toString().find("1 chunk-level error(s)"), std::string::npos);
    EXPECT_EQ(progress->publications.size(), 1u);
}

TEST_F(MapObjectsFetchTest, UnaryAndListFailuresComeBackUnchanged)
{
    for (const auto &[version, method] : {std::pair{"4.3.4", unaryMethod}, std::pair{"4.0.1", findMethod}}) {
        SCOPED_TRACE(version);
        useApiVersion(version);
        server.injectFault({{QStringLiteral("method"), method},
                            {QStringLiteral("kind"), QStringLiteral("status")},
                            {QStringLiteral("code"), QStringLiteral("permission_denied")},
                            {QStringLiteral("message"), QStringLiteral("no rights on map views")}});
        const MapObjectsAnswer answer = runTask(mapView.fetchMapObjects(request()));
        ASSERT_TRUE(answer.result.isFailure());
        EXPECT_NE(answer.result.error()->toString().find("no rights on map views"), std::string::npos);
    }

    // An old server's list answer read offline that has nothing stays a success without value.
    offline = true;
    const MapObjectsAnswer none = runTask(mapView.fetchMapObjects(request()));
    EXPECT_TRUE(none.result.isSuccess());
    EXPECT_FALSE(none.result.value());
}

} // namespace
