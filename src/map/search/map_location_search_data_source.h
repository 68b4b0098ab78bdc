#pragma once

// The map source of address search: its model, loaded with the map, and the address the user
// chose, which the map shows and moves to.

#include "map/geometry/map_geometry_data_source.h"
#include "map/search/location_search_provider.h"

#include "meta/values/lat_lng_bounds.h"

#include <memory>
#include <optional>

namespace map {

class LocationSearchModel;

class MapLocationSearchDataSource final : public MapGeometryDataSource {
    Q_OBJECT
public:
    // The model asks `providers` (by default the run's providers).
    explicit MapLocationSearchDataSource(std::vector<LocationSearchProviderPtr> providers = locationSearchProviderList(),
                                         QObject *parent = nullptr);
    ~MapLocationSearchDataSource() override;

    LocationSearchModel &model() const { return *m_model; }

    const std::optional<LocationSearchResult> &result() const { return m_result; }
    void setResult(std::optional<LocationSearchResult> result);

    // The single point of the chosen result's location; none without result or location.
    std::optional<meta::LatLngBounds> viewBounds() const;
    // The model has a provider (ready or busy).
    bool configured() const;

    std::string key() const override { return "location_search"; }
    std::vector<MappedItemPtr> mappedItems() const override { return {}; }
    bool isEmpty() const override { return !m_result; }
    // Configures the model with `reload` as its force flag, then tells the listeners.
    QCoro::Task<void> load(bool reload = false) override;
    void dispose() override;

private:
    LocationSearchModel *m_model;
    std::optional<LocationSearchResult> m_result;
};

} // namespace map
