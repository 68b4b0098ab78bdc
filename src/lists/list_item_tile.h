#pragma once

// The plain selectable row of many lists: a title with an optional subtitle, an optional
// leading view and trailing views, a check box or a red tick, and a background that shows
// selection and hover. Long lists paint the same row from their delegates with
// `paintListItemTile`; short lists use the widget.

#include "lists/selection_controller.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace widgets {
class MiravoltTick;
}

namespace lists {

// Light blue (white at 10 % in dark) when selected, else the hovered colour when hovered,
// else white at 60 % (black at 12 % in dark).
QColor listItemTileBackground(bool selected, bool hovered, bool darkMode, const QColor &hoveredItemColor);
// 0xFFEEEEEE (black at 45 % in dark) around a selected row, else transparent.
QColor listItemTileBorder(bool selected, bool darkMode);
// The check box is ticked when selected, unless the caller shows the selection itself.
inline bool tileCheckBoxTicked(bool selected, bool hideSelectionMark) { return selected && !hideSelectionMark; }
// The red tick shows on a selected row without a check box and without `hideSelectionMark`.
inline bool tileShowsTick(bool selected, bool hideSelectionMark, bool showCheckBox)
{
    return selected && !hideSelectionMark && !showCheckBox;
}

struct ListItemTileContent {
    QString title;
    int titleWeight = 400;
    // None: the theme's text colour.
    QColor titleColor;
    // 0: no limit.
    int titleMaxLines = 1;
    std::optional<QString> subtitle;
    QColor subtitleColor;
    bool selected = false;
    bool hideSelectionMark = false;
    bool showCheckBox = false;
};

struct ListItemTilePaintState {
    bool hovered = false;
    bool darkMode = false;
    QColor hoveredItemColor = QColor::fromRgba(0xFFE5F3FF);
    // Room kept for a leading view and for trailing views.
    int leadingWidth = 0;
    int trailingWidth = 0;
    // Delegates paint the red tick; the widget shows its own tick.
    bool paintTick = true;
};

constexpr int tileCheckBoxSize = 22;
constexpr int tileTickSize = 20;
constexpr int tileHorizontalPadding = 16;

// Paints the row in `box`: background and border, check box, texts and tick.
void paintListItemTile(QPainter *painter, const QRect &box, const ListItemTileContent &content,
                       const ListItemTilePaintState &state);
// The row's height for its texts.
int listItemTileHeight(const ListItemTileContent &content, const QFont &font, int width);

class ListItemTile : public QWidget {
    Q_OBJECT

public:
    // The tile takes `leading` and `trailing` as its children.
    ListItemTile(ListItemTileContent content, std::function<void()> onTap = {}, QWidget *leading = nullptr,
                 std::vector<QWidget *> trailing = {}, QWidget *parent = nullptr);

    const ListItemTileContent &content() const { return m_content; }
    void setContent(ListItemTileContent content);
    void setSelected(bool selected);
    bool hovered() const { return m_hovered; }
    QColor background() const;
    QColor border() const;
    bool checkBoxTicked() const { return tileCheckBoxTicked(m_content.selected, m_content.hideSelectionMark); }
    bool tickShown() const;
    widgets::MiravoltTick *tick() const { return m_tick; }
    // How many times the tile was redrawn for a settings change.
    int settingsRebuilds() const { return m_settingsRebuilds; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    ListItemTilePaintState paintState() const;

    ListItemTileContent m_content;
    std::function<void()> m_onTap;
    QWidget *m_leading;
    std::vector<QWidget *> m_trailing;
    widgets::MiravoltTick *m_tick;
    bool m_hovered = false;
    int m_settingsRebuilds = 0;
};

// The one-row tile "<none>" that stands for choosing no object: bound to its key in a
// selection controller and following that controller's selections.
class AdhocTile final : public QWidget {
    Q_OBJECT

public:
    AdhocTile(QString label, miravolt_api::ObjectKey objectKey, SelectionController<miravolt_api::ObjectKey> *controller,
              bool initiallySelected, QWidget *parent = nullptr);
    ~AdhocTile() override;

    bool selected() const { return m_selected; }
    ListItemTile *tile() const { return m_tile; }
    // The tap: selects the key, or deselects it when ticked. The tick follows the event.
    void updateSelection();

private:
    miravolt_api::ObjectKey m_key;
    SelectionController<miravolt_api::ObjectKey> *m_controller;
    int m_subscription = 0;
    bool m_selected = false;
    ListItemTile *m_tile;
};

} // namespace lists
