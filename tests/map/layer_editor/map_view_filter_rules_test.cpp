// The layer editors' rules without a display: prepared layers, the zoom input, the binding to
// a fake "Filters" field, the grid's rows, moves, cells and removal, the "User Views" dialog,
// the list's rows and the layer dialog.
#include "map/layer_editor/map_view_filter_rules.h"
#include "map/layer_editor/user_views_loader.h"

#include "support/api_version_gate_scope.h"
#include "support/run_task.h"

#include "meta/results/err.h"

#include <gtest/gtest.h>

#include <google/protobuf/util/message_differencer.h>

namespace map_view_filter_rules_test {

using namespace map;
using testing_support::processPendingEvents;

// An argument left out leaves its field unset, not zero, so tests can tell an absent order or zoom
// level from an explicit 0.
MapViewFilter layer(int id, std::optional<int> order = std::nullopt, std::optional<int> min = std::nullopt,
                    std::optional<int> max = std::nullopt)
{
    MapViewFilter l;
    l.set_filterid(id);
    l.set_canselectitems(true);
    if (order)
        l.set_order(*order);
    if (min)
        l.set_minzoomlevel(*min);
    if (max)
        l.set_maxzoomlevel(*max);
    return l;
}

Filter view(int id, const std::string &name, const std::string &context = "Assets")
{
    Filter f;
    f.set_filterid(id);
    f.set_filtername(name);
    f.set_context(context);
    return f;
}

// Makes a new list object on each call. FakeField compares lists by pointer, so two lists with
// equal layers still count as different there.
LayerListPtr listOf(std::vector<MapViewFilter> layers)
{
    auto list = std::make_shared<LayerList>();
    for (const MapViewFilter &l : layers)
        *list->add_items() = l;
    return list;
}

// A "Filters" field: the stored list, the current one, and the record's change count, which
// is 0 while the current list is the stored one (as after a save or revert).
struct FakeField {
    // Null stands for a field with no list at all, which the tests use as the empty map view.
    LayerListPtr stored;
    LayerListPtr current;
    int writes = 0;
    // Not owned. While it is null, a write changes the list without notifying anyone.
    MapViewFilterBinding *binding = nullptr;

    // The callbacks capture this, so the field must stay at its address for as long as a binding
    // uses them.
    LayerFieldAccess access()
    {
        return {.current = [this] { return current; },
            .initial = [this] { return stored; },
            .write = [this](LayerListPtr list) {
                // The new list is in place before the binding is told, because the notification
                // arrives inside the write call and the binding may read the field straight away.
                current = std::move(list);
                ++writes;
                if (binding)
                    binding->fieldNotified();
            },
            .nChanges = [this]() -> std::optional<std::size_t> { return current == stored ? 0 : 1; }};
    }
    // An outside change of the record (a revert, a save, a reload).
    void revert()
    {
        // Puts back the stored pointer itself, which takes nChanges to 0. It does not count as a
        // write, and it needs a binding to be set.
        current = stored;
        binding->fieldNotified();
    }
    std::vector<int> ids() const
    {
        std::vector<int> out;
        if (current)
            for (const MapViewFilter &l : current->items())
                out.push_back(l.filterid());
        return out;
    }
    // Unlike ids(), this needs a current list. An unset order comes out as nullopt, so it stays
    // distinct from a stored 0.
    std::vector<std::optional<int>> orders() const
    {
        std::vector<std::optional<int>> out;
        for (const MapViewFilter &l : current->items())
            out.push_back(l.has_order() ? std::optional<int>(l.order()) : std::nullopt);
        return out;
    }
};

// The field is declared before the binding, so the binding, whose callbacks point into the field,
// is destroyed first.
struct Editor {
    FakeField field;
    std::unique_ptr<MapViewFilterBinding> binding;

