// The layer editors on the offscreen platform over a fake record controller: the grid with its
// move panel and "User Views" dialog, the list with the "Map View Configuration" dialog, and
// the choice between them by the server's version.
#include "map/layer_editor/map_view_filter_views.h"

#include "support/api_version_gate_scope.h"
#include "support/fake_record_controller.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include "form/growing_text_edit.h"
#include "form/text_field_cell.h"
#include "lists/datatable/custom_data_table.h"
#include "lists/list_item_tile.h"
#include "meta/metadata/form_attribute.h"
#include "meta/records/field_state.h"
#include "meta/values/object_value.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/dialogs/responsive_dialog_view.h"
#include "widgets/display/move_up_down_panel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace layer_editor_gui {

using namespace map;
using testing_support::processPendingEvents;
using testing_support::waitFor;

// Leaves `order` unset when it is given `nullopt`. The tests below check `has_order()`, so a layer
// without an order must stay distinct from one whose order is 0.
MapViewFilter layer(int id, std::optional<int> order, int min = 10, int max = 21)
{
    MapViewFilter l;
    l.set_filterid(id);
    l.set_canselectitems(true);
    if (order)
        l.set_order(*order);
    l.set_minzoomlevel(min);
    l.set_maxzoomlevel(max);
    return l;
}

// Makes an entry of the list of views a user can pick from. It is tied to a layer only by having
// the same filter id.
Filter view(int id, const std::string &name, const std::string &context)
{
    Filter f;
    f.set_filterid(id);
    f.set_filtername(name);
    f.set_context(context);
    return f;
}

// The position of each view matters: the list editor shows one item per view in this sequence, so
// `items()[0]` is view 12 and `items()[2]` is view 21. Reordering these breaks the indexes used
// below.
const std::vector<Filter> kViews{view(12, "Pumps in poor condition", "Assets"), view(40, "Mains and valves", "Assets"),
                                 view(21, "Open actions", "Actions"), view(30, "Open defects", "Defects")};

// Members are destroyed in reverse order, so `window` goes first and takes the editor in it along,
// while the `state` and `controller` that editor was built on still exist. Keep `window` declared
// after them.
struct Form {
    std::shared_ptr<testing_support::FakeRecordController> controller;
    std::unique_ptr<testing_support::ScopedRecordStateFeed> feed;
    std::unique_ptr<meta::FieldState> state;
    QWidget window;
    // Initialised after `window`, which owns it as its parent, so the raw pointer needs no delete.
    QVBoxLayout *layout = new QVBoxLayout(&window);

    explicit Form(std::vector<MapViewFilter> layers)
    {
        auto list = std::make_shared<LayerList>();
        // `add_items()` returns the new element in the list, and the assignment copies the layer
        // into it.
        for (const MapViewFilter &l : layers)
            *list->add_items() = l;
        controller = testing_support::FakeRecordController::withFields(
            {{"Filters", meta::ObjectValue::of<LayerList>(list)}});
        feed = std::make_unique<testing_support::ScopedRecordStateFeed>(controller);
        // The attribute carries the same name, "Filters", as the field put in the controller
        // above. That shared name is what ties the state to the layer list.
        state = std::make_unique<meta::FieldState>(
            meta::Field(meta::FormAttribute::makeInline("Filters", miravolt_api::ValueType_Unknown, "Filters",
                                                        {.objectType = miravolt_api::ObjectType_MapView})),
            controller);
        window.resize(1400, 620);
    }
    // Adding the editor to the layout makes it a child of `window`, which then owns it. That is
    // why the tests create editors with a plain `new`. The events are processed so that the
    // widgets have their geometry before a click aims at their centre.
    void show(QWidget *editor)
    {
        layout->addWidget(editor);
        window.show();
        processPendingEvents();
    }
    // Reads the field afresh on each call and returns the ids in stored order, so one comparison
    // covers both membership and order. A field without a list gives an empty vector, the same as
    // an empty list.
    std::vector<int> written() const
    {
        const LayerListPtr current = layerFieldAccess(*state, controller).current();
        std::vector<int> ids;
        if (current)
            for (const MapViewFilter &l : current->items())
                ids.push_back(l.filterid());
        return ids;
    }
    LayerListPtr current() const { return layerFieldAccess(*state, controller).current(); }
};

void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Dialogs are windows of their own, so the search runs over the top-level widgets instead of the
// children of `Form::window`. Hidden widgets are skipped, so a dialog that is closed but not yet
// deleted no longer counts. It returns null when nothing matches, which lets `waitFor` poll for
// both opening and closing.
template <typename T>
T *shownChild(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible())
            for (T *found : top->findChildren<T *>(name))
                if (found->isVisible())
                    return found;
    return nullptr;
}

