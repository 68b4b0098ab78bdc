#pragma once

// A provider whose answers the test gives and whose calls it counts; each search waits until
// the test answers it.

#include "map/search/location_search_provider.h"

#include "support/run_task.h"

#include <QCoroSignal>
#include <QObject>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace map_testing {

class FakeSearchProvider final : public QObject, public map::LocationSearchProvider {
    Q_OBJECT
public:
    bool usable = true;
    int configureCalls = 0;
    std::vector<std::string> searched;
    std::vector<std::string> coordinatesAsked;
    std::optional<meta::LatLng> coordinates;
    bool searchWaits = false;

    QCoro::Task<bool> configure(bool) override
    {
        ++configureCalls;
        co_return usable;
    }
    QCoro::Task<std::vector<map::LocationSearchResult>> search(meta::LatLng, std::string text) override
    {
        searched.push_back(text);
        if (searchWaits)
            co_await qCoro(this, &FakeSearchProvider::answered);
        if (fail)
            throw std::runtime_error(*fail);
        co_return std::vector<map::LocationSearchResult>(results);
    }
    QCoro::Task<std::optional<meta::LatLng>> getCoordinates(std::string placeId) override
    {
        coordinatesAsked.push_back(placeId);
        if (coordinatesWait)
            co_await qCoro(this, &FakeSearchProvider::answered);
        co_return coordinates;
    }
    // Answers the waiting call; its caller goes on once the posted events are processed.
    void answer()
    {
        Q_EMIT answered();
        testing_support::processPendingEvents();
    }

    std::vector<map::LocationSearchResult> results;
    std::optional<std::string> fail;
    bool coordinatesWait = false;

Q_SIGNALS:
    void answered();
};

} // namespace map_testing
