/*
 * Builds the list of map tile layers from two sources and answers which one is in use. load()
 * fills the server's part, the stored choice and the selection threshold; the readers compute
 * everything else afresh on each call, layers() merging in the built-in ones and currentLayerId()
 * checking the choice against the merged names. Until load() has run, the readers see just the
 * built-in layers. The free functions turn one configuration into a tile layer and make the
 * headers sent with a tile request.
 */
#include "map/data/map_base_layer_data_source.h"

#include "api/client/miravolt_api_client.h"
#include "api/system_service_client.h"
#include "api/session/deployment_configuration.h"
#include "map/data/offline_mode.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "api/signin/session_store.h"
#include "meta/future/clear_session_cache.h"
#include "meta/log/logging_client.h"
#include "meta/runtime/build_information.h"
#include "store/record_store.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <algorithm>
#include <cmath>

namespace map {

namespace {

// This one text is the layer's name, its key in the configured hosts and the fallback default, so
// the three have to change together.
constexpr const char *kGoogle = "Google";
constexpr int kMinZoom = 6;
constexpr int kMaxZoom = 21;

std::string hostOf(const char *name)
{
    const auto &hosts = api::DeploymentConfiguration::current().baseLayerHosts();
    const auto found = hosts.find(QString::fromLatin1(name));
    return found == hosts.end() ? std::string() : found->second.toStdString();
}

// The host is joined to the path as it stands, so it has to hold everything before the path's
// leading slash.
store::MapTileLayer builtIn(const char *name, const char *path, std::vector<std::string> subdomains, int maxZoom)
{
    store::MapTileLayer layer;
    const std::string host = hostOf(name);
    // Without a configured host the layer has no address, and its tiles show the logo.
    layer.urlTemplate = host.empty() ? std::string() : host + path;
    layer.subdomains = std::move(subdomains);
    layer.minZoom = kMinZoom;
    layer.maxZoom = maxZoom;
    return layer;
}

QCoro::Task<meta::Result<miravolt_api::GetBaseLayerConfigurationsResult>> getConfigurations()
{
    return api::currentApiClient().call([](const api::Api &api) {
        return api.system().getBaseLayerConfigurations(miravolt_api::GetBaseLayerConfigurationsQuery());
    });
}

// Turns an empty string into no value, because tileUserAgent's value_or puts "na" for a missing
// part but would keep an empty one.
std::optional<std::string> text(const std::optional<QString> &value)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    return value->toStdString();
}

} // namespace

BaseLayers builtInBaseLayers()
{
    // The order counts, since layers() appends in it. The Esri path takes y before x, unlike the
    // other two.
    return {
        {kGoogle, builtIn(kGoogle,
                          "/vt/lyrs=y&hl=en&x={x}&y={y}&z={z}&s=Ga&style=feature:poi%7Celement:labels.text%7Cvisibility:off",
                          {"mt0", "mt1", "mt2", "mt3"}, 21)},
        {"Esri", builtIn("Esri", "/ArcGIS/rest/services/World_Street_Map/MapServer/tile/{z}/{y}/{x}", {}, 18)},
        {"Open Street Maps", builtIn("Open Street Maps", "/{z}/{x}/{y}.png", {}, 18)},
    };
}

store::MapTileLayer serverBaseLayer(const miravolt_api::BaseLayerConfiguration &configuration)
{
    store::MapTileLayer layer;
    layer.urlTemplate = configuration.templateurl();
    layer.additionalOptions = {{"accessKey", configuration.accesskey()}};
    // A minimum below 6 is treated like a missing one. For example 5.4 gives 6, and 7.5 rounds to
    // 8.
    layer.minZoom = configuration.has_minzoom() && configuration.minzoom() >= kMinZoom
                        ? std::round(configuration.minzoom())
                        : double(kMinZoom);
    // The cap at 21 is applied before rounding: 23 gives 21 and 17.6 gives 18. A maximum below 6
    // counts as not given, so 4 gives 21 rather than 6.
    layer.maxZoom = configuration.has_maxzoom() && configuration.maxzoom() >= kMinZoom
                        ? std::round(std::min(configuration.maxzoom(), double(kMaxZoom)))
                        : double(kMaxZoom);
    return layer;
}

std::string tileUserAgent(const std::optional<std::string> &name, const std::optional<std::string> &version,
                          const std::optional<std::string> &contact)
{
    std::string shortVersion = "na";
    if (version && !version->empty()) {
        // Cuts at the last dot: "4.12.3" becomes "4.12", while "7" has no dot and stays whole.
        const std::size_t dot = version->rfind('.');
        shortVersion = dot == std::string::npos ? *version : version->substr(0, dot);
    }
    return name.value_or("na") + " / " + shortVersion + " (" + contact.value_or("na") + ")";
}

std::vector<std::pair<QByteArray, QByteArray>> tileRequestHeaders(const store::MapTileLayer &layer)
{
    const meta::BuildInformation &build = meta::buildInformation();
    std::vector<std::pair<QByteArray, QByteArray>> headers{
        {"User-Agent", QByteArray::fromStdString(tileUserAgent(text(build.name), text(build.version),
                                                               text(api::DeploymentConfiguration::current().supportContact())))}};
    // The service is recognised by its template text alone, whatever name the server gave the
    // layer. With no session or no address the value is just "/".
    if (layer.urlTemplate.find("nearmap") != std::string::npos) {
        const api::MiravoltApiSession *session = api::SessionDependencies::current().currentApiSession();
        const std::optional<QUrl> address = session ? session->serverAddress() : std::nullopt;
        const QString server = address ? address->toString() : QString();
        headers.emplace_back("Referer", (server + QLatin1Char('/')).toUtf8());
    }
    return headers;
}

