// The general tables in a window with a screen-like set of columns (a name, a status, a
// narrow action column with a button shown on hover, notes) over a list of assets: the
// data-grid table, the custom table, the generic table body and its sort arrow.
#include "lists/datatable/custom_data_table.h"
#include "lists/datatable/miravolt_data_table.h"
#include "lists/datatable/sf_data_grid_table.h"
#include "lists/datatable/sort_arrow.h"
#include "lists/filtered_list_controller.h"
#include "lists/horizontal_scrollbar.h"

#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <QPointer>

#include <gtest/gtest.h>

#include <numbers>
#include <set>

namespace {

using namespace lists::datatable;

// What an asset screen keeps: its rows, its selection, and what the table told it.
struct AssetScreen {
    // An item number is an index into this vector, and the cell builders read it unchecked, so a
    // table's row count must not exceed its size.
    std::vector<QString> names;
    // Read through isRowSelected whenever a table asks. Selecting a row in a table does not change
    // it; a test fills it by hand.
    std::set<int> selected;
    // Item numbers handed to onRowSelected, in call order.
    std::vector<int> chosen;
    std::vector<std::pair<int, bool>> sorts;
    // Counts the calls of all cell builders, one per cell, which lets a test prove that rows off
    // screen were not built.
    int built = 0;

    explicit AssetScreen(int rows)
    {
        // The kinds repeat every four items, which fixes what a filter finds: "valve" matches 1,
        // 5, 9 of twelve rows, and "pump" matches 0, 3, 4, 7 of eight because "Pump station"
        // matches as well.
        const char *kinds[] = {"Pump", "Valve", "Meter", "Pump station"};
        for (int i = 0; i < rows; ++i)
            names.push_back(QStringLiteral("%1 %2").arg(QString::fromUtf8(kinds[i % 4])).arg(i));
    }

    // The builders and callbacks capture this screen by pointer, so it must outlive each table
    // using the columns and must not be moved. Tests address the columns by position: 0 name, 1
    // status, 2 action, 3 notes.
    std::vector<TableColumnBuilder> columns(bool footer = false)
    {
        TableColumnBuilder name;
        name.header = TableCell("Name");
        name.columnName = "Name";
        name.columnWidth = 220;
        name.cellBuilder = [this](int item, bool) {
            ++built;
            return TableCell(names[std::size_t(item)]);
        };
        // Of the four columns only this one has a sort callback; tests add or clear callbacks on
        // others to see taps ignored or passed on.
        name.onSort = [this](int column, bool ascending) { sorts.emplace_back(column, ascending); };
        if (footer)
            name.footer = TableCell("Total");
        TableColumnBuilder status;
        status.header = TableCell("Status");
        status.columnName = "Status";
        // Wider than the maximum on purpose: 900 wanted and 260 allowed must end at 260.
        status.columnWidth = 900;
        status.maxWidth = 260;
        status.cellBuilder = [this](int item, bool) {
            ++built;
            return TableCell(item % 3 == 0 ? "Out of service" : "In service");
        };
        TableColumnBuilder action;
        action.header = TableCell("");
        action.columnName = " ";
        // No columnWidth is set here, so the grid has to find this column's width itself, and the
        // button shows only in a hovered or selected row.
        action.visibleOnHoverOrSelected = true;
        action.cellBuilder = [this](int item, bool) {
            ++built;
            TableCell cell;
            // A factory, not a widget: the button is created when the table calls it, and the
            // parent passed in owns it. The item is captured by value because the factory outlives
            // the builder call that made it.
            cell.widget = [item](QWidget *parent) {
                auto *button = new QPushButton(QStringLiteral("Open"), parent);
                button->setObjectName(QStringLiteral("open%1").arg(item));
                return button;
            };
            return cell;
        };
        TableColumnBuilder notes;
        notes.header = TableCell("Notes");
        notes.columnName = "Notes";
        notes.columnWidth = 240;
        notes.cellBuilder = [this](int item, bool) {
            ++built;
            // Only item 1 has a note, 28 characters repeated twelve times, 336 in all, so it alone
            // must wrap when row heights are measured.
            return TableCell(item == 1 ? QString(QStringLiteral("A long note about the seal. ")).repeated(12) : QString());
        };
        if (footer)
            notes.footer = TableCell("4 notes");
        return {name, status, action, notes};
    }

