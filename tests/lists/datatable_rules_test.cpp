// The rules of the general tables on their own: row colours, column bounds and widths, group
// captions, row and table heights, heading taps, the generic table's column layout, and the
// data source's rows (built lazily, changed in place, footer and hover).
#include "lists/datatable/datatable_data_source.h"
#include "lists/datatable/table_columns.h"
#include "lists/filtered_list_controller.h"

#include "meta/log/console.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace lists::datatable;

// Checks the table's rule functions by feeding them literal inputs and comparing the results, then
// checks the data source through its model interface and signals. The colour and data source tests
// share this palette: 0xFFE5F3FF for a hovered row, white for odd rows, 0xFFEEEEEE for even ones.
// Later checks in a data source test depend on the hover, items and options set by earlier steps,
// so their order matters.
const RowColors light{false, QColor::fromRgba(0xFFE5F3FF), QColor::fromRgba(0xFFFFFFFF), QColor::fromRgba(0xFFEEEEEE)};

TEST(DataTableRulesTest, RowColoursGoBySelectionHoverAndRowStyle)
{
    // Only the leading flag shows in the result: the selected dark row gives 0x1AFFFFFF, which is
    // none of the three colours here.
    const RowColors dark{true, QColor::fromRgba(0xFF424242), QColor::fromRgba(0xFF212121), QColor::fromRgba(0xFF303030)};
    // Answers for odd items only, so the cases can tell a missing callback from one that returns
    // nothing: item 4 is 0xFFEEEEEE without a callback but white with this one.
    const RowStyleCallback oddGreen = [](int item) -> std::optional<RowStyle> {
        if (item % 2)
            return RowStyle{QColor(Qt::green)};
        return std::nullopt;
    };
    struct Case {
        const char *name;
        RowColors colors;
        bool selected;
        bool hovered;
        int item;
        RowStyleCallback style;
        QRgb expected;
    };
    // The first case is selected, hovered and styled green at once, so it passes only if selection
    // wins over both other rules.
    const Case cases[] = {
        {"selected light", light, true, true, 3, oddGreen, 0xFFCDE8FF},
        {"selected dark", dark, true, false, 3, {}, 0x1AFFFFFF},
        {"hovered", light, false, true, 2, oddGreen, 0xFFE5F3FF},
        {"even without callback", light, false, false, 4, {}, 0xFFEEEEEE},
        {"odd without callback", light, false, false, 5, {}, 0xFFFFFFFF},
        {"callback answers a style", light, false, false, 5, oddGreen, QColor(Qt::green).rgba()},
        {"callback answers nothing", light, false, false, 4, oddGreen, 0xFFFFFFFF},
    };
    // rgba() packs alpha with the colour, so the translucent white 0x1AFFFFFF does not pass for
    // the opaque 0xFFFFFFFF.
    for (const Case &c : cases)
        EXPECT_EQ(setColorsForRows(c.colors, c.selected, c.hovered, c.item, c.style).rgba(), c.expected) << c.name;
}

TEST(DataTableRulesTest, ColumnBoundsAndWidthModes)
{
    // The name, a single space, is all that sets this column apart from the plain one, and it
    // alone changes the bounds from 200 and 700 to 35 and 50.
    TableColumnBuilder action;
    action.columnName = " ";
    TableColumnBuilder plain;
    plain.columnName = "Name";
    TableColumnBuilder bounded = plain;
    bounded.minWidth = 80;
    bounded.maxWidth = 120;

    EXPECT_EQ(gridColumnBounds(action, false).minimum, 35);
    EXPECT_EQ(gridColumnBounds(action, true).maximum, 50) << "the action column is bounded even with last-column fill";
    EXPECT_EQ(gridColumnBounds(plain, false).minimum, 200);
    EXPECT_EQ(gridColumnBounds(plain, false).maximum, 700);
    EXPECT_FALSE(gridColumnBounds(plain, true).maximum.has_value()) << "last-column fill lifts the upper bound";
    // A column's own bounds replace the defaults and stay in force under last-column fill, which
    // lifts only the default maximum.
    EXPECT_EQ(gridColumnBounds(bounded, true).minimum, 80);
    EXPECT_EQ(gridColumnBounds(bounded, true).maximum, 120);
    EXPECT_EQ(gridColumnBounds(bounded, false).clamp(500), 120);
    EXPECT_EQ(gridColumnBounds(bounded, false).clamp(10), 80);

    EXPECT_EQ(gridWidthMode(true, true), GridWidthMode::Fill) << "fill wins over last-column fill";
    EXPECT_EQ(gridWidthMode(false, true), GridWidthMode::LastColumnFill);
    EXPECT_EQ(gridWidthMode(false, false), GridWidthMode::FitCells);

    // Both copies keep the name "Name". Widths are keyed by name, so 250 and 310 compete for one
    // entry and three columns give two entries.
    TableColumnBuilder first = plain;
    first.columnWidth = 250;
    TableColumnBuilder second = plain;
    second.columnWidth = 310;
    const ColumnWidths widths = initialColumnWidths({first, action, second});
    ASSERT_EQ(widths.size(), 2u) << "two columns of one name share one entry";
    EXPECT_EQ(widths.at("Name"), 310) << "the last wins";
    // A column with no width set is stored as NaN. NaN is unequal even to itself, so this needs
    // isnan and not an equality check.
    EXPECT_TRUE(std::isnan(widths.at(" ")));

    // Columns 0 and 2 are both called "Name", so the arrow shows although the indexes differ.
    // Column 1 has another name and shows none, and index 7, past the three columns, answers
    // false.
    EXPECT_TRUE(gridShowsSortArrow({first, action, second}, 2, 0, true)) << "named like the sort column";
    EXPECT_FALSE(gridShowsSortArrow({first, action, second}, 1, 0, true));
    EXPECT_FALSE(gridShowsSortArrow({first, action, second}, 0, 0, false));
    EXPECT_FALSE(gridShowsSortArrow({first, action, second}, 0, 7, true));
}

