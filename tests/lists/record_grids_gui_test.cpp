// The record grids of the wide list: the grid model's row changes and hover, opening a cell,
// the plain table and the resizable grid over built rows, and against the fixture server the
// cyclic action details and the contractor redaction of the demo actions.
#include "lists/cell_value.h"
#include "lists/list_dependencies.h"
#include "lists/list_page_markers.h"
#include "lists/material_data_table.h"
#include "lists/multiple_selection_controller.h"
#include "lists/record_data_table_with_resizable_columns.h"
#include "lists/record_grid_model.h"

#include "api/helpers/info_notification.h"
#include "api/session/session_dependencies.h"
#include "meta/runtime/provider.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "support/fake_clock.h"
#include "support/fake_preference_store.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "widgets/observable_values.h"

#include "record_set_builder.h"
#include "wait_until.h"

#include "miravolt_software/api_v4/actions.pb.h"

#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace lists;
using namespace miravolt_api;
using namespace lists_testing;
using testing_support::FixtureServer;

// 250 actions: contractor 2 on every third row, a cost and a description each.
std::shared_ptr<RecordDataSource> builtActions(int rows = 250)
{
    // Record row n holds action n + 1, which the tests below rely on when they turn rows into IDs.
    // The columns whose names start with two underscores feed the rules and are not shown, so
    // Description and Actual Cost are the visible ones.
    RecordSetBuilder builder;
    builder.identity(ObjectType_Action)
        .column("__TITLE")
        .column("Description")
        .column("Actual Cost", ValueType_Number)
        .column("__ContractorID", ValueType_Int32)
        .column("__DONE", ValueType_Boolean)
        .resultType(ObjectType_Action);
    // Action 3 gets cost 30, contractor 2 and is not done; action 4 gets cost 40, contractor 1 and
    // is done.
    for (int id = 1; id <= rows; ++id)
        builder.row({key(ObjectType_Action, id), text("Action " + std::to_string(id)),
                     text("Description " + std::to_string(id)), number(id * 10.0), integer(id % 3 == 0 ? 2 : 1),
                     boolean(id % 2 == 0)});
    // The identity column is number 0 and __TITLE number 1, which puts Actual Cost at index 3 for
    // the caption change that follows.
    RecordSet set = builder.build();
    // A caption other than the alias: the rules must go by the alias.
    set.mutable_columns(3)->set_caption("Actual cost ($)");
    return RecordDataSource::create(std::move(set));
}

// The end is left out: range(200, 250) gives the 50 rows from 200 to 249, and a first that is not
// below the end gives no rows.
std::vector<int> range(int first, int end)
{
    std::vector<int> rows;
    for (int row = first; row < end; ++row)
        rows.push_back(row);
    return rows;
}

// The grid rows come out in the order of recordRows, so a page, a filter or a reversed sort is
// just another list of numbers. secondKey is asked by record row and is needed where the own key
// does not tell two rows apart.
std::vector<GridRow> rowsOf(const RecordDataSource &source, const std::vector<GridColumn> &columns,
                            const std::vector<int> &recordRows,
                            std::function<std::optional<ObjectKey>(int)> secondKey = {})
{
    return gridRowsOf(source, columns, recordRows, std::move(secondKey), CellValue{});
}

// Grids made under window find the list page marker there and so behave as on a list page; a test
// that wants another place uses another parent or passes a GridPlace. The selection controller is
// shared by the grids of one test, so ticks left by one grid are seen by the next.
class GridTest : public testing::Test {
protected:
    GridTest() { meta::provide(&window, static_cast<ObjectListPageMarker *>(&listPage)); }

    // The task is run to its end before returning, so the caller can check the effect of the
    // setting on its next line.
    void setSetting(meta::ISettingPtr setting)
    {
        testing_support::runTask(meta::setSetting.dispatch(std::move(setting)).wait());
    }

    testing_support::FakePreferenceStore preferences;
    // Built on preferences, so it has to be declared after them; members are destroyed in reverse
    // order and the store goes first.
    meta::ScopedSettingsStore settings{preferences};
    ObjectListPageMarker listPage;
    MultipleSelectionController selection;
    // Declared last and therefore destroyed first, while the marker and the selection that its
    // children may use still exist.
    QWidget window;
};

// Changing the page must not reset the model, since a reset makes an attached view drop its
// selection and current cell. The spies count which signals the model sends in its place.
TEST_F(GridTest, PagesChangeRowsInPlaceAndHoverRepaintsTwoRows)
{
    const auto source = builtActions();
    const std::vector<GridColumn> columns = gridColumnsOf(*source);
    RecordGridModel model(source, columns, {}, rowsOf(*source, columns, range(0, 100)), {.objectType = ObjectType_Action},
                          &selection);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);

    // From 100 rows to 50: the surplus goes in one removal and the rows that stay are reported in
    // one dataChanged. Grid row 0 then stands for record row 200.
    model.setRows(rowsOf(*source, columns, range(200, 250)));
    EXPECT_EQ(model.rowCount(), 50);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.index(0, 0).data(RecordGridModel::RecordRowRole).toInt(), 200);
    // Growing from 50 rows back to 100 is the opposite case, with one insertion for the added
    // rows.
    model.setRows(rowsOf(*source, columns, range(100, 200)));
    EXPECT_EQ(inserted.count(), 1);
    std::vector<int> reversed = range(100, 200);
    std::reverse(reversed.begin(), reversed.end());
    // The same records in another order are announced as a layout change, because the caller says
    // Sorted; without that argument the new rows are treated as a new page.
    model.setRows(rowsOf(*source, columns, reversed), RecordGridModel::RowChange::Sorted);
    EXPECT_EQ(layout.count(), 1);
    EXPECT_EQ(resets.count(), 0);

    // Nothing was hovered before, so entering row 3 sends one signal. Moving to row 4 sends two,
    // one for the row left and one for the row entered, which makes three in all.
    changed.clear();
    model.setHoveredRow(3);
    model.setHoveredRow(4);
    ASSERT_EQ(changed.count(), 3);
    // dataChanged carries the top left index as argument 0 and the bottom right as argument 1.
    // Checking both for the last signal shows that it covers row 4 alone and not a wider block.
    const auto rowOf = [&](int signal) { return changed[signal][0].value<QModelIndex>().row(); };
    EXPECT_EQ(rowOf(0), 3);
    EXPECT_EQ(rowOf(1), 3) << "the row left";
    EXPECT_EQ(rowOf(2), 4);
    EXPECT_EQ(changed[2][1].value<QModelIndex>().row(), 4);
    EXPECT_EQ(model.index(4, 0).data(Qt::BackgroundRole).value<QColor>().rgba(), 0xFFE5F3FFu);

    // Another data source may bring other columns, so here a reset is right and is expected
    // exactly once.
    model.setDataSource(builtActions(10), {});
    EXPECT_EQ(resets.count(), 1);
}