    // The row count is taken from the names at the time of the call. A test that changes the names
    // later has to pass on the new count itself.
    SFDataGridTableOptions gridOptions(bool footer = false)
    {
        SFDataGridTableOptions options;
        options.columns = columns(footer);
        options.rowCount = int(names.size());
        options.isRowSelected = [this](int item) { return selected.count(item) > 0; };
        options.onRowSelected = [this](int item) { chosen.push_back(item); };
        options.showSortArrow = true;
        return options;
    }

    CustomDataTableOptions customOptions(bool footer = false)
    {
        CustomDataTableOptions options;
        options.columns = columns(footer);
        options.rowCount = int(names.size());
        options.isRowSelected = [this](int item) { return selected.count(item) > 0; };
        options.onRowSelected = [this](int item) { chosen.push_back(item); };
        return options;
    }

    // A filter over the names, fetched.
    std::unique_ptr<lists::FilteredListController> filter()
    {
        auto model = std::make_shared<lists::FilteredListModel>();
        // A coroutine lambda reaches its captures through the closure, not through its own frame,
        // so the function stored in the model has to stay alive and unreplaced while a fetch is
        // running.
        model->fetch = [this](QString) -> QCoro::Task<std::vector<lists::TrigramIndex::ItemNumber>> {
            std::vector<lists::TrigramIndex::ItemNumber> items;
            for (std::size_t i = 0; i < names.size(); ++i)
                items.push_back(lists::TrigramIndex::ItemNumber(i));
            co_return items;
        };
        // Each item is searched by one key, its name.
        model->keys = [this](lists::TrigramIndex::ItemNumber item) { return std::vector<QString>{names[item]}; };
        auto controller = std::make_unique<lists::FilteredListController>(model);
        // The fetch is run to its end here, so the controller already knows the items when a table
        // is attached to it.
        testing_support::runTask(controller->fetch());
        return controller;
    }
};

// The item number of each shown row from the top, which differs from the row position as soon as a
// filter hides something.
std::vector<int> itemsOf(const DataTableDataSource *source)
{
    return source->items();
}

// Two passes, so that layout work posted during the first is handled in the second before sizes
// are read.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST(SFDataGridTableTest, ColumnWidthsFollowTheirBoundsAndHeaderTapsGoToTheScreen)
{
    AssetScreen screen(8);
    SFDataGridTableOptions options = screen.gridOptions();
    // The copy becomes section 4 and shares its columnName with section 0, which is what ties the
    // two widths together.
    options.columns.push_back(options.columns[0]); // a second "Name" column
    options.columns.back().onSort = nullptr;
    SFDataGridTable table(options);
    table.resize(1200, 400);
    table.show();
    settle();
    QHeaderView *header = table.header();
    EXPECT_EQ(header->sectionSize(0), 220);
    EXPECT_EQ(header->sectionSize(1), 260) << "900 wanted, 260 at most";
    EXPECT_GE(header->sectionSize(2), 35) << "the action column sized by its cells within 35 … 50";
    EXPECT_LE(header->sectionSize(2), 50);
    EXPECT_EQ(header->sectionSize(3), 240);
    EXPECT_EQ(header->sectionSize(4), 220) << "columns of one name share one width";
    EXPECT_EQ(table.grid()->horizontalHeader()->height(), 40) << "the default header height";

    // The signal is emitted directly, so the check covers the table's reaction and does not depend
    // on where the header was drawn.
    Q_EMIT header->sectionClicked(0);
    EXPECT_EQ(screen.sorts, (std::vector<std::pair<int, bool>>{{0, false}})) << "the negation of sortAscending";
    // Status never had a callback and the copied column had its own cleared, so the count stays at
    // one.
    Q_EMIT header->sectionClicked(1);
    Q_EMIT header->sectionClicked(4);
    EXPECT_EQ(screen.sorts.size(), 1u) << "columns without onSort do nothing";
    EXPECT_FALSE(table.grid()->isSortingEnabled()) << "the grid never sorts by itself";

    // Fill modes.
    options.lastColumnFill = true;
    table.setOptions(options);
    settle();
    EXPECT_TRUE(table.header()->stretchLastSection());
    // lastColumnFill is still set from the step above, so both modes are asked for at once and the
    // check shows which one is applied.
    options.fillColumns = true;
    table.setOptions(options);
    settle();
    EXPECT_EQ(table.header()->sectionResizeMode(1), QHeaderView::Stretch) << "fill wins over last-column fill";
}

TEST(SFDataGridTableTest, ResizedWidthsAreKeptUntilANewConfiguration)
{
    AssetScreen screen(8);
    SFDataGridTableOptions options = screen.gridOptions();
    options.columns.push_back(options.columns[0]);
    options.allowColumnsResizing = true;
    SFDataGridTable table(options);
    table.resize(1400, 400);
    table.show();
    settle();
    QHeaderView *header = table.header();
    ASSERT_EQ(header->sectionResizeMode(0), QHeaderView::Interactive);
    // On an interactive section this resizes as a user's drag would, and the table answers the
    // header's resize by recording the width.
    header->resizeSection(0, 330);
    // Widths are kept by column name, not by section, so one entry serves sections 0 and 4.
    EXPECT_EQ(table.columnWidths().at("Name"), 330);
    EXPECT_EQ(header->sectionSize(4), 330) << "the other column of that name follows";
    // The table corrects the section after the resize: 600 comes back to 260 here, and 5 goes up
    // to 35 below.
    header->resizeSection(1, 600);
    EXPECT_EQ(header->sectionSize(1), 260) << "a drag stops at the maximum";
    header->resizeSection(2, 5);
    EXPECT_EQ(header->sectionSize(2), 35) << "and at the minimum";
    table.refresh();
    settle();
    EXPECT_EQ(table.header()->sectionSize(0), 330) << "a refresh keeps the user's width";

    // The options are the same as before, yet handing them over again counts as a new
    // configuration and drops the dragged 330 for the configured 220.
    table.setOptions(options);
    settle();
    EXPECT_EQ(table.header()->sectionSize(0), 220) << "a new configuration gives it up";
    EXPECT_EQ(table.columnWidths().at("Name"), 220);
}

TEST(SFDataGridTableTest, RowsFollowTheFilterAndSelectionsReportItems)
{
    // Stands in for real time, so the controller's delay can be passed with advance() instead of
    // waiting.
    testing_support::FakeClock clock;
    AssetScreen screen(12);
    auto filter = screen.filter();
    SFDataGridTableOptions options = screen.gridOptions(true);
    // A plain pointer: the controller is declared before the table and is therefore destroyed
    // after it.
    options.filteredListController = filter.get();
    SFDataGridTable table(options);
    table.resize(1000, 500);
    table.show();
    settle();
    DataTableDataSource *source = table.dataSource();
    ASSERT_EQ(source->rowCount(), 13) << "twelve rows and the footer row";
    // Items fill rows 0 to 11, so the footer is row 12.
    EXPECT_EQ(source->data(source->index(12, 0), Qt::DisplayRole).toString(), "Total");

    // Attached before the token is set; a view loses its selection and scroll position on a reset,
    // so the filter must work by removing rows.
    QSignalSpy reset(source, &QAbstractItemModel::modelReset);
    filter->setFilterToken("valve");
    clock.advance(lists::FilteredListController::applyDelay);
    EXPECT_EQ(itemsOf(source), (std::vector<int>{1, 5, 9})) << "the matching items, ascending";
    EXPECT_EQ(reset.count(), 0) << "rows are removed, not reset";

    // Row 1 of the shown items 1, 5, 9 is item 5.
    table.grid()->selectRow(1);
    EXPECT_EQ(screen.chosen, (std::vector<int>{5})) << "the item index, not the shown position";
    // This emits a selection change with only deselected rows, which must not reach onRowSelected.
    table.grid()->clearSelection();
    EXPECT_EQ(screen.chosen.size(), 1u) << "a change adding no row calls nothing";

    filter->setFilterToken("");
    clock.advance(lists::FilteredListController::applyDelay);
    EXPECT_EQ(source->items().size(), 12u);
}

TEST(SFDataGridTableTest, GroupsRowsUnderCaptions)
{
    AssetScreen screen(0);
    // Items 0 and 2 share a name with another item between them, so the grouping has to gather
    // rows that are not neighbours.
    screen.names = {"Asset: Pump 3 - North", "Pumps", "Asset: Pump 3 - North", "   "};
    SFDataGridTableOptions options = screen.gridOptions();
    options.rowCount = 4;
    options.groupColumns = {"Name"};
    SFDataGridTable table(options);
    table.resize(900, 400);
    table.show();
    settle();
    GroupedRowsModel *grouped = table.groupedModel();
    ASSERT_TRUE(grouped);
    ASSERT_EQ(grouped->rowCount(), 3) << "three groups in the order their first row comes";
    // A plain index holds only while the model keeps its structure; collapsing a group in the view
    // does not alter the model, so it can still be used below.
    const QModelIndex pump = grouped->index(0, 0);
    // The caption is cut from "Asset: Pump 3 - North": the part up to the colon and the part from
    // the dash are left out. "Pumps" has neither and is shown whole.
    EXPECT_EQ(pump.data().toString(), "Pump 3");
    EXPECT_EQ(grouped->rowCount(pump), 2);
    EXPECT_EQ(grouped->index(1, 0).data().toString(), "Pumps");
    EXPECT_EQ(grouped->index(2, 0).data().toString(), "") << "a blank caption shows nothing";
    EXPECT_EQ(pump.data(Qt::BackgroundRole).value<QColor>().rgba(), 0xFFF5F5F5);
    // The second row in the group still reports item 2, so callbacks get the right item however
    // the rows are grouped.
    EXPECT_EQ(grouped->index(1, 0, pump).data(DataTableDataSource::ItemRole).toInt(), 2);

    QTreeView *tree = table.groupedView();
    EXPECT_TRUE(tree->isExpanded(pump));
    EXPECT_TRUE(tree->isFirstColumnSpanned(0, {}));
    tree->collapse(pump);
    EXPECT_FALSE(tree->isExpanded(pump)) << "groups collapse";
    testing_support::saveScreenshot(&table, "sf_data_grid_grouped");
}

TEST(SFDataGridTableTest, RowHeightsAndTheShrunkTable)
{
    AssetScreen screen(6);
    SFDataGridTableOptions options = screen.gridOptions(true);
    options.measureRowHeights = true;
    SFDataGridTable table(options);
    table.resize(1000, 600);
    table.show();
    settle();
    DataTableView *grid = table.grid();
    // Called directly so that the rows on screen are measured now, before their heights are read.
    grid->updateVisibleRows();
    EXPECT_EQ(grid->rowHeight(0), 30) << "short texts";
    // The note's 336 characters need several lines at a width of 240, while the upper bound below
    // keeps one long text from filling the table.
    EXPECT_GT(grid->rowHeight(1), 60) << "the long note wraps in its 240 wide column";
    EXPECT_LE(grid->rowHeight(1), 300);

    options.measureRowHeights = false;
    options.fixedRowHeight = true;
    table.setOptions(options);
    settle();
    table.grid()->updateVisibleRows();
    EXPECT_EQ(table.grid()->rowHeight(1), 30);

    // Measuring was switched off above and stays off, so the 50 checked below comes from the
    // borderless look and not from the texts.
    options.fixedRowHeight = false;
    options.borderless = true;
    options.shrinkToRows = true;
    options.tightTotalHeight = true;
    table.setOptions(options);
    settle();
    table.grid()->updateVisibleRows();
    EXPECT_EQ(table.grid()->rowHeight(1), 50) << "borderless rows";
    // Six items and the footer make seven rows: 40 + 210 − 12 = 238. The sum takes 30 a row,
    // although the grid reports 50 for a borderless one.
    EXPECT_EQ(table.height(), 40 + 7 * 30 - 12) << "header + rows (footer included) × 30 − 12";
    EXPECT_EQ(table.grid()->cellDelegate()->look().lines, GridLines::None);
    EXPECT_EQ(table.grid()->tableHeader()->look().background.rgba(), 0xFFF5F5F5);

    // The borderless options stay set, so the change in the header's look comes from this flag
    // alone.
    options.disableHover = true;
    table.setOptions(options);
    settle();
    EXPECT_FALSE(table.grid()->tableHeader()->look().hoverColor.isValid());
    EXPECT_EQ(table.grid()->tableHeader()->look().background.alpha(), 0) << "no light header without hover";

    // Starts again from fresh options, since the lines of the ordinary, bordered look are checked
    // here.
    options = screen.gridOptions();
    SFDataGridTable lined(options);
    // The top byte is the opacity: 0x8A is 138 of 255, black at about 54 %.
    EXPECT_EQ(lined.grid()->cellDelegate()->look().lineColor.rgba(), 0x8A000000u);
    EXPECT_EQ(lined.grid()->cellDelegate()->look().lineWidth, 1);
}

TEST(SFDataGridTableTest, FrozenFirstColumnAndFooterStayWhileTheRestScrolls)
{
    AssetScreen screen(60);
    SFDataGridTableOptions options = screen.gridOptions(true);
    options.freezeFirstColumn = true;
    options.freezeFooterRow = true;
    SFDataGridTable table(options);
    // Small enough to scroll both ways: name, status and notes alone take 220 + 260 + 240 = 720 of
    // width, and sixty rows are far taller than 400.
    table.resize(500, 400);
    table.show();
    settle();
    DataTableView *grid = table.grid();
    DataTableView *frozen = table.frozenColumn();
    DataTableView *footer = table.frozenFooter();
    ASSERT_TRUE(frozen && footer);
    // Without freezing, the footer is counted as one more row of the source, as in the filter test
    // with its 13 rows for twelve items.
    EXPECT_EQ(table.dataSource()->rowCount(), 60) << "the footer lives in its own row below";
    EXPECT_EQ(footer->model()->rowCount(), 1);
    EXPECT_EQ(footer->model()->index(0, 3).data().toString(), "4 notes");
    // One selection model serves both views, so a row selected in either is marked in both.
    EXPECT_EQ(frozen->selectionModel(), grid->selectionModel());
    // The frozen view keeps the same column numbers and hides what it does not show, so an index
    // means the same cell in both views.
    EXPECT_TRUE(frozen->isColumnHidden(1));
    EXPECT_FALSE(frozen->isColumnHidden(0));
    EXPECT_EQ(frozen->width(), grid->horizontalHeader()->sectionSize(0));

    // The other views hold no scroll position of their own: the footer must follow the grid
    // sideways and the frozen column must follow it downwards.
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    grid->verticalScrollBar()->setValue(500);
    settle();
    EXPECT_EQ(frozen->x(), grid->frameWidth()) << "the first column stays in place";
    EXPECT_EQ(frozen->verticalScrollBar()->value(), 500) << "and scrolls down with the rows";
    EXPECT_EQ(footer->horizontalScrollBar()->value(), grid->horizontalScrollBar()->value());
    EXPECT_GT(footer->mapTo(&table, QPoint(0, 0)).y(), grid->mapTo(&table, QPoint(0, 0)).y() + 100)
        << "the footer sits below the rows";
    grid->selectRow(3);
    // Exactly one entry, so the second view on the shared selection does not report the row again.
    EXPECT_EQ(screen.chosen, (std::vector<int>{3}));
    testing_support::saveScreenshot(&table, "sf_data_grid_frozen");
}

TEST(SFDataGridTableTest, TenThousandRowsBuildOnlyTheRowsOnScreen)
{
    AssetScreen screen(10000);
    SFDataGridTableOptions options = screen.gridOptions();
    // A set width, so that this column need not be sized from its cells, which could add builder
    // calls to the count checked below.
    options.columns[2].columnWidth = 40;
    options.measureRowHeights = true;
    SFDataGridTable table(options);
    table.resize(1000, 500);
    table.show();
    settle();
    table.grid()->updateVisibleRows();
    // Every cell counts once per build, so 400 stands for a hundred rows of four columns, against
    // 40,000 cells in the whole table.
    EXPECT_LT(screen.built, 4 * 100) << "cells of rows off screen are never built";
    EXPECT_LT(table.grid()->measuredRows(), 40u);
    // Jumps past thousands of rows; the limit only doubles, so the rows skipped on the way must
    // not be built either.
    table.grid()->verticalScrollBar()->setValue(table.grid()->verticalScrollBar()->maximum() / 2);
    settle();
    EXPECT_LT(screen.built, 4 * 200);
    // The argument is a height in pixels within the viewport, not a row number: this finds the row
    // now lying near the top edge.
    const int middle = table.grid()->rowAt(10);
    EXPECT_EQ(table.grid()->rowHeight(middle), 30) << "rows coming into view are measured";
}

TEST(SFDataGridTableTest, ANewRowCountInsertsAndRemovesRowsWithoutAReset)
{
    AssetScreen screen(4);
    SFDataGridTable table(screen.gridOptions());
    table.resize(1000, 500);
    table.show();
    settle();
    const QAbstractItemView *grid = table.grid();
    int resets = 0;
    std::vector<std::pair<int, int>> inserted;
    // Connected after the table is set up, so only changes made by setRowCount are recorded.
    QObject::connect(table.dataSource(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(table.dataSource(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first, int last) { inserted.emplace_back(first, last); });
    // The name comes first: once the count is 5 a view may build item 4, and the builder indexes
    // the names unchecked.
    screen.names.push_back(QStringLiteral("Outlet Valve B"));
    table.setRowCount(5);
    EXPECT_EQ(grid->model()->rowCount(), 5);
    // First and last are both 4: a single row added behind the existing 0 to 3.
    EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{4, 4}}));
    // Shrinking takes rows from the end, so items 2, 3 and 4 go and the remaining ones keep their
    // numbers.
    table.setRowCount(2);
    EXPECT_EQ(itemsOf(table.dataSource()), (std::vector<int>{0, 1}));
    EXPECT_EQ(resets, 0);
    // The count is written back into the table's options, so they agree with the rows shown.
    EXPECT_EQ(table.options().rowCount, 2);
}

