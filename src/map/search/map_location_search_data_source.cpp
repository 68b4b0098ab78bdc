/*
 * Ties a search model to the map as a data source and holds the chosen address. The model is a
 * child of the source and is deleted with it.
 */
#include "map/search/map_location_search_data_source.h"

#include "map/search/location_search_model.h"

#include <QPointer>

namespace map {

MapLocationSearchDataSource::MapLocationSearchDataSource(std::vector<LocationSearchProviderPtr> providers, QObject *parent)
    : MapGeometryDataSource(parent), m_model(new LocationSearchModel(std::move(providers), this))
{
}

MapLocationSearchDataSource::~MapLocationSearchDataSource() = default;

void MapLocationSearchDataSource::setResult(std::optional<LocationSearchResult> result)
{
    m_result = std::move(result);
    Q_EMIT changed();
}

std::optional<meta::LatLngBounds> MapLocationSearchDataSource::viewBounds() const
{
    if (!m_result || !m_result->location)
        return std::nullopt;
    return meta::LatLngBounds(*m_result->location, *m_result->location);
}

bool MapLocationSearchDataSource::configured() const
{
    const LocationSearchModelState state = m_model->state();
    // Busy counts too, because a search loop starts only with a provider chosen.
    return state == LocationSearchModelState::ready || state == LocationSearchModelState::busy;
}

QCoro::Task<void> MapLocationSearchDataSource::load(bool reload)
{
    // The source may be destroyed while the providers are asked; the signal is then skipped.
    QPointer<MapLocationSearchDataSource> self(this);
    co_await m_model->configure(reload);
    if (self)
        Q_EMIT changed();
}

void MapLocationSearchDataSource::dispose()
{
    // Cuts every receiver off this object's changed(); the model and the result stay as they are.
    disconnect(this, &MapGeometryDataSource::changed, nullptr, nullptr);
}

} // namespace map

#include "moc_map_location_search_data_source.cpp"