TEST_F(GridTest, CellTextsAlignNumbersRightExceptInSimpleLists)
{
    const auto source = builtActions(4);
    const std::vector<GridColumn> columns = gridColumnsOf(*source);
    // Both models get no selection controller, which is enough for texts, alignment, colours and
    // fonts. They differ only in the simple flag, so each difference checked below comes from it.
    RecordGridModel normal(source, columns, {}, rowsOf(*source, columns, range(0, 4)), {.objectType = ObjectType_Action},
                           nullptr);
    RecordGridModel simple(source, columns, {}, rowsOf(*source, columns, range(0, 4)),
                           {.objectType = ObjectType_Action, .simple = true}, nullptr);
    const int cost = 1; // Description, Actual Cost (ID and "__" columns are not shown)
    ASSERT_EQ(normal.headerData(cost, Qt::Horizontal).toString(), QStringLiteral("Actual cost ($)"));
    // The role may carry a vertical flag as well, so the horizontal bit is masked out before it is
    // compared.
    EXPECT_EQ(normal.index(0, cost).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(simple.index(0, cost).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, 0);
    // Row 1 is white in a simple list, while row 0 of the normal list has the light tint for
    // actions.
    EXPECT_EQ(simple.index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(normal.index(0, 0).data(Qt::BackgroundRole).value<QColor>().rgba(), 0xFFFCEADAu);
    EXPECT_EQ(simple.index(0, 0).data(Qt::FontRole).value<QFont>().weight(), QFont::DemiBold);
    // The model was built before this change, yet the next read of the font already has the new
    // size, so the font is taken from the setting when it is asked for.
    setSetting(meta::ISettingPtr(meta::explorerFontSize()->update(18.0)));
    EXPECT_EQ(normal.index(0, 0).data(Qt::FontRole).value<QFont>().pixelSize(), 18);
}

// Each case opens one cell under a given server version and offline state, and the stubs note
// which way it went. The result is folded into a short text so that one table covers every route,
// including the cases where nothing may open.
TEST_F(GridTest, OpeningACellFollowsTheRowsKeysTheServerAndOfflineMode)
{
    // One entry for each call that reaches showObject or the offline route. An empty title marks a
    // plain object, a filled one a named route.
    struct Opened {
        std::string what;
        std::string title;
        std::optional<meta::RecordKey> key;
    };
    std::vector<Opened> opened;
    int dialogs = 0;
    // The stubs write to opened and dialogs by reference, so both are declared first and outlive
    // the scoped registration.
    ScopedListDependencies routes({
        .showObject = [&](QWidget *, const std::string &title,
                          const meta::RecordKey &key) { opened.push_back({"showObject", title, key}); },
        .openOfflineObject = [&](QWidget *, const ObjectKey &key,
                                 const std::optional<ObjectKey> &) {
            opened.push_back({"offline", "", meta::RecordKey(meta::RecordType::Object, key)});
        },
        .objectPage = [&](QWidget *parent, const meta::RecordKey &) -> QWidget * {
            // The page is a child of the widget passed in and is deleted along with it, so the
            // stub keeps no pointer.
            ++dialogs;
            return new QWidget(parent);
        },
    });
    struct Case {
        const char *what;
        std::string version;
        bool offline;
        bool openEnabled;
        ObjectType type;
        std::optional<ObjectKey> key2;
        std::string expected; // "" nothing, "showObject:<id>", "route:Inspection History", "dialog", "logbook", "offline"
    };
    // Its ID 77 differs from the 5 used as the own key in every case, so the result shows which of
    // the two keys was opened.
    const ObjectKey defect = objectKey(ObjectType_Defect, 77);
    // The pairs around a version show where behaviour changes: an inspection with a defect opens
    // nothing on 4.1.20 and the defect on 4.1.21. A condition history opens nothing on 4.1.20, a
    // named route on 4.2.0 and a dialog on 4.3.10.
    const std::vector<Case> cases = {
        {"open disabled", "4.4.3", false, false, ObjectType_Asset, std::nullopt, ""},
        {"log book", "4.4.3", false, true, ObjectType_LogBook, std::nullopt, "logbook"},
        {"offline", "4.4.3", true, true, ObjectType_Asset, defect, "offline"},
        {"inspection with a defect", "4.1.21", false, true, ObjectType_Inspection, defect, "showObject:77"},
        {"inspection with a defect, old server", "4.1.20", false, true, ObjectType_Inspection, defect, ""},
        {"fleet forecast with a second key", "4.4.3", false, true, ObjectType_FleetForecast, defect, ""},
        {"condition history, old server", "4.1.20", false, true, ObjectType_ConditionHistory, std::nullopt, ""},
        {"condition history, 4.2.0", "4.2.0", false, true, ObjectType_ConditionHistory, std::nullopt, "route:Inspection History"},
        {"condition history, 4.3.10", "4.3.10", false, true, ObjectType_ConditionHistory, std::nullopt, "dialog"},
        {"organisation unit", "4.4.3", false, true, ObjectType_OrganisationUnit, std::nullopt, ""},
        {"filter", "4.4.3", false, true, ObjectType_Filter, std::nullopt, ""},
        {"no ID column", "4.4.3", false, true, ObjectType_None, std::nullopt, ""},
        {"asset", "4.4.3", false, true, ObjectType_Asset, std::nullopt, "showObject:5"},
    };
    // Put back after the loop. The loop itself uses only EXPECT checks, which do not return from
    // the test on failure, so the restoring line is still reached.
    const api::SessionDependencies saved = api::SessionDependencies::current();
    for (const Case &c : cases) {
        testing_support::ScopedSession session(testing_support::connectedSessionModel(
            QUrl(QStringLiteral("https://api.example.org")), QStringLiteral("T"), {.apiVersion = c.version}));
        // A copy of the saved hooks with a single one replaced; the others keep working as before.
        // The replacement refers to the current case, so it must not stay installed after the
        // table of cases is gone.
        api::SessionDependencies offline = saved;
        offline.offlineModeActive = [&c] { return c.offline; };
        api::SessionDependencies::install(offline);
        opened.clear();
        dialogs = 0;
        bool logBook = false;
        CellValue cell;
        cell.objectKey = objectKey(c.type, 5);
        cell.objectKey2 = c.key2;
        cell.openEnabled = c.openEnabled;
        // Set in every case and not just for the log book, so the other cases also prove that
        // their cells leave this action alone.
        cell.logBookAction = [&](QWidget *, const ObjectKey &) { logBook = true; };
        testing_support::runTask(cell.open(&window));
        // Stays empty when nothing was called, which is what the cases with an empty expectation
        // check.
        std::string got;
        if (logBook)
            got = "logbook";
        else if (dialogs)
            got = "dialog";
        else if (!opened.empty() && opened[0].what == "offline")
            got = "offline";
        else if (!opened.empty() && !opened[0].title.empty())
            got = "route:" + opened[0].title;
        else if (!opened.empty())
            got = "showObject:" + std::to_string(opened[0].key->objectKey().int32value());
        EXPECT_EQ(got, c.expected) << c.what;
        // rfind from position 0 is a test for the prefix, so this covers showObject with any ID
        // and leaves out the named routes.
        if (!opened.empty() && c.expected.rfind("showObject", 0) == 0) {
            EXPECT_EQ(opened[0].key->type(), meta::RecordType::Object) << c.what;
        }
        // A dialog from one case would still be a child of window in the next, so each is deleted
        // here. findChildren returns a list of its own, which stays valid while the children go.
        for (QDialog *dialog : window.findChildren<QDialog *>()) {
            EXPECT_EQ(dialog->findChild<QWidget *>(QStringLiteral("inspectionHistoryClose"))->toolTip(),
                      QStringLiteral("Close"));
            delete dialog;
        }
    }
    api::SessionDependencies::install(saved);
}

TEST_F(GridTest, ThePlainTableTicksAssetsOnTheListPageAndSizesItsRowsByMode)
{
    // Only asset 2 is done. It stands on grid row 1, the row that is ticked below, so the tick and
    // the done icon are checked on the same row.
    RecordSetBuilder builder;
    builder.identity(ObjectType_Asset).column("__TITLE").column("Name").column("__DONE", ValueType_Boolean);
    for (int id = 1; id <= 5; ++id)
        builder.row({key(ObjectType_Asset, id), text("A"), text("Asset " + std::to_string(id)), boolean(id == 2)});
    const auto assets = RecordDataSource::create(builder.build());
    const std::vector<GridColumn> columns = gridColumnsOf(*assets);
    testing_support::ScopedSession session(testing_support::connectedSessionModel(
        QUrl(QStringLiteral("https://api.example.org")), QStringLiteral("T"), {}));
    {
        // The compact sizes hold while this state is in scope. The tables made after the block get
        // a row height of 45 and a cell box of 48, against 25 and 32 here.
        widgets::ScopedLayoutState workstation{false, true, widgets::DeviceWidth::Wide};
        MaterialDataTable table({.objectType = ObjectType_Asset, .columns = columns,
                                 .rows = rowsOf(*assets, columns, range(0, 5)), .dataSource = assets},
                                &selection, &window);
        EXPECT_TRUE(table.multiSelect());
        EXPECT_EQ(table.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Select"));
        // Two leading columns, so the data columns start at index 2; the width loop and the taps
        // below count on that.
        EXPECT_EQ(table.gridModel()->leadingColumns(),
                  (std::vector<LeadingColumn>{LeadingColumn::CheckBox, LeadingColumn::DoneIcon}));
        EXPECT_EQ(table.headingHeight(), 35);
        EXPECT_EQ(table.rowHeight(), 25);
        EXPECT_EQ(table.cellBoxHeight(), 32);
        // The columns fit their headings and their cells, drawn 4 in from either edge.
        for (int column = 2; column < table.model()->columnCount(); ++column) {
            // What is left for the text once the 4 on either side is taken off the column width.
            const int room = table.columnWidth(column) - 8;
            for (int row = 0; row < table.model()->rowCount(); ++row) {
                const QModelIndex cell = table.model()->index(row, column);
                const QFontMetrics metrics(cell.data(Qt::FontRole).value<QFont>());
                // elidedText returns the text unchanged when it fits, so equality means that no
                // cell would be cut. The font comes from the cell itself, as a different weight or
                // size would change the measure.
                EXPECT_EQ(metrics.elidedText(cell.data().toString(), Qt::ElideRight, room), cell.data().toString())
                    << "row " << row << ", column " << column;
            }
        }
        // A tap in the check box column toggles the row. Row 1 is asset 2: the first tap puts its
        // key into the controller, and the check state and the row colour follow it; the second
        // tap takes the key out again.
        table.tapCell(table.model()->index(1, 0));
        EXPECT_TRUE(selection.isSelected(objectKey(ObjectType_Asset, 2)));
        EXPECT_EQ(table.model()->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_EQ(table.model()->index(1, 2).data(Qt::BackgroundRole).value<QColor>().rgba(), 0xFFD9CFEBu);
        EXPECT_TRUE(table.model()->index(1, 1).data(RecordGridModel::DoneRole).toBool());
        table.tapCell(table.model()->index(1, 0));
        EXPECT_TRUE(selection.selectedObjectKeys().empty());

        // A tap on a data cell opens the row's object.
        std::vector<int> opened;
        ScopedListDependencies routes({.showObject = [&](QWidget *, const std::string &, const meta::RecordKey &key) {
            opened.push_back(key.objectKey().int32value());
        }});
        // Column 2 is the first data column and row 3 holds asset 4. The tap opens the object and
        // leaves the selection empty, so ticking and opening do not mix.
        table.tapCell(table.model()->index(3, 2));
        EXPECT_EQ(opened, std::vector<int>{4});
        EXPECT_TRUE(selection.selectedObjectKeys().empty());
    }
    // The object type handed to the table decides here, not the asset records behind it: the same
    // rows as an Action list have no multi-selection on the list page.
    MaterialDataTable narrow({.objectType = ObjectType_Action, .columns = columns,
                              .rows = rowsOf(*assets, columns, range(0, 5)), .dataSource = assets},
                             &selection, &window);
    EXPECT_FALSE(narrow.multiSelect()) << "an Action list on the list page";
    EXPECT_EQ(narrow.rowHeight(), 45);
    EXPECT_EQ(narrow.cellBoxHeight(), 48);
    // Not a child of window, so the list page marker is out of reach and only the object page
    // marker applies to the table in it.
    QWidget objectPage;
    ObjectPageMarker marker;
    meta::provide(&objectPage, &marker);
    MaterialDataTable inPage({.objectType = ObjectType_Request, .columns = columns,
                              .rows = rowsOf(*assets, columns, range(0, 5)), .dataSource = assets},
                             &selection, &objectPage);
    EXPECT_TRUE(inPage.multiSelect());
    EXPECT_EQ(inPage.gridModel()->leadingColumns(), std::vector<LeadingColumn>{LeadingColumn::CheckBox})
        << "a Request list never takes the icon column";
}

// The user is contractor 2, who owns the actions with an ID divisible by 3. Both grids have to
// find the owner through the record row: on page 2 grid row 1 is record row 101, so action 102,
// whose cost is shown. Taken as record row 1 it would be action 2 and its cost would be hidden.
TEST_F(GridTest, AContractorSeesTheCostsOfOwnActionsOnPageTwoAndThroughAFilter)
{
    const auto source = builtActions();
    const std::vector<GridColumn> columns = gridColumnsOf(*source);
    testing_support::ScopedSession session(testing_support::connectedSessionModel(
        QUrl(QStringLiteral("https://api.example.org")), QStringLiteral("T"), {.contractorId = 2}));
    // Page 2, and a filtered page of every seventh row.
    std::vector<int> filtered;
    // Record rows 3, 10, 17 and so on to 248, which leaves gaps between neighbouring grid rows.
    for (int row = 3; row < 250; row += 7)
        filtered.push_back(row);
    for (const std::vector<int> &page : {range(100, 200), filtered}) {
        MaterialDataTable plain({.objectType = ObjectType_Action, .columns = columns,
                                 .rows = rowsOf(*source, columns, page), .dataSource = source},
                                &selection, &window);
        RecordDataTableWithResizableColumns resizable({.columns = columns, .rows = rowsOf(*source, columns, page),
                                                       .dataSource = source},
                                                      &selection, &window);
        // A braced list needs one element type, so both grids are cast to the view class they
        // share. The model is then reached by a static cast, which is right only as long as the
        // grids set the record model directly, with no proxy in between.
        for (QAbstractItemView *grid : {static_cast<QAbstractItemView *>(&plain), static_cast<QAbstractItemView *>(&resizable)}) {
            const auto *model = static_cast<const RecordGridModel *>(grid->model());
            // Looked up by its heading because the number of leading columns differs between grids
            // and shifts the index. The heading is the changed caption, while the rule that hides
            // the cost goes by the alias.
            int cost = -1;
            for (int column = 0; column < model->columnCount(); ++column)
                if (model->headerData(column, Qt::Horizontal).toString() == QStringLiteral("Actual cost ($)"))
                    cost = column;
            ASSERT_GE(cost, 0);
            for (int row = 0; row < model->rowCount(); ++row) {
                // The page list turns the grid row into a record row, and adding 1 gives the
                // action's ID.
                const int id = page[std::size_t(row)] + 1;
                const QString text = model->index(row, cost).data().toString();
                // Checked in both directions: a foreign action must have an empty cost and an own
                // action must have one.
                EXPECT_EQ(text.isEmpty(), id % 3 != 0) << grid->objectName().toStdString() << " action " << id;
            }
        }
    }
}

// Page 1 is record rows 0 to 2 and page 2 rows 3 to 5. The grid has two leading columns followed
// by Name and a column without a title, so the section numbers run from 0 to 3.
TEST_F(GridTest, ResizableGridColumnsBoundsAndWidthsThatOutliveAPage)
{
    RecordSetBuilder builder;
    builder.identity(ObjectType_CyclicAction).column("__TITLE").column("Name").column("", ValueType_String)
        .column("__DONE", ValueType_Boolean);
    for (int id = 1; id <= 6; ++id)
        builder.row({key(ObjectType_CyclicAction, id), text("C"), text("Cyclic " + std::to_string(id)), text(""),
                     boolean(false)});
    const auto source = RecordDataSource::create(builder.build());
    const std::vector<GridColumn> columns{{"Name", "Name"}, {"", ""}};
    testing_support::ScopedSession session(testing_support::connectedSessionModel(
        QUrl(QStringLiteral("https://api.example.org")), QStringLiteral("T"), {}));
    RecordDataTableWithResizableColumns grid({.columns = columns, .rows = rowsOf(*source, columns, range(0, 3)),
                                              .dataSource = source},
                                             &selection, &window);
    ASSERT_TRUE(grid.multiSelect());
    ASSERT_EQ(grid.gridModel()->leadingColumns(),
              (std::vector<LeadingColumn>{LeadingColumn::CheckBox, LeadingColumn::DoneIcon}));
    QHeaderView *header = grid.horizontalHeader();
    // Every section has to start within its own bounds, leading columns included.
    for (int column = 0; column < 4; ++column) {
        EXPECT_GE(header->sectionSize(column), grid.bounds(column).minimum) << column;
        EXPECT_LE(header->sectionSize(column), grid.bounds(column).maximum) << column;
    }
    EXPECT_EQ(grid.bounds(0).maximum, 90);
    EXPECT_EQ(grid.bounds(2).minimum, 75);
    EXPECT_EQ(grid.bounds(3).minimum, 40) << "an empty title";
    // A width above the maximum is cut to 700 and not refused. The 300 set next lies within the
    // bounds and is taken as it is.
    header->resizeSection(2, 1000);
    EXPECT_EQ(header->sectionSize(2), 700);
    header->resizeSection(2, 300);
    grid.setRows(rowsOf(*source, columns, range(3, 6)));
    EXPECT_EQ(header->sectionSize(2), 300) << "the width outlives the page";

    // Without rows the check boxes and the icon are left out, and the two data columns remain.
    RecordDataTableWithResizableColumns empty({.columns = columns, .rows = {}, .dataSource = source}, &selection,
                                              &window);
    EXPECT_TRUE(empty.gridModel()->leadingColumns().empty());
    EXPECT_EQ(empty.model()->columnCount(), 2);
}

// The place of a grid can change after it was filled. Its leading columns are then worked out
// again, which shifts every data column, so rows and widths have to move along with their columns
// and not stay at the old index.
TEST_F(GridTest, AGridPlacedInItsPageAfterItsRowsKeepsThemAndTheirWidthsUnderItsNewLeadingColumns)
{
    RecordSetBuilder builder;
    // The names are 12, 24, 36 and 48 letters long, so the last row sets the width of the first
    // column and the short notes keep the second one narrow.
    builder.identity(ObjectType_CyclicAction).column("Name").column("Note");
    for (int id = 1; id <= 4; ++id)
        builder.row({key(ObjectType_CyclicAction, id), text(std::string(std::size_t(id) * 12, 'W')),
                     text("n" + std::to_string(id))});
    const auto source = RecordDataSource::create(builder.build());
    const std::vector<GridColumn> columns{{"Name", "Name"}, {"Note", "Note"}};
    // Made with its rows before its list stands in the page, as the wide list makes it.
    QWidget loose;
    // Owned by its parent widget: first loose, then window once the parent changes. That is why it
    // is made with new and never deleted here.
    auto *grid = new RecordDataTableWithResizableColumns(
        {.columns = columns, .rows = rowsOf(*source, columns, range(0, 4)), .dataSource = source}, &selection, &loose);
    ASSERT_FALSE(grid->multiSelect());
    // The widths are read relative to the count of leading columns, since this count is what
    // changes in the move.
    const int leadingBefore = int(grid->gridModel()->leadingColumns().size());
    const int nameWidth = grid->horizontalHeader()->sectionSize(leadingBefore);
    const int noteWidth = grid->horizontalHeader()->sectionSize(leadingBefore + 1);
    ASSERT_GT(nameWidth, noteWidth) << "the long names widen their column";

    grid->setParent(&window);
    window.show();
    // Qt hides a widget when its parent changes, so showing the window is not enough and the grid
    // needs a show of its own.
    grid->show();
    ASSERT_TRUE(grid->multiSelect());
    const RecordGridModel *model = grid->gridModel();
    const int leading = int(model->leadingColumns().size());
    EXPECT_EQ(model->leadingColumns().front(), LeadingColumn::CheckBox);
    // The rows survive the change of place without being set again, and their texts are read at
    // the new offset.
    ASSERT_EQ(model->rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(model->index(row, leading).data().toString(), QString(12 * (row + 1), QLatin1Char('W'))) << row;
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(leading), nameWidth);
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(leading + 1), noteWidth);

    // Other rows are measured again.
    grid->setRows(rowsOf(*source, columns, range(0, 1)));
    // Only the 12-letter name is left, so the column shrinks. A width that was measured gives way
    // to new rows, while one set on the header, as in the test before, stays.
    EXPECT_LT(grid->horizontalHeader()->sectionSize(leading), nameWidth);
    EXPECT_EQ(grid->gridModel()->rowCount(), 1);
}

// One row that is not saved yet is enough to give the whole grid its stash column; the role then
// tells row by row which of them it is.
TEST_F(GridTest, StashedRowsTakeTheStashColumnAndSimpleGridsTheClickCursor)
{
    RecordSetBuilder builder;
    builder.identity(ObjectType_Defect).column("__TITLE").column("Name");
    builder.row({key(ObjectType_Defect, 1), text("D"), text("Saved")});
    builder.row({key(ObjectType_Defect, 2), text("D"), text("Not saved yet")});
    const auto source = RecordDataSource::create(builder.build());
    const std::vector<GridColumn> columns{{"Name", "Name"}};
    // Changed after building, because each cell carries its own copy of the object key. All cells
    // of row 1 need the new key for the row to count as one object.
    std::vector<GridRow> rows = rowsOf(*source, columns, range(0, 2));
    // A new object not saved yet is keyed by its creation time.
    for (CellValue &cell : rows[1])
        cell.objectKey.mutable_timestampvalue()->set_seconds(1700000000);
    testing_support::ScopedSession session(testing_support::connectedSessionModel(
        QUrl(QStringLiteral("https://api.example.org")), QStringLiteral("T"), {}));
    // With GridPlace{} the grid stands on neither a list page nor an object page, so no check
    // boxes or done icon join the stash column.
    RecordDataTableWithResizableColumns grid({.columns = columns, .rows = rows, .dataSource = source,
                                              .simple = true, .place = GridPlace{}},
                                             &selection, &window);
    ASSERT_EQ(grid.gridModel()->leadingColumns(), std::vector<LeadingColumn>{LeadingColumn::Stash});
    EXPECT_FALSE(grid.model()->index(0, 0).data(RecordGridModel::StashedRole).toBool());
    EXPECT_TRUE(grid.model()->index(1, 0).data(RecordGridModel::StashedRole).toBool());
    EXPECT_EQ(grid.bounds(0).minimum, 80);
    EXPECT_EQ(grid.viewport()->cursor().shape(), Qt::PointingHandCursor);
    // The same grid without the simple flag, to show that the hand cursor comes from the flag and
    // not from the rows.
    RecordDataTableWithResizableColumns normal({.columns = columns, .rows = rows, .dataSource = source,
                                                .place = GridPlace{}},
                                               &selection, &window);
    EXPECT_EQ(normal.viewport()->cursor().shape(), Qt::ArrowCursor);
}

// With no rows to measure, the headings alone set the widths. A title may break between words, so
// the longest word has to fit and not the whole title: "Actual cost ($)" counts as three words.
TEST_F(GridTest, AnEmptySortedGridLeavesRoomForEachHeaderWordAndItsArrow)
{
    const auto source = builtActions(5);
    testing_support::ScopedSession session(testing_support::connectedSessionModel(
        QUrl(QStringLiteral("https://api.example.org")), QStringLiteral("T"), {}));
    // Sorted before the grid is made, so that it already has a sort column when it works out its
    // widths.
    testing_support::runTask(source->resortList(SortParameters{"Actions", "Description", true}));
    const std::vector<GridColumn> columns = gridColumnsOf(*source);
    RecordDataTableWithResizableColumns grid({.columns = columns, .rows = {}, .dataSource = source}, &selection,
                                             &window);
    // The check measures with 15 pixels in semi-bold. If the heading's font changes, these two
    // values have to follow, or the comparison says nothing about what is drawn.
    QFont font = grid.horizontalHeader()->font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(font);
    // Keeps the test from passing on a loop that never met the sorted column.
    bool sawDescription = false;
    for (int column = 0; column < grid.model()->columnCount(); ++column) {
        const QString title = grid.model()->headerData(column, Qt::Horizontal).toString();
        sawDescription = sawDescription || title == QStringLiteral("Description");
        // The room asked for is the word itself, 4 on either side and 24 for the sort arrow.
        for (const QString &word : title.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            EXPECT_GE(grid.horizontalHeader()->sectionSize(column), metrics.horizontalAdvance(word) + 8 + 24)
                << title.toStdString() << ": the word is cut";
    }
    EXPECT_TRUE(sawDescription);
}

// A tap on a heading asks for a sort through onSort and blocks resizing for four seconds. The
// callback here just records the request, so the source stays sorted by Description ascending and
// every tap is judged against that.
TEST_F(GridTest, AHeaderTapSortsByTheAliasAndPausesResizing)
{
    const auto source = builtActions(5);
    testing_support::ScopedSession session(testing_support::connectedSessionModel(
        QUrl(QStringLiteral("https://api.example.org")), QStringLiteral("T"), {}));
    testing_support::runTask(source->resortList(SortParameters{"Actions", "Description", true}));
    const std::vector<GridColumn> columns = gridColumnsOf(*source);
    std::vector<SortParameters> asked;
    // Time moves only when the test advances it, so the four seconds pass at once and the edge can
    // be checked exactly. It is declared before the grid and outlives it.
    testing_support::FakeClock clock;
    RecordDataTableWithResizableColumns grid({.columns = columns, .rows = rowsOf(*source, columns, range(0, 5)),
                                              .dataSource = source,
                                              .onSort = [&](SortParameters p) { asked.push_back(p); }},
                                             &selection, &window);
    const int leading = int(grid.gridModel()->leadingColumns().size());
    ASSERT_EQ(leading, 1) << "the done icon";
    // The request carries the alias "Actual Cost" and not the caption, as the sort has to name the
    // column and not its heading.
    grid.tapHeader(leading + 1); // "Actual cost ($)"
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].column, "Actual Cost");
    EXPECT_TRUE(asked[0].ascending) << "another column keeps the order";
    EXPECT_FALSE(grid.resizingAllowed());
    EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(leading), QHeaderView::Fixed);
    // 3900 milliseconds are still inside the pause, and the 100 that follow complete the 4000 at
    // which it ends.
    clock.advance(std::chrono::milliseconds(3900));
    EXPECT_FALSE(grid.resizingAllowed());
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(grid.resizingAllowed());
    // Description is still the source's sort column, ascending, so a tap on it asks for the same
    // column descending.
    grid.tapHeader(leading); // the current sort column
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].column, "Description");
    EXPECT_FALSE(asked[1].ascending);
    // Lets the pause from the last tap run out. Otherwise the check below could not tell whether
    // the tap on the leading column had started a new one.
    clock.advance(std::chrono::seconds(4));
    grid.tapHeader(0);
    EXPECT_EQ(asked.size(), 2u) << "an extra column's header";
    EXPECT_TRUE(grid.resizingAllowed());

    // Shares the list of requests with the first grid, so an unchanged count of 2 means that the
    // simple grid asked for nothing. It starts no pause either.
    RecordDataTableWithResizableColumns simple({.columns = columns, .rows = rowsOf(*source, columns, range(0, 5)),
                                                .dataSource = source,
                                                .onSort = [&](SortParameters p) { asked.push_back(p); },
                                                .simple = true},
                                               &selection, &window);
    simple.tapHeader(leading);
    EXPECT_EQ(asked.size(), 2u) << "no header sort in simple mode";
    EXPECT_TRUE(simple.resizingAllowed());
}

