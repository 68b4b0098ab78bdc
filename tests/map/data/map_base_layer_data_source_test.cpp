// The run's base layers: the built-in ones after the server's, the zoom ranges, the stored
// choice, old servers, the session change and the tile request headers.
#include "map/data/map_base_layer_data_source.h"

#include "map/canvas/tiles/tile_loader.h"

#include "api/session/deployment_configuration.h"
#include "meta/future/clear_session_cache.h"
#include "meta/runtime/build_information.h"

#include "map_data_test_support.h"
#include "support/fixture_server.h"
#include "support/fixture_session.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace map_base_layer_data_source_test {

using map::MapBaseLayerDataSource;
using testing_support::FixtureServer;
using testing_support::runTask;

// The data source and the server are shared by the whole process, so state would leak from one
// test to the next. The constructor starts each test from a reset server and a forgotten session,
// and the destructor puts the earlier deployment configuration back.
class MapBaseLayerDataSourceTest : public ::testing::Test {
protected:
    MapBaseLayerDataSourceTest()
    {
        server.reset();
        // Has to be saved before configure() installs its own, or the destructor would restore the
        // test's configuration.
        m_configuration = api::DeploymentConfiguration::current();
        configure();
        source.forgetSession();
    }

    // The hosts of the built-in layers on the fixture's tile route, and a support contact.
    void configure()
    {
        // Starts from the configuration in force and replaces just the hosts and the contact. The
        // {s} in the Google host is left as it is, to be filled with a subdomain later.
        api::DeploymentConfiguration configured = api::DeploymentConfiguration::current();
        const QString tiles = server.baseUrl().toString() + QStringLiteral("/tiles/");
        configured.setBaseLayerHosts({{QStringLiteral("Google"), tiles + QStringLiteral("{s}/google")},
                                      {QStringLiteral("Esri"), tiles + QStringLiteral("esri")},
                                      {QStringLiteral("Open Street Maps"), tiles + QStringLiteral("osm")}});
        configured.setSupportContact(QStringLiteral("support@miravolt.invalid"));
        api::DeploymentConfiguration::install(configured);
    }
    ~MapBaseLayerDataSourceTest() override
    {
        source.forgetSession();
        api::DeploymentConfiguration::install(m_configuration);
    }

    // Opens a session against a server that reports the given version, so both sides agree on it.
    // The journal is emptied after the session exists; calls made while opening it would otherwise
    // count in the tests. The caller owns the session and must keep it while the source is used.
    std::unique_ptr<testing_support::FixtureSession> connect(const std::string &version)
    {
        server.updateSettings({{QStringLiteral("apiVersion"), QString::fromStdString(version)}});
        auto session = std::make_unique<testing_support::FixtureSession>(server, testing_support::SessionOptions{.apiVersion = version});
        server.control("DELETE", QStringLiteral("journal"));
        // The session installs the test configuration of its own.
        configure();
        return session;
    }

    FixtureServer &server = FixtureServer::shared();
    MapBaseLayerDataSource &source = MapBaseLayerDataSource::instance();
    map_testing::ScopedOfflineMode mode;

private:
    // The configuration from before the test, put back by the destructor.
    api::DeploymentConfiguration m_configuration;
};