MapBaseLayerDataSource &MapBaseLayerDataSource::instance()
{
    // Made with new and never deleted, so references to it, and the this pointer captured in the
    // constructor, hold until the process ends.
    static MapBaseLayerDataSource *source = new MapBaseLayerDataSource;
    return *source;
}

MapBaseLayerDataSource::MapBaseLayerDataSource()
{
    onConditional(meta::clearSessionCache, [this] {
        forgetSession();
        return false;
    });
}

void MapBaseLayerDataSource::forgetSession()
{
    m_serverLayers.clear();
    m_storedLayerId.reset();
    m_loaded = false;
}

QCoro::Task<void> MapBaseLayerDataSource::load(bool reload, std::optional<std::int32_t> mapViewId)
{
    if (m_loaded && !reload)
        co_return;
    // The flag stays false here, so each later call tests the version again and can load once a
    // newer server is in use.
    if (api::olderThanApiVersion("4.0.2")) {
        m_loaded = false;
        co_return;
    }
    std::optional<miravolt_api::GetBaseLayerConfigurationsResult> configuration;
    if (mapOfflineModeActive()) {
        if (mapViewId) {
            const auto stored = co_await store::recordStore().getMapViewInfoData(*mapViewId, true, false);
            // The cast gives null for an absent record as well as for one of another type, and
            // both leave the configuration empty.
            if (const auto *answer = dynamic_cast<const miravolt_api::GetBaseLayerConfigurationsResult *>(stored.get()))
                configuration = *answer;
        }
    } else {
        const meta::Result<miravolt_api::GetBaseLayerConfigurationsResult> answer = co_await getConfigurations();
        if (answer.isFailure())
            meta::debugLog()(answer);
        else if (answer.value())
            configuration = *answer.value();
    }
    // Set after a failed request too, so a later call asks again only with reload or after
    // forgetSession(). The old layers are dropped only now, after the wait, so readers still had
    // them while the answer was on its way.
    m_loaded = true;
    m_serverLayers.clear();
    if (configuration) {
        for (const miravolt_api::BaseLayerConfiguration &entry : configuration->baselayerconfigurations()) {
            store::MapTileLayer layer = serverBaseLayer(entry);
            // When two entries share a name, the later one's settings win but the earlier one's
            // place is kept, so names stay unique for the lookups by name.
            const auto same = std::find_if(m_serverLayers.begin(), m_serverLayers.end(),
                                           [&](const auto &named) { return named.first == entry.name(); });
            if (same != m_serverLayers.end())
                same->second = std::move(layer);
            else
                m_serverLayers.emplace_back(entry.name(), std::move(layer));
        }
    }
    m_selectableThresholdZoom = configuration && configuration->has_mapobjectsselectablethresholdzoom()
                                    ? std::optional(configuration->mapobjectsselectablethresholdzoom())
                                    : std::nullopt;
    m_storedLayerId = co_await api::sessionStore().getPreference<std::string>(kPreferenceKey);
}

BaseLayers MapBaseLayerDataSource::layers() const
{
    BaseLayers all = m_serverLayers;
    for (auto &[name, layer] : builtInBaseLayers()) {
        // With server layers A, Google, B the result is A, Google, B, Esri, Open Street Maps,
        // where Google has the built-in settings. Keeping the place means defaultLayer() can take
        // the first server name and still name the first entry here.
        const auto same = std::find_if(all.begin(), all.end(), [&](const auto &named) { return named.first == name; });
        if (same != all.end())
            same->second = std::move(layer);
        else
            all.emplace_back(name, std::move(layer));
    }
    return all;
}

std::vector<std::string> MapBaseLayerDataSource::layerNames() const
{
    std::vector<std::string> names;
    for (const auto &named : layers())
        names.push_back(named.first);
    return names;
}

std::string MapBaseLayerDataSource::defaultLayer() const
{
    return m_serverLayers.empty() ? std::string(kGoogle) : m_serverLayers.front().first;
}

std::string MapBaseLayerDataSource::currentLayerId() const
{
    // The choice is checked on reading and not erased when it fails, so it applies again if its
    // layer comes back in a later load.
    if (m_storedLayerId && !m_storedLayerId->empty()) {
        const std::vector<std::string> names = layerNames();
        if (std::find(names.begin(), names.end(), *m_storedLayerId) != names.end())
            return *m_storedLayerId;
    }
    return defaultLayer();
}

QCoro::Task<void> MapBaseLayerDataSource::setCurrentLayerId(std::string name)
{
    const std::vector<std::string> names = layerNames();
    if (std::find(names.begin(), names.end(), name) == names.end())
        co_return;
    // The choice is set before the signal, so listeners that read currentLayerId() get the new
    // name, and neither waits for the preference to be stored.
    m_storedLayerId = name;
    Q_EMIT changed();
    co_await api::sessionStore().setPreference(kPreferenceKey, name);
}

store::MapTileLayer MapBaseLayerDataSource::currentLayer() const
{
    const std::string id = currentLayerId();
    for (const auto &[name, layer] : layers()) {
        if (name == id)
            return layer;
    }
    // Not reached in practice, as currentLayerId() returns a name found in layers() or the
    // default, which is always among them.
    return {};
}

store::MapBaseLayerDataSource MapBaseLayerDataSource::current() const
{
    return {currentLayerId(), currentLayer()};
}

} // namespace map

#include "moc_map_base_layer_data_source.cpp"
