#pragma once

// The arithmetic of the workstation tab strip, without a display: tab widths and overflow,
// where dividers go, the width tabs keep after a close, the indexes a drag reorders, what the
// digit shortcuts select, and when the body hears that the tabs changed.

#include "meta/runtime/clock.h"

#include <QColor>

#include <optional>
#include <utility>
#include <vector>

namespace widgets::tab_strip {

inline constexpr int stripHeight = 40;
inline constexpr qreal minTabWidth = 120;
inline constexpr qreal maxTabWidth = 240;
// What the strip keeps free for its buttons before the tabs count as overflowing.
inline constexpr qreal buttonReserve = 114;
// The scroll buttons and the close-button of a tab.
inline constexpr int smallButtonWidth = 32;
inline constexpr int smallButtonHeight = 24;
inline constexpr int menuButtonWidth = 40;
inline constexpr qreal bottomLineHeight = 0.8;
inline constexpr qreal selectedLineHeight = 2.3;

inline constexpr qreal dividerWidth = 1.5;
inline constexpr qreal dividerTopMargin = 3;
inline constexpr qreal dividerBottomMargin = 2.8;
// The client's desktop theme sets no divider thickness of its own.
inline constexpr qreal desktopDividerThickness = 0;

inline constexpr meta::Duration closeWidthHold{400};
inline constexpr meta::Duration scrollRepeat{100};
inline constexpr meta::Duration scrollAnimation{100};
// The desktop theme's fast animation: tab widths.
inline constexpr meta::Duration fastAnimation{150};

inline const QColor unselectedTabColor = QColor::fromRgba(0xFFF2F2F2);
inline const QColor hoveredTabColor = QColor::fromRgba(0xFFE5F3FF);
// The desktop theme's grey, at 10 % opacity over the current tab.
inline const QColor selectedTabOverlay = QColor::fromRgba(0x1A9E9E9E);

struct StripLayout {
    qreal preferredWidth = minTabWidth;
    // The home tab: two thirds of the preferred width.
    qreal homeWidth = minTabWidth / 1.5;
    bool overflow = false;
    bool closeAllMenu = false;
};

// The strip `stripWidth` wide holding `tabCount` tabs (the home tab included).
StripLayout stripLayout(qreal stripWidth, int tabCount);

// Whether the divider after tab `index` is drawn: not beside the current tab, not after the
// last one.
bool dividerShown(int index, int currentIndex, int tabCount);

// The width every tab keeps for a while after a close: the closed tab's rendered width
// adjusted by the divider thickness for the `tabCount` tabs left; the preferred width when the
// tab was never laid out.
qreal closingWidth(std::optional<qreal> renderedWidth, int tabCount, qreal dividerThickness, qreal preferredWidth);

// The tab indexes a drop reports: the list holds tabs 1 to n-1, `from` is the dragged item's
// list position and `to` the drop slot in the reorderable-list convention (counting the slot
// after the target when moving towards the end).
std::pair<int, int> reorderIndexes(int from, int to);

// The drop slot of the item at list position `from` whose centre lies at `draggedCentre`,
// among items whose centres are `centres` (in list order, the dragged one included).
int dropSlot(int from, const std::vector<qreal> &centres, qreal draggedCentre);

// The tab Control+`digit` selects (1 to 8: tabs 0 to 7 when they exist; 9: the last tab).
std::optional<int> digitShortcutTarget(int digit, int tabCount);

// The tabs-changed flag after the number of tabs went from `before` to `after`.
bool tabsChangedAfterCount(bool flag, int before, int after);

} // namespace widgets::tab_strip
