#pragma once

// The address search of one map: it picks the first provider that can be used, and searches
// the typed text near the map's point at most once every 1.5 seconds, always for the newest
// text.

#include "map/search/location_search_provider.h"

#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace map {

enum class LocationSearchModelState { notLoaded, notConfigured, ready, busy };

// "LocationSearchModelState.<name>".
std::string toString(LocationSearchModelState state);

inline constexpr std::chrono::milliseconds kLocationSearchWait{1500};

// Tells its listeners of every change through changed().
class LocationSearchModel : public QObject {
    Q_OBJECT
public:
    // Asks `providers` in order; by default the run's providers.
    explicit LocationSearchModel(std::vector<LocationSearchProviderPtr> providers = locationSearchProviderList(),
                                 QObject *parent = nullptr);
    ~LocationSearchModel() override;

    const std::string &searchedText() const { return m_searchedText; }
    const std::vector<LocationSearchResult> &results() const { return m_results; }
    const LocationSearchProviderPtr &provider() const { return m_provider; }
    LocationSearchModelState state() const { return m_state; }
    const std::optional<meta::LatLng> &location() const { return m_location; }
    // The point to search near (the device's or the map's position).
    void setLocation(std::optional<meta::LatLng> location) { m_location = location; }
    // The text waiting to be searched.
    const std::string &text() const { return m_text; }

    // Picks a provider when `force` is set or none is chosen.
    QCoro::Task<void> configure(bool force);
    // The field's current text: searched when ready, kept for the running search when busy.
    void search(std::string text);
    // The result of `placeId` with its location filled in when the provider can give it.
    QCoro::Task<std::optional<LocationSearchResult>> withLocation(std::string placeId);

Q_SIGNALS:
    void changed();

private:
    void setState(LocationSearchModelState state);
    void performSearch();
    QCoro::Task<void> searchLoop();

    std::vector<LocationSearchProviderPtr> m_providers;
    std::string m_searchedText;
    std::vector<LocationSearchResult> m_results;
    LocationSearchProviderPtr m_provider;
    LocationSearchModelState m_state = LocationSearchModelState::notLoaded;
    std::optional<meta::LatLng> m_location;
    std::string m_text;
    // Counts the configurations, so that a search loop of an earlier provider stops.
    std::uint64_t m_generation = 0;
};

} // namespace map