TEST(MapViewFilterGridViewGui, RowsMovePanelAndUserViewsDialog)
{
    Form form({layer(12, std::nullopt), layer(40, 1, 15)});
    auto *grid = new MapViewFilterGridView(*form.state, form.controller, kViews);
    form.show(grid);
    ASSERT_EQ(grid->rules().rows().size(), 2u);
    widgets::MoveUpDownPanel *panel = grid->movePanel();
    // No row is current yet, so there is nothing for the panel to move.
    EXPECT_FALSE(panel->button(1)->isEnabled());
    EXPECT_FALSE(panel->button(2)->isEnabled());

    // The last row's marker makes it current: blue, and it can move up only.
    QWidget *marker = nullptr;
    waitFor([&] { return (marker = grid->findChild<QWidget *>("currentRow_40")) != nullptr; });
    click(marker);
    // Waits for the panel as well as the current row, since the buttons are checked right after.
    waitFor([&] { return grid->rules().currentRow() == 40 && panel->button(1)->isEnabled(); });
    EXPECT_TRUE(panel->button(0)->isEnabled());
    EXPECT_FALSE(panel->button(2)->isEnabled());
    EXPECT_FALSE(panel->button(3)->isEnabled());
    // Index 1 is the row of layer 40, the second one. The assertion stops the test before the next
    // line dereferences a missing style.
    ASSERT_TRUE(grid->table()->options().rowStyle(1));
    EXPECT_EQ(grid->table()->options().rowStyle(1)->color.rgba(), kCurrentRowColour);
    testing_support::saveScreenshot(&form.window, "map_view_filter_grid");

    // Layer 40 goes from second to first. With two rows, one step up and a move to the top give
    // the same result.
    click(panel->button(0));
    EXPECT_EQ(form.written(), (std::vector<int>{40, 12}));
    // Order numbers belong to the place and not to the layer: 40 came with order 1 and has none
    // now that it is first, while 12 had none and takes 1 in second place.
    EXPECT_FALSE(form.current()->items(0).has_order());
    EXPECT_EQ(form.current()->items(1).order(), 1);

    // "User Views": tick "Open actions", then "Ok".
    grid->editUserViewsDialog();
    widgets::ResponsiveDialogView *dialog = nullptr;
    waitFor([&] { return (dialog = shownChild<widgets::ResponsiveDialogView>("UserViewsDialog")) != nullptr; });
    MapViewFilterItem *actions = nullptr;
    waitFor([&] { return (actions = dialog->findChild<MapViewFilterItem *>("MapViewFilterItem_21")) != nullptr; });
    // View 21 is not among the form's layers, so it starts without a tick.
    EXPECT_FALSE(actions->selected());
    actions->tapCheckBox();
    waitFor([&] {
        // Looks the item up again by name instead of reusing `actions`, so the check holds even if
        // the tick makes the dialog rebuild its items.
        auto *again = dialog->findChild<MapViewFilterItem *>("MapViewFilterItem_21");
        return again && again->selected();
    });
    testing_support::saveScreenshot(dialog->window(), "map_view_filter_user_views_dialog");
    auto *ok = dialog->findChild<QAbstractButton *>();
    // The caption may be the button's text or just its accessible name, so both are compared. If
    // several match, the last one is taken.
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
        if (button->text() == QStringLiteral("Ok") || button->accessibleName() == QStringLiteral("Ok"))
            ok = button;
    ASSERT_TRUE(ok);
    click(ok);
    // The newly ticked view is appended behind the moved rows: {40, 12} becomes {40, 12, 21}.
    waitFor([&] { return form.written() == std::vector<int>{40, 12, 21}; });
    EXPECT_EQ(grid->rules().rows().size(), 3u);
}

TEST(MapViewFilterGridViewGui, TabCommitsTheCellAndMovesTheFocusNowhere)
{
    Form form({layer(12, std::nullopt, 10, 15)});
    auto *grid = new MapViewFilterGridView(*form.state, form.controller, kViews);
    form.show(grid);
    // Qt gives keyboard focus only within the active window, so without this the wait for
    // `hasFocus()` below would not succeed.
    form.window.activateWindow();
    QApplication::setActiveWindow(&form.window);
    form::BuildTextFieldCell *maximum = nullptr;
    // The cell is recognised by its text: with a range of 10 to 15, "15" is the maximum.
    waitFor([&] {
        for (auto *cell : grid->findChildren<form::BuildTextFieldCell *>())
            if (cell->textController().text() == QStringLiteral("15"))
                maximum = cell;
        return maximum != nullptr;
    });
    form::GrowingTextEdit *editor = maximum->editor();
    editor->setFocus();
    waitFor([&] { return editor->hasFocus(); });
    // Selecting everything makes the typed "8" replace "15" instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("8"));
    // A maximum of 8 is below the minimum of 10, so the minimum is pulled down to 8. This happens
    // in the editor's own rules while typing, and the stored list still has the old values until
    // Tab.
    EXPECT_EQ(grid->rules().rows()[0].minZoomLevel(), 8);
    EXPECT_EQ(form.current()->items(0).maxzoomlevel(), 15); // not written while typing
    QTest::keyClick(editor, Qt::Key_Tab);
    waitFor([&] { return form.current()->items(0).maxzoomlevel() == 8; });
    EXPECT_EQ(form.current()->items(0).minzoomlevel(), 8);
    // The cast also gives null when no widget has focus, so this holds as long as Tab did not land
    // in another text cell.
    EXPECT_FALSE(qobject_cast<form::GrowingTextEdit *>(QApplication::focusWidget()));
}

