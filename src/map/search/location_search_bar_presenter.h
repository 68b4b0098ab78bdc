#pragma once

// Every rule of the address search bar on a map, without widgets: whether it is open and how
// wide, what shows under it, what the field's changes and a chosen result do. The bar widget
// shows what it answers and hands the user's input back.

#include "map/search/location_search_provider.h"

#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace map {

class LocationSearchModel;

inline constexpr const char *kLocationSearchTooltip = "Search address location";
inline constexpr const char *kLocationSearchHint = "Search Address";
inline constexpr const char *kNoAddressesFoundText = "No addresses found";
inline constexpr int kLocationSearchBarHeight = 50;
inline constexpr int kLocationSearchFoldedWidth = 50;
inline constexpr int kLocationSearchMaxRows = 5;
inline constexpr std::chrono::milliseconds kLocationSearchBarAnimation{400};

// What shows under the open bar.
enum class LocationSearchPanel { nothing, noAddresses, results };

// The width class the surrounding device scaffold reports.
enum class SearchBarWidthClass { narrow, other };

// Tells its listeners of every change through changed(); expandedChanged() for the shared
// open flag.
class LocationSearchBarPresenter : public QObject {
    Q_OBJECT
public:
    explicit LocationSearchBarPresenter(LocationSearchModel &model, QObject *parent = nullptr);
    ~LocationSearchBarPresenter() override;

    LocationSearchModel &model() const { return *m_model; }

    // The shared open flag (false at first); the control panel may fold the bar through it.
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // The device setting enableDesktopLayout, the scaffold's width class (none without a
    // scaffold) and the screen's width.
    void setLayout(bool desktopLayout, std::optional<SearchBarWidthClass> scaffold, int screenWidth);
    // 500 with the desktop layout and a scaffold that is absent or not narrow; otherwise the
    // screen width minus 30.
    int expandedWidth() const;
    // The width the bar moves to: expandedWidth while open, 50 while folded.
    int barWidth() const { return m_expanded ? expandedWidth() : kLocationSearchFoldedWidth; }
    // The text's width in a row, and the width of the panel under the bar.
    int rowTextWidth() const { return expandedWidth() - 100; }
    int panelWidth() const { return expandedWidth() - 50; }

    bool hovered() const { return m_hovered; }
    void setHovered(bool hovered);

    // The number of result rows: the model's results, at most 5.
    int locationResultCount() const;
    std::vector<LocationSearchResult> shownResults() const;
    LocationSearchPanel panel() const;

    // The field's text or selection changed: the model searches its current text.
    void fieldChanged(const QString &text);
    // The button: flips the open flag; true when the field's whole text is to be selected (the
    // bar is open afterwards).
    bool toggle();
    // Fills in the result's location and, when the model gives a result, folds the bar and
    // hands it on through locationSelected().
    QCoro::Task<void> choose(LocationSearchResult result);

Q_SIGNALS:
    void changed();
    void expandedChanged(bool expanded);
    void locationSelected(const map::LocationSearchResult &result);

private:
    LocationSearchModel *m_model;
    bool m_expanded = false;
    bool m_hovered = false;
    bool m_desktopLayout = false;
    std::optional<SearchBarWidthClass> m_scaffold;
    int m_screenWidth = 0;
};

} // namespace map