TEST(CustomDataTableTest, LayoutHoverOnlyContentAndTheFooter)
{
    AssetScreen screen(10);
    // Selected before the table is built, so row 4 must show its button without any hover.
    screen.selected = {4};
    CustomDataTableOptions options = screen.customOptions(true);
    // Lists the fixed columns and the one width they share; 140 replaces the 220 the name column
    // asks for.
    options.fixedColumn = FixedColumn{{0}, 140};
    CustomDataTable table(options);
    table.resize(900, 700);
    table.show();
    settle();
    MiravoltDataTable *body = table.table();
    EXPECT_FALSE(table.wide());
    EXPECT_EQ(body->horizontalHeader()->height(), 60) << "outside a wide workstation layout";
    EXPECT_EQ(body->dataRowHeight(), 48);
    EXPECT_EQ(body->rowHeight(0), 48);
    EXPECT_EQ(body->horizontalHeader()->sectionSize(0), 140) << "the fixed column, heading and rows";
    EXPECT_EQ(body->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(body->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch) << "the others share the rest";
    EXPECT_EQ(body->cellDelegate()->look().lineColor.rgba(), 0xFFE0E0E0);
    DataTableDataSource *source = table.dataSource();
    EXPECT_EQ(source->data(source->index(0, 1), DataTableDataSource::PaddingRole).toInt(), 12);
    EXPECT_EQ(source->rowCount(), 11) << "ten rows and the footer";

    // Cell widgets exist only for rows on screen, so the visible rows are brought up to date
    // before the checks.
    body->updateVisibleRows();
    EXPECT_FALSE(body->cellWidget(2, 2)) << "shown only on hover or selection";
    ASSERT_TRUE(body->cellWidget(4, 2)) << "a selected row on screen has its widget";
    EXPECT_TRUE(body->cellWidget(4, 2)->isVisible());

    // The mouse goes to the status column, not to the button's own, which shows that hovering
    // anywhere in a row counts for the whole row.
    QTest::mouseMove(body->viewport(), body->visualRect(source->index(2, 1)).center());
    settle();
    EXPECT_EQ(source->hoveredItem(), 2);
    ASSERT_TRUE(body->cellWidget(2, 2)) << "the hovered row shows it";
    EXPECT_EQ(source->data(source->index(2, 0), Qt::BackgroundRole).value<QColor>(), RowColors::current().hoveredItemColor);
    EXPECT_EQ(body->tableHeader()->shownLabel(0), QStringLiteral("Name")) << "a label that fits is drawn whole";
    EXPECT_EQ(body->tableHeader()->shownLabel(3), QStringLiteral("Notes"));
    testing_support::saveScreenshot(&table, "custom_data_table");

    // Sent by hand to the table itself, as the simulated mouse stays over it; sendEvent delivers
    // at once.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&table, &leave);
    settle();
    EXPECT_FALSE(source->hoveredItem().has_value()) << "leaving the table clears the hover";
    EXPECT_FALSE(body->cellWidget(2, 2));

    // No filter is set, so row 7 is item 7.
    QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, body->visualRect(source->index(7, 1)).center());
    EXPECT_EQ(screen.chosen.back(), 7);
}