TEST(DataTableRulesTest, GroupCaptions)
{
    // With a colon, the caption is the trimmed text after it, up to the first hyphen even when no
    // spaces surround that hyphen: "Sum: a-b - c" gives "a". Without a colon a hyphen cuts
    // nothing.
    const std::pair<const char *, const char *> cases[] = {
        {"Asset: Pump 3 - North", "Pump 3"}, {"Pumps", "Pumps"},  {"   ", ""},
        {"", ""},                            {"Type:   Valve   -  -", "Valve"}, {"Sum: a-b - c", "a"},
        {"No colon - here", "No colon - here"},
    };
    for (const auto &[caption, expected] : cases)
        EXPECT_EQ(extractGroupHeader(QString::fromUtf8(caption)), QString::fromUtf8(expected)) << caption;
}

TEST(DataTableRulesTest, RowAndTableHeights)
{
    // Each line clears one more flag while the height stays 40, which shows the precedence: the
    // first flag that is set picks the rule.
    EXPECT_EQ(gridRowHeightRule({40, true, true, true}), RowHeightRule::Measured);
    EXPECT_EQ(gridRowHeightRule({40, false, true, true}), RowHeightRule::Fixed);
    EXPECT_EQ(gridRowHeightRule({40, false, false, true}), RowHeightRule::Borderless);
    EXPECT_EQ(gridRowHeightRule({40, false, false, false}), RowHeightRule::Intrinsic);

    // An entry holding NaN and a missing entry are different cases: the first measures as 300, the
    // second as 170.
    const ColumnWidths widths{{"Narrow", 60}, {"Auto", std::numeric_limits<double>::quiet_NaN()}};
    EXPECT_EQ(measureWidthOf(widths, "Narrow"), 60);
    EXPECT_EQ(measureWidthOf(widths, "Auto"), 300);
    EXPECT_EQ(measureWidthOf(widths, "Missing"), 170);

    const QFont font;
    // Short and empty cells both fit the minimum row height of 30.
    EXPECT_EQ(calculateRowHeight({{"Short", "Narrow"}, {"", "Auto"}}, widths, font), 30);
    const QString longText = QString(QStringLiteral("word ")).repeated(40);
    // Exact heights depend on the font of the machine, so the wrapped text is only compared at 60
    // and at 300, the width that "Auto" falls back to.
    const int narrow = calculateRowHeight({{longText, "Narrow"}}, widths, font);
    const int wider = calculateRowHeight({{longText, "Auto"}}, widths, font);
    EXPECT_GT(narrow, wider) << "a narrower column wraps into more lines";
    EXPECT_GT(wider, 30);
    // 2000 words in a column 60 wide would need far more than 300, so this pins the upper limit.
    EXPECT_EQ(calculateRowHeight({{QString(QStringLiteral("word ")).repeated(2000), "Narrow"}}, widths, font), 300);

    struct Total {
        bool stacked;
        int header;
        int rows;
        double rowHeight;
        bool tight;
        double expected;
    };
    // The total is header plus rows times row height, less 2, or less 12 when tight: 56 + 3 * 44 -
    // 12 = 176. Stacked headers count the header twice, and with no rows 40 - 2 = 38 remains.
    const Total totals[] = {
        {false, 40, 5, 30, false, 40 + 150 - 2},
        {true, 40, 5, 30, false, 80 + 150 - 2},
        {false, 56, 3, 44, true, 56 + 132 - 12},
        {false, 40, 0, 30, false, 38},
    };
    for (const Total &t : totals)
        EXPECT_EQ(calculateTableTotalHeight(t.stacked, t.header, t.rows, t.rowHeight, t.tight), t.expected);

    EXPECT_EQ(customTableHeights(true, std::nullopt, std::nullopt).heading, 40);
    EXPECT_EQ(customTableHeights(true, std::nullopt, std::nullopt).dataRow, 32);
    EXPECT_EQ(customTableHeights(false, std::nullopt, std::nullopt).heading, 60);
    EXPECT_EQ(customTableHeights(false, std::nullopt, std::nullopt).dataRow, 48);
    // Given heights replace the defaults without a lower limit: 20 stands although the default row
    // is 32.
    EXPECT_EQ(customTableHeights(true, 70, 20).heading, 70);
    EXPECT_EQ(customTableHeights(true, 70, 20).dataRow, 20);
}

