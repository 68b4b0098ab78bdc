#pragma once

// The base layers of every map, one list for the whole run: the server's configured layers
// in their order, then the three built-in ones ("Google", "Esri", "Open Street Maps"; a
// built-in replaces a server layer of its name in that name's place), the layer the user
// picked (the device preference "current_base_layer") and the server's zoom from which map
// objects can be selected. Clearing the session cache forgets the server's layers, so the
// next map loads the new server's.
//
// The built-in layers' hosts come from the deployment configuration ("baseLayerHosts").

#include "meta/runtime/store.h"
#include "store/tile_cache_stores.h"

#include <QByteArray>
#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace miravolt_api {
class BaseLayerConfiguration;
}

namespace map {

using BaseLayers = std::vector<std::pair<std::string, store::MapTileLayer>>;

class MapBaseLayerDataSource : public meta::StoreBase {
    Q_OBJECT

public:
    static constexpr const char *kPreferenceKey = "current_base_layer";

    // The one instance of the run, made on first use.
    static MapBaseLayerDataSource &instance();

    // Loads the server's layers unless they are loaded and `reload` is false: offline the
    // configuration stored with the map view, online SystemService/GetBaseLayerConfigurations
    // (a failure counts as none). Before API 4.0.2 only the built-in layers exist.
    QCoro::Task<void> load(bool reload = false, std::optional<std::int32_t> mapViewId = std::nullopt);

    bool loaded() const { return m_loaded; }
    // The server layers, then the built-in ones.
    BaseLayers layers() const;
    std::vector<std::string> layerNames() const;
    // The first of layers(): the first server layer, else "Google".
    std::string defaultLayer() const;
    // The stored choice when it names a layer, else defaultLayer().
    std::string currentLayerId() const;
    // Keeps and stores a name of layers(), and notifies; any other name changes nothing.
    QCoro::Task<void> setCurrentLayerId(std::string name);
    store::MapTileLayer currentLayer() const;
    const std::optional<double> &selectableThresholdZoom() const { return m_selectableThresholdZoom; }
    // The current layer as the offline tile layers take it.
    store::MapBaseLayerDataSource current() const;

    // What clearing the session cache does: no server layers, no stored choice, not loaded.
    void forgetSession();

private:
    MapBaseLayerDataSource();

    BaseLayers m_serverLayers;
    bool m_loaded = false;
    std::optional<double> m_selectableThresholdZoom;
    std::optional<std::string> m_storedLayerId;
};

// The built-in layers, in order, with the configured hosts.
BaseLayers builtInBaseLayers();
// The tile layer of one server configuration: its template, {accessKey} from its key, and
// the zoom range (at least 6, at most 21, rounded; 6 and 21 when not given).
store::MapTileLayer serverBaseLayer(const miravolt_api::BaseLayerConfiguration &configuration);

// "<name> / <version without its last dotted part> (<contact>)", "na" for a missing part.
std::string tileUserAgent(const std::optional<std::string> &name, const std::optional<std::string> &version,
                          const std::optional<std::string> &contact);
// The request headers of a tile of `layer`: the user agent from the build information and
// the deployment's support contact, and "Referer" (the API server's address and "/") for the
// templates of the one service that asks for it.
std::vector<std::pair<QByteArray, QByteArray>> tileRequestHeaders(const store::MapTileLayer &layer);

} // namespace map