// In a simple grid a column named Notes may grow past the usual maximum of 700 to fill the width,
// but only while the grid has few columns: it does with 5 and does not with 7.
TEST_F(GridTest, SimpleGridsFillANotesColumnAndFreezeLeadingColumns)
{
    // Builds a single record with count text columns. Column 1 is always Notes and the others are
    // Field0, Field2 and so on, so the tests find Notes one past the leading columns.
    const auto withColumns = [](int count, ObjectType type) {
        RecordSetBuilder builder;
        builder.identity(type);
        for (int column = 0; column < count; ++column)
            builder.column(column == 1 ? "Notes" : "Field" + std::to_string(column));
        std::vector<AnyValue> cells{key(type, 1)};
        for (int column = 0; column < count; ++column)
            cells.push_back(text("x"));
        builder.row(cells);
        return RecordDataSource::create(builder.build());
    };
    window.resize(1600, 400);
    for (const auto &[count, fills] : {std::pair{5, true}, std::pair{7, false}}) {
        const auto source = withColumns(count, ObjectType_Asset);
        const std::vector<GridColumn> columns = gridColumnsOf(*source);
        RecordDataTableWithResizableColumns grid({.columns = columns, .rows = rowsOf(*source, columns, range(0, 1)),
                                                  .dataSource = source, .simple = true},
                                                 &selection, &window);
        // 1600 is far more than five short columns need, so there is room to fill. The events are
        // processed before measuring, so that the new size has reached the header.
        grid.resize(1600, 400);
        window.show();
        testing_support::processPendingEvents();
        const int notes = int(grid.gridModel()->leadingColumns().size()) + 1;
        // Both directions in one line: wider than 700 exactly when the case says that the column
        // fills.
        EXPECT_EQ(grid.horizontalHeader()->sectionSize(notes) > 700, fills) << count << " columns";
        EXPECT_EQ(grid.frozenColumns(), 1);
        window.hide();
    }
    // The number of frozen columns goes by the object type: three for inspections, where the asset
    // grids above have one.
    const auto inspections = withColumns(4, ObjectType_Inspection);
    const std::vector<GridColumn> columns = gridColumnsOf(*inspections);
    RecordDataTableWithResizableColumns grid({.columns = columns, .rows = rowsOf(*inspections, columns, range(0, 1)),
                                              .dataSource = inspections, .simple = true},
                                             &selection, &window);
    EXPECT_EQ(grid.frozenColumns(), 3);
}