    Editor(LayerListPtr stored, MapViewFilterBinding::WriteOrder order)
    {
        // Both start as one pointer, so the record begins with no changes.
        field.stored = field.current = std::move(stored);
        binding = std::make_unique<MapViewFilterBinding>(field.access(), order);
        field.binding = binding.get();
    }
};

// Row positions are one less than the ids: rows[1] is view 2. Id 9 is left out on purpose for the
// test of a layer whose view is not loaded.
const std::vector<Filter> kViews{view(1, "Pumps"), view(2, "Valves"), view(3, "Open actions", "Actions"),
                                 view(4, "Defects", "Defects"), view(5, "Inspections", "Asset Inspections")};

TEST(MapViewFilterRules, PreparesZoomLevelsAndReadsZoomText)
{
    struct Case {
        std::optional<int> min, max;
        int preparedMin, preparedMax;
    };
    // Missing bounds become 6 and 21, and each given bound is clamped to that range on its own.
    // The pair is neither swapped nor evened out: {25, 2} gives 21 and 6, and {10, 8} stays as it
    // is.
    for (const Case &c : std::vector<Case>{{std::nullopt, std::nullopt, 6, 21}, {0, 30, 6, 21}, {3, 4, 6, 6},
                                           {25, 2, 21, 6}, {10, 8, 10, 8}}) {
        const MapViewFilter prepared = prepareLayer(layer(1, std::nullopt, c.min, c.max));
        EXPECT_TRUE(prepared.has_minzoomlevel() && prepared.has_maxzoomlevel());
        EXPECT_EQ(prepared.minzoomlevel(), c.preparedMin);
        EXPECT_EQ(prepared.maxzoomlevel(), c.preparedMax);
        EXPECT_TRUE(prepared.canselectitems());
    }
    EXPECT_EQ(readZoomLevel("6"), 6);
    EXPECT_EQ(readZoomLevel("21"), 21);
    // The limits are 6 and 21, and the whole text must be a number: a trailing letter or a leading
    // space is refused.
    for (const char *bad : {"5", "22", "", "ab", "1x", " 7"})
        EXPECT_EQ(readZoomLevel(QString::fromUtf8(bad)), std::nullopt) << bad;
}

TEST(MapViewFilterRules, OrderZeroAndFalseEqualAbsent)
{
    // Has order 0 and selectedbydefault false set explicitly, while layer(1) leaves both unset.
    MapViewFilter explicitZero = layer(1, 0);
    explicitZero.set_selectedbydefault(false);
    EXPECT_TRUE(sameLayer(explicitZero, layer(1)));
    EXPECT_FALSE(sameLayer(layer(1, 1), layer(1)));
    const LayerListPtr a = listOf({explicitZero});
    const LayerListPtr b = listOf({layer(1)});
    EXPECT_TRUE(sameLayerList(a.get(), b.get()));
    EXPECT_TRUE(sameLayerList(nullptr, listOf({}).get()));
}

TEST(MapViewFilterBinding, FirstTickOnAnEmptyFieldWritesThatLayer)
{
    Editor editor(nullptr, MapViewFilterBinding::WriteOrder::Insertion);
    EXPECT_TRUE(editor.binding->selectedIds().empty());
    processPendingEvents();
    EXPECT_EQ(editor.field.writes, 0); // building the selection writes nothing
    const std::vector<MapViewFilterListRow> rows = listRows(*editor.binding, kViews);
    // The second argument is the row's present state, not the wanted one: false adds the layer,
    // true removes it.
    editor.binding->updateFilter(rows[1].layer, rows[1].selected);
    ASSERT_EQ(editor.field.ids(), std::vector<int>{2});
    const MapViewFilter &written = editor.field.current->items(0);
    EXPECT_TRUE(written.canselectitems());
    EXPECT_EQ(written.minzoomlevel(), 6);
    EXPECT_EQ(written.maxzoomlevel(), 21);
    EXPECT_FALSE(written.has_order());
    processPendingEvents(); // the selection's own event writes the same list again
    EXPECT_EQ(editor.field.ids(), std::vector<int>{2});
}

TEST(MapViewFilterBinding, UntickAndTickAgainKeepsThePlaceAndUnloadedLayersStay)
{
    // Layer 9 has no loaded view: it is never shown but stays in every write.
    Editor editor(listOf({layer(1), layer(9), layer(2)}), MapViewFilterBinding::WriteOrder::Insertion);
    const std::vector<MapViewFilterListRow> rows = listRows(*editor.binding, kViews);
    // Passes true since the layer is ticked, so it goes; layer 9 stays although no row shows it.
    editor.binding->updateFilter(rows[0].layer, true);
    EXPECT_EQ(editor.field.ids(), (std::vector<int>{9, 2}));
    // The layer returns to the front instead of the end: its former place was remembered while it
    // was unticked.
    editor.binding->updateFilter(rows[0].layer, false);
    EXPECT_EQ(editor.field.ids(), (std::vector<int>{1, 9, 2}));
    processPendingEvents();
    EXPECT_EQ(editor.field.ids(), (std::vector<int>{1, 9, 2}));
}

TEST(MapViewFilterBinding, RevertRebuildsWhileOwnEditsStay)
{
    Editor editor(listOf({layer(1)}), MapViewFilterBinding::WriteOrder::Insertion);
    int resets = 0;
    // Set after construction, so it counts only later rebuilds.
    editor.binding->onReset = [&] { ++resets; };
    // This write also notifies the binding, through the fake field. The binding has to tell its
    // own write from an outside change, or the edit would cause a reset.
    editor.binding->updateFilter(prepareLayer(layer(2)), false);
    processPendingEvents();
    EXPECT_EQ(resets, 0);
    EXPECT_TRUE(editor.binding->isSelected(2));
    editor.field.revert();
    // The rebuild happens within the notification; no events are processed in between.
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(editor.binding->isSelected(2));
    EXPECT_TRUE(editor.binding->isSelected(1));
    EXPECT_EQ(editor.binding->layerOf(2), nullptr);
}

TEST(MapViewFilterBinding, AStoredExplicitZeroOrderIsNoChange)
{
    // The grid clears a 0 Order; written back unchanged, the stored list itself is written.
    const LayerListPtr stored = listOf({layer(1, 0, 6, 21), layer(2, 1, 6, 21)});
    Editor editor(stored, MapViewFilterBinding::WriteOrder::ByOrder);
    MapViewFilterGridRules grid(*editor.binding, kViews);
    grid.commit(0);
    // Compares pointers: an equal copy would fail here and would make nChanges report 1.
    EXPECT_EQ(editor.field.current, stored);
}

TEST(MapViewFilterGrid, MovesRenumberByPositionAndTheButtonsFollowOrders)
{
    Editor editor(listOf({layer(1), layer(2, 1), layer(3, 2)}), MapViewFilterBinding::WriteOrder::ByOrder);
    MapViewFilterGridRules grid(*editor.binding, kViews);
    ASSERT_EQ(grid.rows().size(), 3u);
    EXPECT_EQ(grid.moveButtons().up, false);

    // Takes a view id, not a position. Layer 1 is first by order, so it can only go down.
    grid.toggleCurrent(1);
    EXPECT_FALSE(grid.moveButtons().up);
    EXPECT_TRUE(grid.moveButtons().down);
    grid.toggleCurrent(3);
    EXPECT_TRUE(grid.moveButtons().up);
    EXPECT_FALSE(grid.moveButtons().down);

    // Layer 3 goes ahead of 1 and 2, and orders are given again by position: 0, 1, 2, with the 0
    // written as an unset order.
    grid.moveToTop();
    EXPECT_EQ(editor.field.ids(), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(editor.field.orders(), (std::vector<std::optional<int>>{std::nullopt, 1, 2}));
    // currentRow gives the id, which follows the moved layer, while isCurrent takes a position.
    EXPECT_EQ(grid.currentRow(), 3);
    EXPECT_TRUE(grid.isCurrent(0));

    grid.moveDown();
    EXPECT_EQ(editor.field.ids(), (std::vector<int>{1, 3, 2}));
    grid.moveToBottom();
    EXPECT_EQ(editor.field.ids(), (std::vector<int>{1, 2, 3}));
    grid.moveUp();
    EXPECT_EQ(editor.field.ids(), (std::vector<int>{1, 3, 2}));

    // Tapping the current row's marker again leaves no current row.
    grid.toggleCurrent(3);
    EXPECT_EQ(grid.currentPosition(), std::nullopt);
    EXPECT_FALSE(grid.moveButtons().up || grid.moveButtons().down);
}

TEST(MapViewFilterGrid, EqualOrdersEnableNoMove)
{
    Editor editor(listOf({layer(1), layer(2), layer(3)}), MapViewFilterBinding::WriteOrder::ByOrder);
    MapViewFilterGridRules grid(*editor.binding, kViews);
    // All three orders are unset and so equal. Even the middle row gets no button, because the
    // buttons compare orders and not positions.
    for (const int id : {1, 2, 3}) {
        grid.setCurrentRow(id);
        EXPECT_FALSE(grid.moveButtons().up || grid.moveButtons().down) << id;
    }
}

TEST(MapViewFilterGrid, CellsClampTheOtherBoundAndCommit)
{
    Editor editor(listOf({layer(1, std::nullopt, 10, 15)}), MapViewFilterBinding::WriteOrder::ByOrder);
    MapViewFilterGridRules grid(*editor.binding, kViews);
    struct Case {
        bool maximum;
        const char *text;
        int min, max;
    };
    // A bound that crosses the other pulls it along: a maximum of 8 takes the minimum from 10 to
    // 8, and a minimum of 18 takes the maximum from 15 to 18. Texts outside 6 to 21 change
    // neither.
    for (const Case &c : std::vector<Case>{{true, "8", 8, 8}, {false, "18", 18, 18}, {true, "3", 10, 15},
                                           {false, "30", 10, 15}}) {
        // Drops the previous case's unsaved edit, so every case starts from the field's 10 to 15.
        grid.reset();
        if (c.maximum)
            grid.editMaximum(0, c.text);
        else
            grid.editMinimum(0, c.text);
        EXPECT_EQ(grid.rows()[0].minZoomLevel(), c.min) << c.text;
        EXPECT_EQ(grid.rows()[0].maxZoomLevel(), c.max) << c.text;
    }
    EXPECT_EQ(editor.field.writes, 0); // typing alone writes nothing
    // The last case above was ignored, so the row is at 10 to 15 and this makes it 18 to 18. That
    // is why the commit below writes a maximum of 18.
    grid.editMinimum(0, "18");
    grid.editClusterUntil(0, "25");
    // An empty text and 250 are both ignored, so the 25 typed before them stays.
    grid.editClusterUntil(0, "");
    grid.editClusterUntil(0, "250");
    EXPECT_EQ(grid.rows()[0].clusterUntil(), 25);
    grid.commit(0);
    EXPECT_EQ(editor.field.current->items(0).clusteruntil(), 25);
    EXPECT_EQ(editor.field.current->items(0).maxzoomlevel(), 18);

    // Unlike typed cells, this toggle writes at once without a commit. Toggling back leaves the
    // field unset instead of storing false.
    grid.toggleSelectedByDefault(0);
    EXPECT_TRUE(editor.field.current->items(0).selectedbydefault());
    grid.toggleSelectedByDefault(0);
    EXPECT_FALSE(editor.field.current->items(0).has_selectedbydefault());
}

TEST(MapViewFilterGrid, RemovalKeepsOrdersAndAddedViewsFollowTheHighest)
{
    Editor editor(listOf({layer(1), layer(2, 1), layer(3, 2)}), MapViewFilterBinding::WriteOrder::ByOrder);
    MapViewFilterGridRules grid(*editor.binding, kViews);
    grid.setCurrentRow(2);
    // Takes a position, where setCurrentRow above takes an id: position 1 is layer 2, the current
    // row.
    grid.removeRow(1);
    EXPECT_EQ(editor.field.ids(), (std::vector<int>{1, 3}));
    // Removal leaves a gap: layer 3 keeps order 2 and is not renumbered to 1.
    EXPECT_EQ(editor.field.orders(), (std::vector<std::optional<int>>{std::nullopt, 2}));
    EXPECT_EQ(grid.currentPosition(), std::nullopt); // its row is gone
    EXPECT_FALSE(grid.moveButtons().up || grid.moveButtons().down);

    UserViewsDialogState dialog(*editor.binding, kViews);
    // The order of ticking decides the order of adding. The highest order left is 2, so view 5
    // gets 3 and view 4 gets 4, although 4 comes first in kViews.
    dialog.toggle(5, dialog.layerOf(5));
    dialog.toggle(4, dialog.layerOf(4));
    grid.applyDialogResult(dialog.result());
    EXPECT_EQ(editor.field.ids(), (std::vector<int>{1, 3, 5, 4}));
    EXPECT_EQ(editor.field.orders(), (std::vector<std::optional<int>>{std::nullopt, 2, 3, 4}));
    ASSERT_EQ(grid.rows().size(), 4u);
    EXPECT_EQ(grid.rows()[2].view().filtername(), "Inspections");
}

TEST(MapViewFilterGrid, DialogOnAnEmptyMapViewAndCancel)
{
    Editor editor(nullptr, MapViewFilterBinding::WriteOrder::ByOrder);
    MapViewFilterGridRules grid(*editor.binding, kViews);
    {
        // Ticked and unticked, then "Cancel": the result is never applied.
        UserViewsDialogState cancelled(*editor.binding, kViews);
        cancelled.toggle(1, cancelled.layerOf(1));
        cancelled.toggle(1, cancelled.layerOf(1));
        EXPECT_FALSE(cancelled.isTicked(1));
    }
    // The dialog keeps its ticks to itself; the field changes only through applyDialogResult.
    EXPECT_EQ(editor.field.writes, 0);
    EXPECT_TRUE(grid.rows().empty());

    UserViewsDialogState dialog(*editor.binding, kViews);
    // With no layers to follow, numbering starts at 0, which is written as an unset order, so the
    // three views get unset, 1 and 2 in ticking order.
    for (const int id : {3, 1, 2})
        dialog.toggle(id, dialog.layerOf(id));
    grid.applyDialogResult(dialog.result());
    EXPECT_EQ(editor.field.ids(), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(editor.field.orders(), (std::vector<std::optional<int>>{std::nullopt, 1, 2}));

    // "Ok" after unticking removes.
    UserViewsDialogState second(*editor.binding, kViews);
    EXPECT_TRUE(second.isTicked(1));
    second.toggle(1, second.layerOf(1));
    grid.applyDialogResult(second.result());
    EXPECT_EQ(editor.field.ids(), (std::vector<int>{3, 2}));
    ASSERT_EQ(grid.rows().size(), 2u);
    // The selection's delayed events must not bring the removed layer 1 back.
    processPendingEvents();
    EXPECT_EQ(editor.field.ids(), (std::vector<int>{3, 2}));
}

TEST(LayerList, RowsSubtitleAndWhoOpensTheDialog)
{
    Editor editor(listOf({layer(2, std::nullopt, 0, 30)}), MapViewFilterBinding::WriteOrder::Insertion);
    const std::vector<MapViewFilterListRow> rows = listRows(*editor.binding, kViews);
    // There is a row for every loaded view, ticked or not, in the order of kViews.
    ASSERT_EQ(rows.size(), kViews.size());
    EXPECT_FALSE(rows[0].selected);
    EXPECT_TRUE(rows[1].selected);
    // The stored bounds are 0 and 30; the subtitle shows them brought into range.
    EXPECT_EQ(zoomSubtitle(rows[1].layer), QStringLiteral("visible at zoom 6 to 21"));

    testing_support::GateScope gate("4.1.9");
    // The editor opens only with true and false as the arguments and the version gate at 4.1.9;
    // the lines below change one of these at a time.
    EXPECT_TRUE(rowOpensEditor(true, false));
    EXPECT_FALSE(rowOpensEditor(false, false));
    EXPECT_FALSE(rowOpensEditor(true, true));
    gate.set("4.1.8");
    EXPECT_FALSE(rowOpensEditor(true, false));
}

TEST(MapViewFilterEditor, BoundsFollowEachOtherAndBadTextsAreIgnored)
{
    struct Case {
        bool maximum;
        const char *text;
        int min, max;
        bool changed;
    };
    for (const Case &c : std::vector<Case>{{true, "8", 8, 8, true}, {false, "18", 18, 18, true},
                                           {true, "22", 10, 15, false}, {false, "5", 10, 15, false},
                                           {true, "1", 10, 15, false}}) {
        // A fresh object for each case, so every edit starts from 10 to 15.
        MapViewFilterEditorRules rules(prepareLayer(layer(1, std::nullopt, 10, 15)));
        // The result tells whether the text was taken. A refused text returns false and leaves
        // both bounds alone.
        const bool changed = c.maximum ? rules.updateMaxZoom(c.text) : rules.updateMinZoom(c.text);
        EXPECT_EQ(changed, c.changed) << c.text;
        EXPECT_EQ(rules.filter().minzoomlevel(), c.min) << c.text;
        EXPECT_EQ(rules.filter().maxzoomlevel(), c.max) << c.text;
    }
    // A stored minimum 0 shows and saves as 6.
    MapViewFilterEditorRules stored(prepareLayer(layer(1, std::nullopt, 0, 15)));
    EXPECT_EQ(stored.minText(), QStringLiteral("6"));
    EXPECT_EQ(stored.filter().minzoomlevel(), 6);
}

// ---- loading

struct RecordedCalls {
    std::vector<miravolt_api::ListFiltersQuery> queries;
    std::set<std::string> failing;
    // The returned function captures this, so the RecordedCalls must outlive every fetch made with
    // it.
    ListFiltersCall call()
    {
        // The query is taken by value, so the coroutine holds its own copy and does not depend on
        // the caller's object.
        return [this](miravolt_api::ListFiltersQuery query)
                   -> QCoro::Task<meta::Result<miravolt_api::ListFiltersResult>> {
            // Recorded before the failure check, so refused queries count as well.
            queries.push_back(query);
            if (failing.count(query.context()))
                co_return meta::Result<miravolt_api::ListFiltersResult>(meta::Err(meta::ErrStatusCode::unhandled, "refused"));
            // The view's id is the number of queries so far, so each answer carries a different
            // id.
            miravolt_api::ListFiltersResult result;
            *result.add_filters() = view(int(queries.size()), query.context() + " view", query.context());
            co_return meta::Result<miravolt_api::ListFiltersResult>::success(result);
        };
    }
};

TEST(UserViewsLoader, AsksTheFiveContextsInTurnAndSkipsAFailedOne)
{
    RecordedCalls calls;
    calls.failing = {"Defects"};
    const auto value = userViewsValue(true, calls.call());
    EXPECT_EQ(value.key(), "ViewList(AllContexts, forMobile: true)");
    EXPECT_EQ(value.maxAge().count(), 0);
    // Runs the fetch to its end, so all queries are recorded before the checks below.
    const auto state = testing_support::runTask(value.nextState());
    ASSERT_TRUE(state->value());
    std::vector<std::string> contexts;
    for (const auto &q : calls.queries) {
        contexts.push_back(q.context());
        EXPECT_TRUE(q.formobile());
        EXPECT_EQ(q.filtertype(), miravolt_api::FilterType_UserView);
    }
    // Defects is among the queries, and the contexts after it were still asked.
    EXPECT_EQ(contexts, viewContexts());
    // Five contexts with one view each, less the refused one.
    EXPECT_EQ(state->value()->size(), 4u);

    // A new input fetches again.
    testing_support::runTask(userViewsValue(true, calls.call()).nextState());
    // The second input has the same key as the first, yet its five queries are sent again: 5 + 5.
    EXPECT_EQ(calls.queries.size(), 10u);
}

TEST(UserViewsLoader, EveryContextFailingIsAFailureAndAllViewsAskForNotMobile)
{
    RecordedCalls calls;
    calls.failing = {viewContexts().begin(), viewContexts().end()};
    const auto value = userViewsValue(false, calls.call());
    EXPECT_EQ(value.key(), "ViewList(AllContexts, forMobile: false)");
    const auto state = testing_support::runTask(value.nextState());
    ASSERT_TRUE(state->result());
    EXPECT_TRUE(state->result()->isFailure());
    // The failures do not cut the round short: all five contexts are asked before it is reported
    // as failed.
    ASSERT_EQ(calls.queries.size(), 5u);
    EXPECT_FALSE(calls.queries[0].formobile());
    // The false is set explicitly, not left out, so the field is present in the query.
    EXPECT_TRUE(calls.queries[0].has_formobile());
}

} // namespace map_view_filter_rules_test
