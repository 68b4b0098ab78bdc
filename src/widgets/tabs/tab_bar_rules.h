#pragma once

// The rules of the secondary tab bars, without a display: the borders and fills of icon tabs
// and title tabs, the process-wide hovered title tab and measured row height, the frame
// numbers of the tab-page view and the blink of the indicator icon.

#include "meta/runtime/clock.h"

#include <QColor>
#include <QObject>

namespace widgets::tab_bar {

// Every border line of the bars: blue-grey 0xFF607D8B with alpha 70.
inline const QColor borderColor = QColor::fromRgba(0x46607D8B);
inline const QColor hoveredFill = QColor::fromRgba(0xFFE5F3FF);
inline const QColor selectedFill = QColor::fromRgba(0xFFFFFFFF);
inline const QColor selectedShadow = QColor::fromRgba(0x69666F4D);
inline constexpr int cornerRadius = 4;
inline constexpr int titleTabHeight = 35;
inline constexpr int preferredBarHeight = 79;
inline constexpr int pageViewBarAllowance = 48;
inline constexpr int verticalTopMargin = 31;
inline constexpr meta::Duration wrapAnimation{200};

struct Borders {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Borders &) const = default;
};

// An icon tab: no border towards the content on the selected tab.
Borders iconTabBorders(bool vertical, bool selected);
// A title tab: 2 on the side away from the content, none towards it on the selected tab.
Borders titleTabBorders(bool vertical, bool selected);

QColor iconTabFill(bool selected, bool hovered, const QColor &secondaryTabFill);
QColor titleTabFill(bool selected, int index, int hoveredIndex, const QColor &secondaryTabFill);

// The initial page of a tab controller: negative indexes start at 0.
int initialTabIndex(int initialIndex);
// The content height of a tab-page view offered `offeredHeight`.
int tabPageContentHeight(int offeredHeight);

// The opacity the indicator icon moves to at each wake-up of its loop, and how long it then
// sleeps: 0.4 at the start, 1.0 after 0.5 s for 6 s, 0.4 for 0.5 s, and so on.
inline constexpr qreal dimmedOpacity = 0.4;
inline constexpr meta::Duration dimmedFor{500};
inline constexpr meta::Duration brightFor{6000};
inline constexpr meta::Duration opacityChange{1000};

// The title tab under the mouse (-1 for none) and the measured height of the last laid-out
// row of title tabs (35 until measured), shared by every title-tab bar of the process.
class TitleTabState final : public QObject {
    Q_OBJECT
public:
    int hoveredIndex() const { return m_hoveredIndex; }
    void setHoveredIndex(int index);
    qreal rowHeight() const { return m_rowHeight; }
    void setRowHeight(qreal height);

Q_SIGNALS:
    void changed();

private:
    int m_hoveredIndex = -1;
    qreal m_rowHeight = titleTabHeight;
};

TitleTabState &titleTabState();

} // namespace widgets::tab_bar