// The leading cell offers either a comment button or a task menu, chosen by the CommentsOnly flag.
// Seven fields stand before the flag, which puts it at data index 7, and the leading column makes
// that position 8, where the rule looks for it.
TEST_F(GridTest, ValuationTransactionsLeadWithTheirTasksAndSelectNothing)
{
    RecordSetBuilder builder;
    builder.identity(ObjectType_ValuationTransaction);
    for (int column = 0; column < 7; ++column)
        builder.column("Field" + std::to_string(column));
    builder.column("CommentsOnly", ValueType_Boolean);
    builder.row({key(ObjectType_ValuationTransaction, 1), text("a"), text("b"), text("c"), text("d"), text("e"), text("f"),
                 text("g"), boolean(true)});
    // Only one text is given, so this row has no flag and falls back to the task menu.
    builder.row({key(ObjectType_ValuationTransaction, 2), text("a")});
    const auto source = RecordDataSource::create(builder.build());
    const std::vector<GridColumn> columns = gridColumnsOf(*source);
    std::vector<std::string> commands;
    // Writes each call down as command, caption, caller's type parameter and record ID. Returning
    // false tells the grid that the command is not registered, so the test also covers how the
    // grid goes on after that.
    ScopedListDependencies registry({.runRecordCommand = [&](QWidget *, const std::string &id, const std::string &caption,
                                                             const meta::RecordKey &caller) {
        commands.push_back(id + "/" + caption + "/" + caller.typeParameter() + "/" +
                           std::to_string(caller.objectKey().int32value()));
        return false;
    }});
    testing_support::ScopedSession session(testing_support::connectedSessionModel(
        QUrl(QStringLiteral("https://api.example.org")), QStringLiteral("T"), {}));
    RecordDataTableWithResizableColumns grid({.columns = columns, .rows = rowsOf(*source, columns, range(0, 2)),
                                              .dataSource = source},
                                             &selection, &window);
    // The window is a list page, and still this type gets no multi-selection.
    EXPECT_FALSE(grid.multiSelect());
    ASSERT_EQ(grid.gridModel()->leadingColumns(), std::vector<LeadingColumn>{LeadingColumn::Valuation});
    EXPECT_EQ(grid.bounds(0).minimum, 30);
    EXPECT_EQ(grid.bounds(0).maximum, 40);
    EXPECT_TRUE(grid.model()->index(0, 0).data(RecordGridModel::CommentButtonRole).toBool());
    EXPECT_FALSE(grid.model()->index(1, 0).data(RecordGridModel::CommentButtonRole).toBool()) << "a short row";

    // Row 0 has the flag set, so the tap runs the comment command directly and no menu comes up.
    // The caller's type parameter is rollback_transactions even for this command.
    grid.tapCell(grid.model()->index(0, 0));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], "add_transactions_comment/Add comment/rollback_transactions/1");
    // Filled by the signal while tapCell runs. The menu is then used after the call has returned,
    // so showing it must not block.
    QMenu *menu = nullptr;
    QObject::connect(&grid, &RecordGridView::taskMenuShown, [&](QMenu *m) { menu = m; });
    grid.tapCell(grid.model()->index(1, 0));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Rollback Transaction"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Add Comment"));
    // The caption handed to the command is in the plural, while the text of the menu entry is in
    // the singular, so the two are checked apart.
    menu->actions()[0]->trigger();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1], "rollback_transactions/Rollback Transactions/rollback_transactions/2");
    EXPECT_FALSE(menu->isVisible()) << "an unregistered command still closes the menu";
}