TEST(CustomDataTableTest, RowCountFilterAndEmptyTable)
{
    testing_support::FakeClock clock;
    AssetScreen screen(8);
    auto filter = screen.filter();
    CustomDataTableOptions options = screen.customOptions();
    options.filteredListController = filter.get();
    CustomDataTable table(options);
    table.resize(900, 500);
    table.show();
    settle();
    filter->setFilterToken("pump");
    clock.advance(lists::FilteredListController::applyDelay);
    EXPECT_EQ(itemsOf(table.dataSource()), (std::vector<int>{0, 3, 4, 7})) << "typing reduces the rows at once";

    // A guarded pointer: the new scrollbar may be allocated where the old one was.
    QPointer<lists::HorizontalScrollbar> before = table.scrollbar();
    // The row count is still 8 and only that count decides here, so handing over the options again
    // must leave the scrollbar alone.
    table.setOptions(options);
    EXPECT_EQ(table.scrollbar(), before.data()) << "the same row count keeps the scrollbar";
    options.rowCount = 5;
    table.setOptions(options);
    // The guarded pointer turns null if the old scrollbar is already deleted; if its deletion is
    // still pending, the two addresses must differ. Either outcome proves a replacement.
    EXPECT_TRUE(before.isNull() || table.scrollbar() != before.data()) << "a new row count makes a new scrollbar";
    EXPECT_EQ(table.scrollbar()->thumb().thumbWidth, 60);

    // The footer cell is set on the column and not made by a builder, so one row appears while the
    // build count stays at zero.
    AssetScreen empty(0);
    CustomDataTable footerOnly(empty.customOptions(true));
    footerOnly.resize(700, 300);
    footerOnly.show();
    settle();
    EXPECT_EQ(footerOnly.dataSource()->rowCount(), 1) << "heading and footer only";
    EXPECT_EQ(empty.built, 0);
}