TEST_F(MapBaseLayerDataSourceTest, BuiltInLayersFollowTheServersAndAnEsriKeepsItsPlace)
{
    // The server lists the aerial layer and "Esri". The built-in order is Google, Esri, Open
    // Street Maps, so Google and Open Street Maps are appended while Esri stays second and is not
    // repeated.
    auto session = connect("4.4.3");
    runTask(source.load());
    EXPECT_TRUE(source.loaded());
    EXPECT_EQ(source.layerNames(), (std::vector<std::string>{"Harbourside aerial", "Esri", "Google", "Open Street Maps"}));
    EXPECT_EQ(source.defaultLayer(), "Harbourside aerial");
    EXPECT_EQ(source.currentLayerId(), "Harbourside aerial");
    EXPECT_EQ(source.selectableThresholdZoom(), 16);

    // Kept in a local because the references below point into it.
    const map::BaseLayers layers = source.layers();
    const store::MapTileLayer &aerial = layers[0].second;
    EXPECT_EQ(aerial.additionalOptions.at("accessKey"), "demo-tile-key");
    EXPECT_EQ(aerial.minZoom, 7);
    EXPECT_EQ(aerial.maxZoom, 20);
    // The server's "Esri" is drawn with the built-in tile layer.
    EXPECT_EQ(layers[1].second.urlTemplate, map::builtInBaseLayers()[1].second.urlTemplate);
    const store::MapTileLayer &google = layers[2].second;
    EXPECT_EQ(google.subdomains, (std::vector<std::string>{"mt0", "mt1", "mt2", "mt3"}));
    EXPECT_EQ(google.minZoom, 6);
    EXPECT_EQ(google.maxZoom, 21);
    EXPECT_EQ(layers[3].second.maxZoom, 18);
    // The template still holds {s}: the host from configure() is in place, but the subdomain is
    // not chosen yet.
    EXPECT_NE(google.urlTemplate.find("/tiles/{s}/google/vt/lyrs=y"), std::string::npos);

    // A second load without reload asks nothing.
    runTask(source.load());
    EXPECT_EQ(server.journal(QStringLiteral("SystemService/GetBaseLayerConfigurations")).size(), 1);
}

TEST_F(MapBaseLayerDataSourceTest, ZoomRangesOfServerLayers)
{
    struct Case {
        std::optional<double> minZoom, maxZoom;
        double expectedMin, expectedMax;
    };
    // Limits are rounded and held within 6 to 21: 7.4 becomes 7, 19.6 becomes 20, and 3 to 25
    // becomes 6 to 21. A range wholly below, 5 to 5, does not shrink to 6 to 6 but opens to the
    // full range, as absent limits do.
    for (const Case &c : {Case{3, 25, 6, 21}, Case{7.4, 19.6, 7, 20}, Case{std::nullopt, std::nullopt, 6, 21}, Case{5, 5, 6, 21}}) {
        miravolt_api::BaseLayerConfiguration configuration;
        // Set only when given, so that an absent limit arrives as unset and not as zero.
        if (c.minZoom)
            configuration.set_minzoom(*c.minZoom);
        if (c.maxZoom)
            configuration.set_maxzoom(*c.maxZoom);
        const store::MapTileLayer layer = map::serverBaseLayer(configuration);
        EXPECT_EQ(layer.minZoom, c.expectedMin);
        EXPECT_EQ(layer.maxZoom, c.expectedMax);
    }
}

TEST_F(MapBaseLayerDataSourceTest, TheChoiceIsStoredAndAnUnknownNameChangesNothing)
{
    auto session = connect("4.4.3");
    runTask(source.load());
    int notified = 0;
    QObject context;
    // Connected after the load, so that a signal from loading is not counted. The connection ends
    // with `context`, which is destroyed before the counter the lambda refers to.
    QObject::connect(&source, &MapBaseLayerDataSource::changed, &context, [&] { ++notified; });
    runTask(source.setCurrentLayerId("Open Street Maps"));
    EXPECT_EQ(source.currentLayerId(), "Open Street Maps");
    EXPECT_EQ(notified, 1);
    // A name that no layer has is ignored: the choice stays and no signal is sent, so the count
    // remains 1.
    runTask(source.setCurrentLayerId("Bing"));
    EXPECT_EQ(source.currentLayerId(), "Open Street Maps");
    EXPECT_EQ(notified, 1);
    // Read back from the session's store, which shows that the choice was written and not just
    // held in memory.
    EXPECT_EQ(runTask(session->store().getPreference<std::string>(MapBaseLayerDataSource::kPreferenceKey)),
              "Open Street Maps");

    // Clearing the session cache forgets the layers, the choice and the loaded flag; the next
    // load asks the server again.
    runTask(meta::clearSessionCache.dispatch().wait());
    // Lets queued events run before the state is examined, in case part of the clearing arrives
    // through the event loop.
    testing_support::processPendingEvents();
    EXPECT_FALSE(source.loaded());
    EXPECT_EQ(source.layerNames(), (std::vector<std::string>{"Google", "Esri", "Open Street Maps"}));
    runTask(source.load());
    // The journal was not emptied in between, so 2 is the first load plus the one after clearing.
    EXPECT_EQ(server.journal(QStringLiteral("SystemService/GetBaseLayerConfigurations")).size(), 2);
}