// The controller holds the selection for the whole list and the grid shows the part that falls on
// its page. Changing the page must neither drop keys of other pages nor select rows that merely
// stand in the same place.
TEST_F(GridTest, TheGridSelectionFollowsTheControllerAcrossPages)
{
    RecordSetBuilder builder;
    builder.identity(ObjectType_CyclicAction).column("__TITLE").column("Name").column("__CyclicAssetID", ValueType_Int32);
    // Rows 0 and 1: one cyclic action on two assets.
    builder.row({key(ObjectType_CyclicAction, 1), text("C"), text("On 3"), integer(3)});
    // Has the same own key as the record before it, so only the asset tells these two rows apart.
    // The seven records make page 1 with rows 0 to 3 and page 2 with rows 4 to 6.
    builder.row({key(ObjectType_CyclicAction, 1), text("C"), text("On 4"), integer(4)});
    for (int id = 2; id <= 6; ++id)
        builder.row({key(ObjectType_CyclicAction, id), text("C"), text("Other"), integer(10 + id)});
    const auto source = RecordDataSource::create(builder.build());
    const std::vector<GridColumn> columns{{"Name", "Name"}};
    const auto second = [&](int row) -> std::optional<ObjectKey> {
        // The asset's ID is read from a hidden column by record row and wrapped as a cyclic action
        // key. A missing value becomes 0.
        return objectKey(ObjectType_CyclicAction, source->get(row, "__CyclicAssetID")->value ? std::stoi(source->get(row, "__CyclicAssetID")->value->formattedValue()) : 0);
    };
    testing_support::ScopedSession session(testing_support::connectedSessionModel(
        QUrl(QStringLiteral("https://api.example.org")), QStringLiteral("T"), {}));
    RecordDataTableWithResizableColumns grid({.columns = columns, .rows = rowsOf(*source, columns, range(0, 4), second),
                                              .dataSource = source},
                                             &selection, &window);
    window.resize(800, 400);
    grid.resize(800, 400);
    window.show();
    // The clicks below go to positions on the screen, so the window has to be laid out and exposed
    // before they are worked out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int name = int(grid.gridModel()->leadingColumns().size());
    // A real mouse click on the first data column, so it passes through the view's own selection
    // handling and not through tapCell.
    const auto click = [&](int row) {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(row, name)).center());
    };
    // Plain clicks add up in this grid: rows 0, 1 and 2 give three keys, and the first two of them
    // differ only by asset. With row 3 left out, the page is at Some.
    click(0);
    EXPECT_EQ(selection.selectedObjectKeys().size(), 1u);
    EXPECT_FALSE(grid.gridModel()->isRowSelected(1)) << "the same cyclic action on another asset";
    click(1);
    click(2);
    EXPECT_EQ(selection.selectedObjectKeys().size(), 3u);
    EXPECT_EQ(grid.selectAll(), SelectAllState::Some);

    // Page 2 keeps page 1's keys; ticking and unticking there touches its own rows only.
    grid.setRows(rowsOf(*source, columns, range(4, 7), second));
    // Rows 0 to 2 were selected on page 1, so a selection kept by position would show up here on
    // other records.
    EXPECT_FALSE(grid.selectionModel()->hasSelection());
    click(0);
    EXPECT_EQ(selection.selectedObjectKeys().size(), 4u);
    click(0);
    EXPECT_EQ(selection.selectedObjectKeys().size(), 3u);
    // Adds the three rows of page 2 to the three keys of page 1, which makes six. The state is All
    // although row 3 of page 1 is not selected, because it is worked out for the rows of the page.
    grid.tapSelectAll();
    EXPECT_EQ(grid.selectAll(), SelectAllState::All);
    EXPECT_EQ(selection.selectedObjectKeys().size(), 6u);
    grid.setRows(rowsOf(*source, columns, range(0, 4), second));
    // Back on page 1, the three rows are selected again from the keys in the controller.
    EXPECT_EQ(grid.selectionModel()->selectedRows().size(), 3);

    // Cleared elsewhere: the grid follows after the frame.
    selection.clearListOnDispose();
    // The grid's own selection is brought in line later and not inside the call, so the events
    // have to run before it is checked.
    testing_support::processPendingEvents();
    EXPECT_FALSE(grid.selectionModel()->hasSelection());
    testing_support::saveScreenshot(&window, QStringLiteral("record_grid_resizable_cyclic"));
}

