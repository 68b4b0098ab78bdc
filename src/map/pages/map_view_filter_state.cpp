/*
 * Keeps the list of map views and the id of the chosen one. The constructor takes over a cached
 * list but leaves loaded() false; loadFilters() waits for the request, stores outcome, list and
 * id, and only then emits changed(), so listeners see them in step.
 */
#include "map/pages/map_view_filter_state.h"

#include "api/signin/session_roles.h"
#include "map/data/map_view_info_model.h"
#include "meta/future/future_value.h"

#include <QPointer>

#include <algorithm>

namespace map {

MapViewFilterState::MapViewFilterState(std::int32_t mapViewID, QObject *parent)
    : QObject(parent), m_mapViewID(mapViewID)
{
    if (const auto &cached = mapViewFiltersRequest().currentState()->value())
        setFilters(*cached);
}

void MapViewFilterState::setMapViewID(std::int32_t id)
{
    if (id == m_mapViewID)
        return;
    m_mapViewID = id;
    Q_EMIT changed();
}

std::optional<miravolt_api::Filter> MapViewFilterState::mapView() const
{
    for (const miravolt_api::Filter &filter : m_filters)
        if (filter.mapviewid() == m_mapViewID)
            return filter;
    if (!m_filters.empty())
        return m_filters.front();
    return std::nullopt;
}

QCoro::Task<void> MapViewFilterState::loadFilters()
{
    // The state may be deleted during the wait, so its members are touched only after this pointer
    // is tested.
    QPointer<MapViewFilterState> self(this);
    const meta::FutureValue<std::vector<miravolt_api::Filter>> request = mapViewFiltersRequest();
    QCoro::Task<meta::FutureValueStatePtr<std::vector<miravolt_api::Filter>>> loading = request.stateWithValue();
    const auto state = co_await std::move(loading);
    if (!self)
        co_return;
    m_loaded = state->hasValue();
    m_failure = state->status() == meta::FutureValueStatus::ok ? nullptr : state->failure();
    if (state->value())
        setFilters(*state->value());
    Q_EMIT changed();
}

// Emits nothing, even when the id moves; loadFilters() does so afterwards. An empty list is
// ignored, so front() below has an element.
void MapViewFilterState::setFilters(std::vector<miravolt_api::Filter> filters)
{
    if (filters.empty())
        return;
    m_filters = std::move(filters);
    const bool known = std::any_of(m_filters.begin(), m_filters.end(),
        [this](const miravolt_api::Filter &filter) { return filter.mapviewid() == m_mapViewID; });
    if (!known)
        m_mapViewID = m_filters.front().mapviewid();
}

bool MapViewFilterState::mapManagerMode()
{
    return api::isApplicationAdmin();
}

MapViewFilterState &lastOpenedMapViewState()
{
    // Not deleted, so the reference stays valid until the process ends.
    static auto *state = new MapViewFilterState(0);
    return *state;
}

} // namespace map

#include "moc_map_view_filter_state.cpp"