TEST(MapViewFilterListGui, TickWritesAndTheLayerDialogSavesZooms)
{
    testing_support::GateScope gate("4.3.0");
    Form form({layer(12, std::nullopt, 0, 15)});
    auto *list = new MapViewFilterList(*form.state, form.controller, kViews);
    form.show(list);
    // One item for each view, ticked or not, although the form holds a single layer.
    ASSERT_EQ(list->items().size(), kViews.size());
    MapViewFilterItem *pumps = list->items()[0];
    EXPECT_TRUE(pumps->selected());
    // The stored minimum is 0 but 6 is shown, the lowest zoom the editor offers. The same 6
    // appears in the dialog below.
    EXPECT_EQ(pumps->tile()->content().subtitle.value_or(QString()), QStringLiteral("visible at zoom 6 to 15"));

    // A tick in the list is written at once, with no dialog to confirm. The new layer gets the
    // full range of 6 to 21 and no order.
    list->items()[2]->tapCheckBox();
    EXPECT_EQ(form.written(), (std::vector<int>{12, 21}));
    const MapViewFilter added = form.current()->items(1);
    EXPECT_EQ(added.minzoomlevel(), 6);
    EXPECT_EQ(added.maxzoomlevel(), 21);
    EXPECT_FALSE(added.has_order());
    // Fetches the items from the list again, since the write may have rebuilt them and `pumps`
    // could then be stale.
    waitFor([&] { return list->items().size() == kViews.size() && list->items()[2]->selected(); });
    testing_support::saveScreenshot(&form.window, "map_view_filter_list");

    // A tap on the row opens the zoom dialog, whereas a tap on the check box changes the
    // selection.
    list->items()[0]->tapRow();
    MapViewFilterEditor *editor = nullptr;
    waitFor([&] { return (editor = shownChild<MapViewFilterEditor>("MapViewFilterEditor")) != nullptr; });
    EXPECT_EQ(editor->minZoomInput()->text(), QStringLiteral("6"));
    editor->maxZoomInput()->setText(QStringLiteral("22")); // ignored
    EXPECT_EQ(editor->rules().filter().maxzoomlevel(), 15);
    // A minimum of 18 passes the maximum of 15, so the maximum is raised to 18 with it.
    editor->minZoomInput()->setText(QStringLiteral("18"));
    EXPECT_EQ(editor->maxZoomInput()->text(), QStringLiteral("18"));
    testing_support::saveScreenshot(editor->window(), "map_view_filter_editor");
    click(editor->saveButton());
    waitFor([&] { return form.current()->items(0).minzoomlevel() == 18; });
    EXPECT_EQ(form.current()->items(0).maxzoomlevel(), 18);
    EXPECT_EQ(form.written(), (std::vector<int>{12, 21}));

    // Closed by the back button: nothing is saved.
    waitFor([&] { return !shownChild<MapViewFilterEditor>("MapViewFilterEditor"); });
    waitFor([&] { return list->items().size() == kViews.size(); });
    list->items()[0]->tapRow();
    // The first dialog was awaited to be gone, so this finds the new one. `editor` must be
    // assigned again, as the old pointer belongs to the closed dialog.
    waitFor([&] { return (editor = shownChild<MapViewFilterEditor>("MapViewFilterEditor")) != nullptr; });
    EXPECT_EQ(editor->minZoomInput()->text(), QStringLiteral("18"));
    editor->maxZoomInput()->setText(QStringLiteral("20"));
    click(editor->backButton());
    waitFor([&] { return !shownChild<MapViewFilterEditor>("MapViewFilterEditor"); });
    // Lets any write still queued by the closing dialog arrive first, so that a wrongly saved 20
    // would be seen by the check below.
    processPendingEvents();
    EXPECT_EQ(form.current()->items(0).maxzoomlevel(), 18);
}

} // namespace layer_editor_gui