TEST(MiravoltDataTableTest, WidthsHeadingTapsAndSelectedTint)
{
    AssetScreen screen(5);
    screen.selected = {1};
    DataSourceOptions options;
    options.columns = {screen.columns()[0]};
    options.isRowSelected = [&screen](int item) { return screen.selected.count(item) > 0; };
    // Here the source gets its items directly, and the view does not own it: it is declared first
    // so that it outlives the table.
    DataTableDataSource single(options, {0, 1, 2, 3, 4});
    MiravoltDataTable one({});
    one.setModel(&single);
    one.resize(600, 400);
    one.show();
    settle();
    EXPECT_EQ(one.horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch) << "one column: the whole width";
    EXPECT_EQ(one.rowHeight(0), 48) << "data rows 48 by default";
    EXPECT_EQ(one.cellDelegate()->look().lines, GridLines::Bottom);
    EXPECT_EQ(one.cellDelegate()->look().lineWidth, 1);
    const QColor tint = one.cellDelegate()->look().selectedTint;
    // Compared with a tolerance, since a colour stores its opacity as a rounded integer and 0.08
    // does not come back exactly.
    EXPECT_NEAR(tint.alphaF(), 0.08, 0.01) << "the primary colour at 8 %";

    options.columns = screen.columns();
    // Columns 0 and 1 can now be sorted while 2 and 3 cannot, which covers each case of the taps
    // below.
    options.columns[1].onSort = [&screen](int column, bool ascending) { screen.sorts.emplace_back(column, ascending); };
    DataTableDataSource four(options, {0, 1, 2});
    MiravoltDataTableOptions tableOptions;
    // Column 0 is already sorted ascending, so a tap on it asks for descending, {0, false}. Column
    // 1 is not the sort column and starts ascending, {1, true}.
    tableOptions.sortColumnIndex = 0;
    tableOptions.sortAscending = true;
    MiravoltDataTable table(tableOptions);
    table.setModel(&four);
    table.resize(900, 300);
    table.show();
    settle();
    EXPECT_EQ(table.horizontalHeader()->sectionResizeMode(1), QHeaderView::ResizeToContents)
        << "own widths without fixed columns";
    Q_EMIT table.horizontalHeader()->sectionClicked(0);
    Q_EMIT table.horizontalHeader()->sectionClicked(1);
    Q_EMIT table.horizontalHeader()->sectionClicked(2);
    EXPECT_EQ(screen.sorts, (std::vector<std::pair<int, bool>>{{0, false}, {1, true}}))
        << "the sort column reverses, another sorts ascending, no callback does nothing";
    ASSERT_TRUE(table.sortArrow(0));
    EXPECT_TRUE(table.sortArrow(0)->visible());
    // Column 1 has its arrow already, merely not visible, so that it can fade in when the sorting
    // moves there.
    EXPECT_FALSE(table.sortArrow(1)->visible());
    EXPECT_FALSE(table.sortArrow(2)) << "no arrow without a sort callback";

    // Two columns at 140 take 280 of the 900, and the columns not listed stretch over what is
    // left.
    tableOptions.fixedColumn = FixedColumn{{0, 2}, 140};
    table.setOptions(tableOptions);
    settle();
    EXPECT_EQ(table.horizontalHeader()->sectionSize(0), 140);
    EXPECT_EQ(table.horizontalHeader()->sectionSize(2), 140);
    EXPECT_EQ(table.horizontalHeader()->sectionResizeMode(3), QHeaderView::Stretch);
    // shownLabel gives the text as drawn, so equality with the model's label means that nothing
    // was cut off.
    for (int column : {0, 1, 3})
        EXPECT_EQ(table.tableHeader()->shownLabel(column), four.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString())
            << "the heading of column " << column << " fits beside its sort arrow";
    testing_support::saveScreenshot(&table, "miravolt_data_table");
    // Narrower than the label and its arrow together; U+2026 is the single ellipsis character that
    // Qt puts at the end of shortened text.
    table.horizontalHeader()->resizeSection(0, 40);
    EXPECT_TRUE(table.tableHeader()->shownLabel(0).endsWith(QChar(0x2026))) << "a column too narrow cuts its label";
}

