#pragma once

// The generic table body: a heading row over the data rows, columns at their own width unless
// fixed (140 plus twice the check-box margin) or sharing the rest, selected rows tinted with
// the primary colour at 8 %, and headings of sortable columns that show the animated arrow.

#include "lists/datatable/data_table_view.h"
#include "lists/datatable/sort_arrow.h"

#include <map>
#include <memory>

namespace lists::datatable {

struct MiravoltDataTableOptions {
    std::optional<FixedColumn> fixedColumn;
    // None: the table body's own (48).
    std::optional<int> dataRowHeight;
    bool sortAscending = true;
    int headingRowHeight = 56;
    std::optional<int> sortColumnIndex;
    // The heading text (the theme's small title style when unset).
    int headingPixelSize = 14;
    int headingWeight = 500;
    QColor headingColor = QColor::fromRgba(0xDD000000);
    // Horizontal spacing around each heading label, and the extra indent of the first
    // label of a table without fixed columns.
    int headingPadding = 0;
    int headingIndent = 0;
    // The headings at the end of their columns rather than at the start.
    bool headingsAtEnd = false;
    // A 1-wide divider under every row.
    CellLook cells{GridLines::Bottom, QColor::fromRgba(0x1F000000), 1};
    // The theme's check-box margin for data tables (none in this theme).
    double checkboxHorizontalMargin = 0;
};

class MiravoltDataTable final : public DataTableView {
    Q_OBJECT

public:
    static constexpr int arrowGap = 2;

    explicit MiravoltDataTable(MiravoltDataTableOptions options, QWidget *parent = nullptr);

    const MiravoltDataTableOptions &options() const { return m_options; }
    // New options: the arrows move or turn, widths and heights follow.
    void setOptions(MiravoltDataTableOptions options);
    // The columns and their sort callbacks come from the data source.
    void setModel(QAbstractItemModel *model) override;

    int dataRowHeight() const;
    // The arrow of a sortable column, or null.
    SortArrow *sortArrow(int column) const;

private:
    void applyColumns();
    void onHeadingTapped(int column);

    MiravoltDataTableOptions m_options;
    std::map<int, std::unique_ptr<SortArrow>> m_arrows;
};

} // namespace lists::datatable
