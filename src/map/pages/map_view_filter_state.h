#pragma once

// The list of saved map views the user may open and the chosen one, shared by a map view page,
// its tasks, the control panel's map view selector and the list map page. The run keeps one
// such state that follows the map view opened last (lastOpenedMapViewState).

#include "meta/results/failure.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>
#include <QObject>

#include <cstdint>
#include <optional>
#include <vector>

namespace map {

class MapViewFilterState final : public QObject {
    Q_OBJECT

public:
    // Takes the run's cached list of map views when it holds one.
    explicit MapViewFilterState(std::int32_t mapViewID = 0, QObject *parent = nullptr);

    const std::vector<miravolt_api::Filter> &filters() const { return m_filters; }
    std::int32_t mapViewID() const { return m_mapViewID; }
    // Tells the listeners only when the id changes.
    void setMapViewID(std::int32_t id);
    // The chosen map view, else the first, else none.
    std::optional<miravolt_api::Filter> mapView() const;
    bool loaded() const { return m_loaded; }
    const meta::FailurePtr &failure() const { return m_failure; }

    // The cached list when it is fresh, else a new load of it.
    QCoro::Task<void> loadFilters();
    // A non-empty list replaces the list; the chosen id moves to the first map view when the
    // new list lacks it.
    void setFilters(std::vector<miravolt_api::Filter> filters);

    // The user is the application's administrator (IsAdmin of the session's summary).
    static bool mapManagerMode();

Q_SIGNALS:
    void changed();

private:
    std::vector<miravolt_api::Filter> m_filters;
    std::int32_t m_mapViewID = 0;
    bool m_loaded = false;
    meta::FailurePtr m_failure;
};

// The run's one state of the map view opened last, made at first use with id 0.
MapViewFilterState &lastOpenedMapViewState();

} // namespace map
