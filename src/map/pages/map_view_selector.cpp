/*
 * A tool button opens a browser of map views, stores the chosen id in the shared filter state,
 * loads that state's filters and then opens the map view's page. The list of views comes from a
 * cached request: the button takes what the cache holds, and a refresh started with the browser
 * reaches an open list through mapViewsChanged. The page opens through a replaceable opener shared
 * by all selectors, or else by closing the present page and routing to the new one. Widgets can be
 * destroyed while a coroutine is suspended, so QPointers are tested before the selector is used
 * again.
 */
#include "map/pages/map_view_selector.h"

#include "lists/object_selector.h"
#include "map/data/map_view_info_model.h"
#include "map/pages/map_view_filter_state.h"
#include "map/pages/map_view_page_rules.h"
#include "meta/future/future_value.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/close_navigation.h"

#include <QListWidget>

namespace map {

namespace {

// Created on first use and returned by reference, so setOpener can swap the function in place.
// While it is empty, showBrowser falls back to closeAndOpen.
MapViewSelector::Opener &opener()
{
    static MapViewSelector::Opener held;
    return held;
}

QCoro::Task<void> closeAndOpen(QWidget *context, int mapViewId)
{
    // Closing the navigation may delete the context, so its window is fetched beforehand as the
    // substitute to open the page from.
    QPointer<QWidget> guard(context);
    QWidget *window = context ? context->window() : nullptr;
    widgets::handleCloseNavigation(context);
    QCoro::Task<void> opening = shell::Routes::showMapView(guard ? guard.data() : window, mapViewId);
    co_await std::move(opening);
}

lists::ObjectSelectorOptions browserOptions(QPointer<MapViewSelector> selector, std::optional<std::int32_t> selectedId)
{
    lists::ObjectSelectorOptions options;
    options.title = QStringLiteral("Select Map View");
    options.objectType = miravolt_api::ObjectType_MapView;
    // A map view numbered below 1 counts as no selection.
    options.selectionIsEmpty = [](const QVariant &item) { return !item.isValid() || item.toInt() < 1; };
    options.buildList = [selector, selectedId](std::function<void(QVariant)> select, QWidget *parent) -> QWidget * {
        auto *list = new QListWidget(parent);
        list->setObjectName(QStringLiteral("MapViewList"));
        const int rowHeight = mapViewListRowHeight(meta::getSetting(&meta::enableDesktopLayout).value_or(false));
        const auto fill = [list, selector, rowHeight](std::optional<std::int32_t> selected) {
            if (selector)
                fillMapViewList(*list, selector->mapViews(), selected, rowHeight);
        };
        fill(selectedId);
        // itemClicked comes from the user's mouse only, so filling the list or setting its current
        // row in code selects nothing.
        QObject::connect(list, &QListWidget::itemClicked, list, [select](QListWidgetItem *item) {
            select(item->data(Qt::UserRole));
        });
        if (selector) {
            // A refreshed list keeps the row chosen so far, else the map view shown.
            QObject::connect(selector, &MapViewSelector::mapViewsChanged, list, [fill, list, selectedId] {
                // Must be read before filling, which clears the list and its current row. With
                // view 3 shown and row 7 clicked, a refresh marks 7 again; with no current row it
                // marks 3.
                const QListWidgetItem *current = list->currentItem();
                fill(current ? std::optional<std::int32_t>(current->data(Qt::UserRole).toInt()) : selectedId);
            });
            // The list is loaded again each time the browser shows.
            shell::runDetached(selector->refreshMapViewFilters());
        }
        // Reports the view already shown as the starting selection, under the same limit of 1 that
        // selectionIsEmpty uses.
        if (selectedId && *selectedId >= 1)
            select(QVariant(*selectedId));
        return list;
    };
    return options;
}

} // namespace

void fillMapViewList(QListWidget &list, const std::vector<miravolt_api::Filter> &filters,
                     std::optional<std::int32_t> selectedId, int rowHeight)
{
    list.clear();
    for (const miravolt_api::Filter &filter : filters) {
        // Passing the list as parent appends the item and gives the list ownership, so clear()
        // deletes it.
        auto *item = new QListWidgetItem(QString::fromStdString(filter.filtername()), &list);
        item->setData(Qt::UserRole, filter.mapviewid());
        item->setSizeHint(QSize(0, rowHeight));
        if (selectedId && filter.mapviewid() == *selectedId)
            list.setCurrentItem(item);
    }
}

MapViewSelector::MapViewSelector(MapViewFilterState *filterState, QWidget *parent)
    : QToolButton(parent), m_filterState(filterState)
{
    setObjectName(QStringLiteral("MapViewSelector"));
    setToolTip(QStringLiteral("Select Map View"));
    setAutoRaise(true);
    setIcon(QIcon(widgets::glyphPixmap(widgets::fontAwesomeGlyph(0xF5A0), 20, Qt::black)));
    setIconSize(QSize(20, 20));
    takeCachedFilters();
    connect(this, &QToolButton::clicked, this, [this] { shell::runDetached(showBrowser()); });
}

MapViewSelector::Opener MapViewSelector::setOpener(Opener next)
{
    // The previous opener is handed back so that a caller can restore it later.
    Opener previous = std::move(opener());
    opener() = std::move(next);
    return previous;
}

void MapViewSelector::takeCachedFilters()
{
    if (const auto &cached = mapViewFiltersRequest().currentState()->value())
        setFilters(*cached);
}

// An empty result keeps the earlier list and emits nothing, so open browsers don't go blank.
void MapViewSelector::setFilters(std::vector<miravolt_api::Filter> filters)
{
    if (filters.empty())
        return;
    m_filters = std::move(filters);
    Q_EMIT mapViewsChanged();
}

// With views 4 and 9, state id 9 gives 9, while id 12 or a destroyed state (id 0) gives the first,
// 4. Nothing is returned only when the list is empty.
std::optional<miravolt_api::Filter> MapViewSelector::mapView() const
{
    const std::int32_t id = m_filterState ? m_filterState->mapViewID() : 0;
    for (const miravolt_api::Filter &filter : m_filters)
        if (filter.mapviewid() == id)
            return filter;
    if (!m_filters.empty())
        return m_filters.front();
    return std::nullopt;
}

QCoro::Task<void> MapViewSelector::refreshMapViewFilters()
{
    QPointer<MapViewSelector> self(this);
    const meta::FutureValue<std::vector<miravolt_api::Filter>> request = mapViewFiltersRequest().withMaxAge();
    QCoro::Task<meta::FutureValueStatePtr<std::vector<miravolt_api::Filter>>> loading = request.nextState();
    // The awaited state is discarded; the list is read back from the cache, and stays as it was if
    // no value is there.
    co_await std::move(loading);
    if (self)
        self->takeCachedFilters();
}

QCoro::Task<void> MapViewSelector::showBrowser()
{
    QPointer<MapViewSelector> self(this);
    takeCachedFilters();
    const std::optional<miravolt_api::Filter> shown = mapView();
    const std::optional<std::int32_t> selectedId = shown ? std::optional<std::int32_t>(shown->mapviewid()) : std::nullopt;
    QCoro::Task<lists::SelectorResult> selecting = lists::showObjectSelector(this, browserOptions(self, selectedId));
    const lists::SelectorResult result = co_await std::move(selecting);
    const auto *made = lists::selectionMade(result);
    // Ends without changing the filter state when the browser gave no valid choice or the button
    // was destroyed meanwhile.
    if (!self || !made || !made->value.isValid())
        co_return;
    const int id = made->value.toInt();
    QPointer<MapViewFilterState> state = self->m_filterState;
    // The id is set before loading, and the load is awaited before the page opens. Without a
    // filter state the page still opens.
    if (state) {
        state->setMapViewID(id);
        QCoro::Task<void> loading = state->loadFilters();
        co_await std::move(loading);
    }
    // Loading suspended again, so the earlier test of self no longer holds.
    if (!self)
        co_return;
    // Also the map view shown: its page is closed and opened again.
    QCoro::Task<void> opening = opener() ? opener()(self.data(), id) : closeAndOpen(self.data(), id);
    co_await std::move(opening);
}

} // namespace map

#include "moc_map_view_selector.cpp"