TEST(DataTableRulesTest, HeadingTapsAndGenericLayout)
{
    // The arguments are the tapped column, the sort column and whether the sort is now ascending.
    // The last one matters only when the first two are equal.
    EXPECT_FALSE(headingTapAscending(2, 2, true)) << "the sort column reverses";
    EXPECT_TRUE(headingTapAscending(2, 2, false));
    EXPECT_TRUE(headingTapAscending(1, 2, false)) << "another column sorts ascending";
    EXPECT_TRUE(headingTapAscending(1, std::nullopt, false));

    const std::vector<ColumnLayout> one = genericColumnLayouts(1, std::nullopt);
    EXPECT_TRUE(one[0].flex) << "a one-column table takes the whole width";
    for (const ColumnLayout &layout : genericColumnLayouts(3, std::nullopt))
        EXPECT_TRUE(!layout.flex && !layout.fixedWidth) << "own widths without fixed columns";
    // Columns 0 and 2 are listed as fixed and get 140 + 2 * 6 = 152. Column 1 is not listed, so it
    // flexes over the remaining width.
    const std::vector<ColumnLayout> fixed = genericColumnLayouts(3, FixedColumn{{0, 2}, 140}, 6);
    EXPECT_EQ(fixed[0].fixedWidth, 152.0) << "140 plus twice the check-box margin";
    EXPECT_TRUE(fixed[1].flex);
    EXPECT_EQ(fixed[2].fixedWidth, 152.0);
}

TEST(DataTableRulesTest, ShownRowStepsTurnOneListIntoAnother)
{
    const std::vector<std::pair<std::vector<int>, std::vector<int>>> cases = {
        {{0, 1, 2, 3, 4}, {1, 3}}, {{1, 3}, {0, 1, 2, 3, 4}}, {{}, {2, 5}}, {{2, 5}, {}},
        {{0, 2, 4, 6}, {1, 2, 3, 6, 7}}, {{5}, {5}},
    };
    // Replays the steps in order on a copy. Each position counts in the list as the earlier steps
    // left it, not in the original list.
    for (const auto &[from, to] : cases) {
        std::vector<int> rows = from;
        for (const ShownRowsStep &step : shownRowsSteps(from, to)) {
            // Must stop the test before the iterators below are formed, since going past the end
            // is undefined behaviour.
            ASSERT_LE(step.position, int(rows.size()));
            // An insert names no items; they are read from the target at the same position. From
            // {1, 3} to {0, 1, 2, 3, 4}, inserts at 0, 2 and 4 take to[0], to[2] and to[4].
            if (step.insert)
                rows.insert(rows.begin() + step.position, to.begin() + step.position,
                            to.begin() + step.position + step.count);
            else
                rows.erase(rows.begin() + step.position, rows.begin() + step.position + step.count);
        }
        EXPECT_EQ(rows, to);
    }
    // The replay would also accept needless steps, such as removing a row and putting it back, so
    // the number of steps is checked separately.
    EXPECT_TRUE(shownRowsSteps({5}, {5}).empty());
    EXPECT_EQ(shownRowsSteps({0, 1, 2, 3}, {0, 3}).size(), 1u) << "a run of removals is one step";
}

