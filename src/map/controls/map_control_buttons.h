#pragma once

// The panel's own buttons: the round camera button of the bottom right, the data layer
// selector and the draw menu of the column. The two menus open without blocking (the panel
// and the map keep running while one is open); their rows are built each time they open.

#include "map/controls/map_hud_model.h"
#include "widgets/icons/icon_glyphs.h"

#include <QPointer>
#include <QToolButton>

#include <functional>
#include <optional>

class QMenu;

namespace map {

class MapViewInfoModel;

// A round 50 × 50 button: light blue while selected; its icon dark grey, in the theme's
// hover colour while the pointer is over it.
class MapViewTertiaryCommonButton final : public QToolButton {
    Q_OBJECT
public:
    MapViewTertiaryCommonButton(const QString &tooltip, const widgets::Glyph &glyph, std::function<void()> press,
        std::optional<int> iconSize, bool selected, QWidget *parent = nullptr);

    bool selected() const { return m_selected; }
    bool hovered() const { return m_hovered; }
    QColor iconColour() const;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void paintIcon();

    widgets::Glyph m_glyph;
    int m_iconSize;
    bool m_selected;
    bool m_hovered = false;
};

// Opens the menu of a popup-menu entry of the column below-left of the button, without
// blocking; the menu is the button's child and goes with it.
class MapHudMenuButton : public QToolButton {
    Q_OBJECT
public:
    // `fill` adds the rows each time the menu opens (subclasses add their own instead).
    explicit MapHudMenuButton(std::function<void(QMenu &)> fill = {}, QWidget *parent = nullptr);
    // The menu while it is open.
    QMenu *openedMenu() const;
    void openMenu();
    void setMenuName(const QString &name);

protected:
    virtual void fillMenu(QMenu &menu);
    QMenu &menu();
    // Opens the menu again once the events in hand are done, so that every row shows the change.
    void reopen();

private:
    std::function<void(QMenu &)> m_fill;
    QMenu *m_menu = nullptr;
};

// The data layers: the header "Select Layers" switches every layer on or off, a row one layer;
// after each the menu opens again and `changed` gets the new state.
class OpenDataLayerSelectorButton final : public MapHudMenuButton {
    Q_OBJECT
public:
    OpenDataLayerSelectorButton(MapViewInfoModel &model, std::function<std::optional<int>()> zoom,
        std::function<void(bool)> changed, QWidget *parent = nullptr);

protected:
    void fillMenu(QMenu &menu) override;

private:
    QPointer<MapViewInfoModel> m_model;
    std::function<std::optional<int>()> m_zoom;
    std::function<void(bool)> m_changed;
};

// The kinds the record may draw; a chosen kind goes to `chosen`.
class GeometryDrawMenuButton final : public MapHudMenuButton {
    Q_OBJECT
public:
    GeometryDrawMenuButton(std::function<std::vector<DrawMenuItem>()> items, std::function<void(GeometryType)> chosen,
        QWidget *parent = nullptr);

protected:
    void fillMenu(QMenu &menu) override;

private:
    std::function<std::vector<DrawMenuItem>()> m_items;
    std::function<void(GeometryType)> m_chosen;
};

} // namespace map
