#pragma once

// The button that switches a map view page to another of the user's map views: it opens the
// "Select Map View" browser, which loads the list from the server again at once, and closes
// the page and opens the chosen map view's page (also when it is the one shown).

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>
#include <QPointer>
#include <QToolButton>

#include <functional>
#include <optional>
#include <vector>

class QListWidget;

namespace map {

class MapViewFilterState;

class MapViewSelector final : public QToolButton {
    Q_OBJECT

public:
    explicit MapViewSelector(MapViewFilterState *filterState, QWidget *parent = nullptr);

    const std::vector<miravolt_api::Filter> &mapViews() const { return m_filters; }
    // The map view shown as selected: the filter state's, else the first, else none.
    std::optional<miravolt_api::Filter> mapView() const;
    QCoro::Task<void> showBrowser();
    // Loads the list from the server again (no cached answer), then takes it.
    QCoro::Task<void> refreshMapViewFilters();

    // What opens the chosen map view's page in place of this one; by default it closes the
    // current page and opens "/mapview" for the id.
    using Opener = std::function<QCoro::Task<void>(QWidget *context, int mapViewId)>;
    static Opener setOpener(Opener opener);

Q_SIGNALS:
    void mapViewsChanged();

private:
    void takeCachedFilters();
    void setFilters(std::vector<miravolt_api::Filter> filters);

    QPointer<MapViewFilterState> m_filterState;
    std::vector<miravolt_api::Filter> m_filters;
};

// Fills `list` with one row per map view, `rowHeight` high, the one of `selectedId` selected.
void fillMapViewList(QListWidget &list, const std::vector<miravolt_api::Filter> &filters,
                     std::optional<std::int32_t> selectedId, int rowHeight);

} // namespace map