// Three columns over `rows` items; counts the cells built.
struct CountingColumns {
    // Counts calls of the cell builders only; headers and footers are made directly in columns()
    // and do not add to it.
    int built = 0;
    std::vector<TableColumnBuilder> columns(bool footer)
    {
        std::vector<TableColumnBuilder> result;
        for (int c = 0; c < 3; ++c) {
            TableColumnBuilder column;
            column.columnName = QStringLiteral("C%1").arg(c);
            column.header = column.columnName;
            // Captures this, so the object must outlive every column list made from it and every
            // source using those columns. Both tests declare it first for that reason.
            column.cellBuilder = [this, c](int item, bool) {
                ++built;
                // The text carries the item number, not the row, so "8/0" read at row 3 proves
                // which item was built.
                return TableCell(QStringLiteral("%1/%2").arg(item).arg(c));
            };
            // Column 1 stays without a footer so that a footer row with an empty cell can be
            // tested.
            if (footer && c != 1)
                column.footer = TableCell(QStringLiteral("sum %1").arg(c));
            result.push_back(column);
        }
        result[2].visibleOnHoverOrSelected = true;
        return result;
    }
};

TEST(DataTableDataSourceTest, BuildsCellsOnDemandAndChangesRowsInPlace)
{
    CountingColumns counting;
    DataSourceOptions options;
    options.columns = counting.columns(false);
    options.colors = light;
    // The predicate below holds this vector by reference, so it must outlive both sources that use
    // the options.
    std::vector<int> selected{4};
    options.isRowSelected = [&selected](int item) { return std::find(selected.begin(), selected.end(), item) != selected.end(); };
    DataTableDataSource source(options, {0, 1, 2, 3, 4, 5});
    EXPECT_EQ(counting.built, 0) << "nothing is built before a view asks";
    EXPECT_EQ(source.rowCount(), 6) << "no footer: the first column has none";
    // Read twice on purpose. A count of 1 shows that the second read built nothing, and that the
    // row's other two cells were not built along with this one.
    EXPECT_EQ(source.data(source.index(2, 1), Qt::DisplayRole).toString(), "2/1");
    EXPECT_EQ(source.data(source.index(2, 1), Qt::DisplayRole).toString(), "2/1");
    EXPECT_EQ(counting.built, 1) << "a built cell is kept";

    // Only the last column hides its content until its row is hovered or selected. Row 1 is
    // neither at this point.
    EXPECT_TRUE(source.data(source.index(1, 2), DataTableDataSource::HiddenContentRole).toBool());
    EXPECT_FALSE(source.data(source.index(4, 2), DataTableDataSource::HiddenContentRole).toBool()) << "selected row";
    EXPECT_EQ(source.data(source.index(4, 0), Qt::BackgroundRole).value<QColor>().rgba(), 0xFFCDE8FF);

    QSignalSpy changed(&source, &QAbstractItemModel::dataChanged);
    source.setHoveredItem(1);
    ASSERT_EQ(changed.count(), 1) << "only the row entered";
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_FALSE(source.data(source.index(1, 2), DataTableDataSource::HiddenContentRole).toBool()) << "hovered row";
    EXPECT_EQ(source.data(source.index(1, 0), Qt::BackgroundRole).value<QColor>().rgba(), 0xFFE5F3FF);
    // The spy keeps counting from the earlier hover: 1 signal then, plus one for row 1 and one for
    // row 3.
    source.setHoveredItem(3);
    EXPECT_EQ(changed.count(), 3) << "the row left and the row entered";

    QSignalSpy reset(&source, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&source, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&source, &QAbstractItemModel::rowsInserted);
    // Items 0, 2 and 4 are not adjacent, so they go in three separate removals. A model reset
    // would make attached views drop their selection and current index, hence the check that none
    // is sent.
    source.setItems({1, 3, 5, 8});
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(removed.count(), 3) << "0, 2 and 4 went";
    EXPECT_EQ(inserted.count(), 1) << "8 came";
    EXPECT_EQ(source.items(), (std::vector<int>{1, 3, 5, 8}));
    EXPECT_EQ(source.data(source.index(3, 0), Qt::DisplayRole).toString(), "8/0");
    EXPECT_EQ(source.rowOfItem(5), 2);
    EXPECT_EQ(source.rowOfItem(4), -1);

    // Reuses the same options, so item 4 still counts as selected and item 5 gets hovered. Both
    // must still show the plain even and odd colours.
    options.disableHover = true;
    DataTableDataSource plain(options, {4, 5});
    plain.setHoveredItem(5);
    EXPECT_EQ(plain.data(plain.index(0, 0), Qt::BackgroundRole).value<QColor>().rgba(), 0xFFEEEEEE)
        << "no selection tint without hover";
    EXPECT_EQ(plain.data(plain.index(1, 0), Qt::BackgroundRole).value<QColor>().rgba(), 0xFFFFFFFF) << "no hover tint";
}