TEST(SortArrowTest, TurnsOnADirectionChangeAndShowsAtOnceWhenItAppears)
{
    SortArrow arrow(true, true);
    EXPECT_DOUBLE_EQ(arrow.angle(), 0) << "up";
    // Repeating the current state must not start a turn, or an arrow would move each time its
    // header is updated.
    arrow.update(true, true);
    EXPECT_NE(arrow.turnAnimation().state(), QAbstractAnimation::Running) << "the first direction is remembered";

    arrow.update(true, false);
    EXPECT_EQ(arrow.turnAnimation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(arrow.turnAnimation().duration(), 150);
    EXPECT_EQ(arrow.turnAnimation().easingCurve().type(), QEasingCurve::InCubic);
    // The accessor is read-only, so the cast is needed to move the animation to its end without
    // waiting. Reaching the full 150 ms also stops it, which the next check relies on.
    const_cast<QVariantAnimation &>(arrow.turnAnimation()).setCurrentTime(150);
    EXPECT_NE(arrow.turnAnimation().state(), QAbstractAnimation::Running);
    EXPECT_NEAR(arrow.angle(), std::numbers::pi, 1e-9) << "half a turn, kept";

    // No direction is given with a hidden arrow, as a column that is not sorted has none; only the
    // opacity changes.
    arrow.update(false, std::nullopt);
    EXPECT_EQ(arrow.opacityAnimation().state(), QAbstractAnimation::Running) << "hidden arrows fade out";
    const_cast<QVariantAnimation &>(arrow.opacityAnimation()).setCurrentTime(150);
    EXPECT_DOUBLE_EQ(arrow.opacity(), 0);

    // The arrow last pointed down, at an angle of π. Coming back pointing up it must jump to 0
    // while still invisible and only fade in, or it would seem to turn as it appears.
    arrow.update(true, true);
    EXPECT_NE(arrow.turnAnimation().state(), QAbstractAnimation::Running) << "no turn when it appears";
    EXPECT_DOUBLE_EQ(arrow.angle(), 0) << "at once in its direction";
    const_cast<QVariantAnimation &>(arrow.opacityAnimation()).setCurrentTime(150);
    EXPECT_DOUBLE_EQ(arrow.opacity(), 1);

    // An arrow created hidden starts at zero opacity, with no fade to wait for.
    SortArrow hidden(false, std::nullopt);
    EXPECT_DOUBLE_EQ(hidden.opacity(), 0);
}

} // namespace
