#pragma once

// The tick list of "Copy Down": one row per field the server can copy down, in the server's
// order, each ticked while the selection holds it; a tap ticks or unticks the row. The
// selection keeps the rows' positions in the order they were ticked.

#include "lists/selection_controller.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>
#include <vector>

namespace miravolt_api {
class CopyDownFieldDefinition;
}

namespace lists {

class ListItemTile;

// The row height: 37 in the desktop layout, 56 otherwise.
int copyDownRowHeight(bool desktopLayout);
// What the list reports to the selector as its current item: the first ticked row, none
// while no row is ticked.
std::optional<int> copyDownCurrentRow(const std::vector<int> &ticked);

class CopyDownFieldNameList final : public QWidget {
    Q_OBJECT

public:
    // `selection` is not owned and must outlive the list.
    CopyDownFieldNameList(std::vector<miravolt_api::CopyDownFieldDefinition> definitions,
                          SelectionController<int> *selection, QWidget *parent = nullptr);
    ~CopyDownFieldNameList() override;

    const std::vector<ListItemTile *> &rows() const { return m_rows; }
    // Ticks or unticks the row, as its tap does.
    void toggle(int row);

private:
    void redraw();

    SelectionController<int> *m_selection;
    std::vector<ListItemTile *> m_rows;
};

// The selector titled `title` over the tick list: the ticked definitions in the order they
// were ticked after "Select"; none after "Cancel".
QCoro::Task<std::optional<std::vector<miravolt_api::CopyDownFieldDefinition>>>
showCopyDownFieldNames(QWidget *context, QString title, std::vector<miravolt_api::CopyDownFieldDefinition> definitions);

} // namespace lists