TEST(DataTableDataSourceTest, FooterRowFollowsTheFirstColumn)
{
    CountingColumns counting;
    DataSourceOptions options;
    options.columns = counting.columns(true);
    options.colors = light;
    options.footerColor = QColor::fromRgba(0xFFE0E0E0);
    // With no items, row 0 is the footer row, so all the reads below address the footer.
    DataTableDataSource source(options, {});
    ASSERT_EQ(source.rowCount(), 1) << "no rows: the footer row only";
    EXPECT_EQ(source.data(source.index(0, 0), Qt::DisplayRole).toString(), "sum 0");
    EXPECT_EQ(source.data(source.index(0, 1), Qt::DisplayRole).toString(), "");
    EXPECT_FALSE(source.data(source.index(0, 0), Qt::BackgroundRole).isValid()) << "no footer colours without footerHover";
    EXPECT_EQ(source.data(source.index(0, 0), DataTableDataSource::ItemRole).toInt(), -1);
    EXPECT_FALSE(source.flags(source.index(0, 0)) & Qt::ItemIsSelectable);

    // The flag is set on the first column only, yet the check reads column 1: it switches the
    // colours on for the whole footer row.
    options.columns[0].footerHover = true;
    source.setOptions(options);
    EXPECT_EQ(source.data(source.index(0, 1), Qt::BackgroundRole).value<QColor>().rgba(), 0xFFE0E0E0);
    // -1 is the item number the footer row reports, and hovering the footer uses the same value.
    source.setHoveredItem(-1);
    EXPECT_EQ(source.data(source.index(0, 1), Qt::BackgroundRole).value<QColor>().rgba(), 0xFFE5F3FF)
        << "a hovered footer cell without footer";
    EXPECT_EQ(source.data(source.index(0, 0), Qt::BackgroundRole).value<QColor>().rgba(), 0xFFE0E0E0)
        << "a hovered footer cell with a footer keeps the footer colour";

    // Column 2 still has its footer "sum 2", but the row depends on the first column alone, so the
    // count falls from 1 to 0.
    options.columns[0].footer.reset();
    source.setOptions(options);
    EXPECT_EQ(source.rowCount(), 0) << "other columns' footers make no footer row";
}

TEST(DataTableRulesTest, ItemsFollowTheFilter)
{
    // Stands in for real time, so the filter's delay can be passed at once by advancing it.
    testing_support::FakeClock clock;
    {
        // The inner scope ends this capture before the second one starts further down.
        meta::ConsoleCapture console;
        EXPECT_EQ(filteredItemIndexes(nullptr, 4), (std::vector<int>{0, 1, 2, 3}));
        EXPECT_TRUE(console.contains("showing 4"));
    }
    lists::FilteredListController noModel;
    EXPECT_EQ(filteredItemIndexes(&noModel, 2), (std::vector<int>{0, 1})) << "a filter without a model";

    const std::vector<QString> names{"pump", "valve", "pump station", "meter", "old pump"};
    auto model = std::make_shared<lists::FilteredListModel>();
    // A coroutine lambda reads its captures from the lambda object, not from its own frame, so the
    // model holding it must stay alive until the fetch has finished.
    model->fetch = [names](QString) -> QCoro::Task<std::vector<lists::TrigramIndex::ItemNumber>> {
        std::vector<lists::TrigramIndex::ItemNumber> items;
        for (std::size_t i = 0; i < names.size(); ++i)
            items.push_back(lists::TrigramIndex::ItemNumber(i));
        co_return items;
    };
    model->keys = [names](lists::TrigramIndex::ItemNumber item) { return std::vector<QString>{names[item]}; };
    lists::FilteredListController filter(model);
    // The order matters: the items are loaded first, then the text is set, and only after the
    // delay has passed is the filter applied.
    testing_support::runTask(filter.fetch());
    filter.setFilterToken("pump");
    clock.advance(lists::FilteredListController::applyDelay);
    meta::ConsoleCapture console;
    // "pump" matches anywhere in the text, so "old pump" at index 4 is found as well as the two
    // names that begin with it.
    EXPECT_EQ(filteredItemIndexes(&filter, 5), (std::vector<int>{0, 2, 4})) << "matching items, ascending";
    EXPECT_TRUE(console.contains("filteredListController.fetched()"));
}

} // namespace
