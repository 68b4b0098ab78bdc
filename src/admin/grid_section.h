#pragma once

// The dashboard's quick links on a narrow screen: up to four blue tiles in two columns that
// start a new request, list the user's own requests or switch the home page to its views tab
// for requests or actions.

#include "admin/grid_section_rules.h"

#include <QWidget>

#include <vector>

class QGridLayout;

namespace admin {

class GridSection final : public QWidget {
    Q_OBJECT
public:
    explicit GridSection(QWidget *parent = nullptr);

    const std::vector<GridSectionTile> &shownTiles() const { return m_tiles; }
    // The tile's widget, or null when it is not shown.
    QWidget *tile(GridSectionTile tile) const;
    // What a click on the tile does.
    void activate(GridSectionTile tile);

private:
    GridSectionInputs currentInputs() const;
    void rebuild();

    bool m_hideNewRequestTask = false;
    std::vector<GridSectionTile> m_tiles;
    std::vector<QWidget *> m_tileWidgets;
    QGridLayout *m_grid = nullptr;
};

} // namespace admin