// Without multi-selection a click on the selected row takes the selection away, which plain single
// selection in Qt does not do.
TEST_F(GridTest, ASecondTapOnTheSelectedRowClearsASingleSelection)
{
    const auto source = builtActions(4);
    const std::vector<GridColumn> columns = gridColumnsOf(*source);
    testing_support::ScopedSession session(testing_support::connectedSessionModel(
        QUrl(QStringLiteral("https://api.example.org")), QStringLiteral("T"), {}));
    // Has no page marker, and the grid also gets an empty place, so an Action grid is not
    // multi-select here.
    QWidget elsewhere;
    RecordDataTableWithResizableColumns grid({.columns = columns, .rows = rowsOf(*source, columns, range(0, 4)),
                                              .dataSource = source, .place = GridPlace{}},
                                             &selection, &elsewhere);
    ASSERT_FALSE(grid.multiSelect());
    elsewhere.resize(800, 300);
    grid.resize(800, 300);
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
    const QPoint at = grid.visualRect(grid.model()->index(1, 2)).center();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(grid.selectionModel()->selectedRows().size(), 1);
    // The same point again, so the click meets the row that the first one selected.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(grid.selectionModel()->hasSelection());
}

// Makes four pictures, one for each mix of grid and theme, all with action 2 ticked and row 4
// hovered. The pictures are saved and not compared; the only check is that the window came up.
TEST_F(GridTest, ScreenshotsOfBothGridsLightAndDark)
{
    const auto source = builtActions(12);
    const std::vector<GridColumn> columns = gridColumnsOf(*source);
    testing_support::ScopedSession session(testing_support::connectedSessionModel(
        QUrl(QStringLiteral("https://api.example.org")), QStringLiteral("T"), {}));
    widgets::ScopedLayoutState workstation{false, true, widgets::DeviceWidth::Wide};
    selection.addRemoveObjectKeysOnSelection(objectKey(ObjectType_Action, 2));
    for (const bool dark : {false, true}) {
        // Set before the grids of this round are made, so they are drawn in the right theme from
        // the start.
        setSetting(meta::ISettingPtr(meta::turnOnDarkMode()->update(dark)));
        for (const bool resizable : {false, true}) {
            QWidget frame;
            // The object page marker gives both grids multi-selection. Under the list page marker
            // the plain table would have none for actions, and the tick would not show.
            ObjectPageMarker marker;
            meta::provide(&frame, &marker);
            frame.resize(760, 360);
            // Each pass has a frame of its own that owns the grid, so nothing carries over to the
            // next picture except the shared selection.
            RecordGridView *grid = nullptr;
            if (resizable)
                grid = new RecordDataTableWithResizableColumns(
                    {.columns = columns, .rows = rowsOf(*source, columns, range(0, 12)), .dataSource = source},
                    &selection, &frame);
            else
                grid = new MaterialDataTable({.objectType = ObjectType_Action, .columns = columns,
                                              .rows = rowsOf(*source, columns, range(0, 12)), .dataSource = source},
                                             &selection, &frame);
            grid->resize(frame.size());
            frame.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
            grid->gridModel()->setHoveredRow(4);
            testing_support::processPendingEvents();
            testing_support::saveScreenshot(&frame, QStringLiteral("record_grid_%1_%2")
                                                        .arg(resizable ? QStringLiteral("resizable") : QStringLiteral("plain"),
                                                             dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
}

// Against the fixture server.
class GridFixtureTest : public GridTest {
protected:
    // The server is shared between tests, so each one starts by clearing what the last one left
    // there. The reference is already bound, as members are set up before the constructor's body
    // runs.
    GridFixtureTest() { server.reset(); }
    // The poster installed below writes into notices, so the former one goes back here, before the
    // members are destroyed.
    ~GridFixtureTest() override { api::setInfoNotificationPoster(previousPoster); }

    FixtureServer &server = FixtureServer::shared();
    std::vector<QString> notices;
    // Installing the new poster returns the old one, which is kept for the destructor. It stands
    // after notices because the poster uses that list.
    api::InfoNotificationPoster previousPoster =
        api::setInfoNotificationPoster([this](const api::InfoNotification &n) { notices.push_back(n.message); });
};

// Opening a cyclic action needs the asset in the second key and then an answer from the server.
// The test goes through a missing asset, a failed call, a good call and an unknown action; only
// the good call may open the dialog.
TEST_F(GridFixtureTest, CyclicActionDetailsNeedAnAssetAndAnAnswer)
{
    testing_support::FixtureSession session(server);
    std::vector<std::string> dialogs;
    // Keeps the callback handed to the dialog, so the test can play the part of the user who saves
    // later.
    std::function<void()> save;
    ScopedListDependencies routes({.cyclicActionDetails = [&](QWidget *, const GetCyclicActionDetailsResponse &details,
                                                              const ObjectKey &asset, const std::vector<ObjectKey> &selected,
                                                              std::function<void()> onSaved) {
        // std::to_string writes a double with six decimals, which is why a duration of 2.5 is
        // expected as "2.500000".
        dialogs.push_back(std::to_string(details.details().standardactionduration().value()) + " asset " +
                          std::to_string(asset.int32value()) + " of " + std::to_string(selected.size()));
        save = std::move(onSaved);
    }});
    int refreshes = 0;
    CellValue cell;
    cell.objectKey = objectKey(ObjectType_CyclicAction, 1);
    cell.refreshList = [&] { ++refreshes; };

    // The cell has no second key yet. The user gets a notice, and the empty journal shows that no
    // request went out.
    testing_support::runTask(cell.open(&window));
    EXPECT_EQ(notices, std::vector<QString>{QStringLiteral("Asset information not available")});
    EXPECT_TRUE(server.journal(QStringLiteral("ActionService/GetCyclicActionDetails")).isEmpty());

    notices.clear();
    cell.objectKey2 = objectKey(ObjectType_CyclicAction, 4);
    // Makes the server answer the next call with an error status. The open after that succeeds
    // without the fault being removed, so it applies to one call.
    server.control("POST", QStringLiteral("faults"),
                   QJsonObject{{"method", "ActionService/GetCyclicActionDetails"}, {"kind", "status"}, {"code", 13}});
    testing_support::runTask(cell.open(&window));
    EXPECT_EQ(notices, std::vector<QString>{QStringLiteral("Failed to load cyclic action details")});

    notices.clear();
    // Clears the failed call from the journal, so that the count of 1 below stands for the good
    // call alone.
    server.control("DELETE", QStringLiteral("journal"));
    testing_support::runTask(cell.open(&window));
    EXPECT_TRUE(notices.empty());
    const QJsonArray calls = server.journal(QStringLiteral("ActionService/GetCyclicActionDetails"));
    ASSERT_EQ(calls.size(), 1);
    // The asset ID is taken from the second key and the action from the own key, so swapped keys
    // would show up as 1 and 4 in the wrong places.
    EXPECT_EQ(calls[0][QStringLiteral("request")][QStringLiteral("AssetID")].toInt(), 4);
    EXPECT_EQ(calls[0][QStringLiteral("request")][QStringLiteral("CyclicActionObjectKey")][QStringLiteral("int32Value")].toInt(), 1);
    // The list of selected keys has one entry, although nothing was ticked.
    ASSERT_EQ(dialogs, std::vector<std::string>{"2.500000 asset 4 of 1"});
    // The list is refreshed when the dialog reports a save. The count is exactly 1 afterwards, so
    // opening the dialog had not refreshed it.
    save();
    EXPECT_EQ(refreshes, 1);

    notices.clear();
    // The server does not find this action, and the user sees the same notice as for a failed
    // call.
    cell.objectKey = objectKey(ObjectType_CyclicAction, 2);
    testing_support::runTask(cell.open(&window));
    EXPECT_EQ(notices, std::vector<QString>{QStringLiteral("Failed to load cyclic action details")}) << "not found";
}

// The same rule as in the test with built rows, here with records and a login from the fixture
// server, so the hidden contractor column has to arrive with the answer for the rule to work.
TEST_F(GridFixtureTest, TheContractorUserSeesTheCostsOfContractorTwosActionsOnly)
{
    testing_support::FixtureSession session(
        server, {.username = QStringLiteral("contractor@harbourside.test"), .contractorId = 2});
    const auto found = testing_support::runTask(query::ContextQuery::forContext("Actions").fetchView(1, 3000));
    // Stops here when there is no answer, as the lines after it dereference the result.
    ASSERT_TRUE(found.value()) << "no actions";
    const auto source = RecordDataSource::create(found.value()->recordset());
    const std::vector<GridColumn> columns = gridColumnsOf(*source);
    // Made once from all records and handed to both grids, so they are judged on the same cells.
    const std::vector<GridRow> rows = rowsOf(*source, columns, range(0, source->count()));
    MaterialDataTable plain({.objectType = ObjectType_Action, .columns = columns, .rows = rows, .dataSource = source},
                            &selection, &window);
    RecordDataTableWithResizableColumns resizable({.columns = columns, .rows = rows, .dataSource = source}, &selection,
                                                  &window);
    for (const RecordGridView *grid : {static_cast<const RecordGridView *>(&plain), static_cast<const RecordGridView *>(&resizable)}) {
        const RecordGridModel *model = grid->gridModel();
        int cost = -1;
        // The heading is "Actual Cost" here, as the server's caption is left as it came.
        for (int column = 0; column < model->columnCount(); ++column)
            if (model->headerData(column, Qt::Horizontal).toString() == QStringLiteral("Actual Cost"))
                cost = column;
        ASSERT_GE(cost, 0);
        int shown = 0;
        int hidden = 0;
        for (int row = 0; row < model->rowCount(); ++row) {
            // Read from the source through the record row and not from the grid, so the
            // expectation does not depend on the code under test.
            const bool ownAction = source->cell(model->rowValue(row)->recordRow, "__ContractorID", 0)->int32value() == 2;
            const bool visible = !model->index(row, cost).data().toString().isEmpty();
            EXPECT_EQ(visible, ownAction) << grid->objectName().toStdString() << " row " << row;
            // A bool adds as 0 or 1, so each row counts towards exactly one of the two sums.
            shown += visible;
            hidden += !visible;
        }
        // With only own or only foreign actions the loop would pass without testing the other half
        // of the rule, so at least one of each is required.
        EXPECT_GE(shown, 1) << "the contractor's own actions show their costs";
        EXPECT_GE(hidden, 1) << "the other actions hide theirs";
    }
}

} // namespace