TEST_F(MapBaseLayerDataSourceTest, OldServersOfferOnlyTheBuiltInLayers)
{
    auto session = connect("4.0.1");
    // Esri is a valid built-in name, so ending up with Google below shows that the stored choice
    // is not applied here, rather than rejected as unknown.
    runTask(session->store().setPreference(std::string(MapBaseLayerDataSource::kPreferenceKey), std::string("Esri")));
    runTask(source.load());
    // load() completes without asking the server, and the source still counts as not loaded.
    EXPECT_FALSE(source.loaded());
    EXPECT_EQ(source.layerNames(), (std::vector<std::string>{"Google", "Esri", "Open Street Maps"}));
    EXPECT_EQ(source.currentLayerId(), "Google");
    EXPECT_TRUE(server.journal(QStringLiteral("SystemService/GetBaseLayerConfigurations")).isEmpty());
}

TEST_F(MapBaseLayerDataSourceTest, TileRequestHeaders)
{
    EXPECT_EQ(map::tileUserAgent("Miravolt", "4.2.1.77", "support@miravolt.invalid"),
              "Miravolt / 4.2.1 (support@miravolt.invalid)");
    EXPECT_EQ(map::tileUserAgent(std::nullopt, std::nullopt, std::nullopt), "na / na (na)");

    auto session = connect("4.4.3");
    // Build information is global. It is put back before the assertions, because a failing ASSERT
    // leaves the test at once and would skip a later restore.
    const meta::BuildInformation previous = meta::buildInformation();
    meta::BuildInformation build = previous;
    build.name = QStringLiteral("Miravolt");
    build.version = QStringLiteral("4.2.1.77");
    meta::setBuildInformation(build);
    store::MapTileLayer plain;
    plain.urlTemplate = "https://tiles.example.invalid/{z}/{x}/{y}.png";
    store::MapTileLayer asking;
    asking.urlTemplate = "https://api.nearmap.invalid/tiles/{z}/{x}/{y}.png?apikey={accessKey}";
    // Both header lists are built while the test's build information is in force; the two layers
    // differ in their host and in the {accessKey} placeholder.
    const auto plainHeaders = map::tileRequestHeaders(plain);
    const auto askingHeaders = map::tileRequestHeaders(asking);
    meta::setBuildInformation(previous);

    ASSERT_EQ(plainHeaders.size(), 1u);
    EXPECT_EQ(plainHeaders[0].first, "User-Agent");
    EXPECT_EQ(plainHeaders[0].second, "Miravolt / 4.2.1 (support@miravolt.invalid)");
    ASSERT_EQ(askingHeaders.size(), 2u);
    EXPECT_EQ(askingHeaders[1].first, "Referer");
    // The Referer is the address of the session's server with a closing slash.
    EXPECT_EQ(askingHeaders[1].second.toStdString(), server.baseUrl().toString().toStdString() + "/");
}

TEST_F(MapBaseLayerDataSourceTest, EveryLayerDrawsTilesOfTheFixtureWithTheUserAgent)
{
    auto session = connect("4.4.3");
    runTask(source.load());
    // The hook is global too: the call returns the one it replaces, which is installed again at
    // the end. The loop uses EXPECT, so a failed check still reaches that line.
    const auto previous = map::setTileHeaderHook([](const store::MapTileLayer &layer) { return map::tileRequestHeaders(layer); });
    map::TileLoader loader;
    for (const auto &[name, layer] : source.layers()) {
        SCOPED_TRACE(name);
        const auto tile = runTask(loader.load(layer, {7, 115, 78}));
        EXPECT_TRUE(tile.isSuccess());
        // The tile request just made is the last journal entry. Its user agent is compared by its
        // ending, since the name and version before it depend on the build.
        const QJsonObject call = server.journal(QStringLiteral("tile")).last().toObject();
        EXPECT_TRUE(call[QStringLiteral("metadata")][QStringLiteral("user-agent")].toString().endsWith(
            QStringLiteral("(support@miravolt.invalid)")));
    }
    // One request for each of the four layers; a tile fetched twice or not at all would change the
    // count.
    EXPECT_EQ(server.journal(QStringLiteral("tile")).size(), 4);
    map::setTileHeaderHook(previous);
}

} // namespace map_base_layer_data_source_test
