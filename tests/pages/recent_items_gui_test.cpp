// The recent items view over the user's history on the fixture server: the loading and empty
// texts, what it lists with and without an object type, ticking and the combined key.
#include "pages/recent_items.h"
#include "pages/pinned_items_service.h"
#include "pages/favourite_item.h"

#include "api/session/session_dependencies.h"

#include "meta/future/future_value_store.h"
#include "meta/keys/object_key.h"
#include "support/fixture_session.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"

#include "../lists/wait_until.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;
using lists_testing::waitUntil;
using testing_support::FixtureServer;

// Checks what the recent items view lists and hands over, first through plain functions and then
// through widgets. The list lives in the state shared through PinnedItemsService::recentItems(),
// not in the view: the first widget test lets it load from the fixture server, and showList() puts
// a list there by hand and asks the view to read it. Ticked rows then come out as one combined key
// through onSelected. Offline, the view hides itself even when the list has items.
meta::PinnedItemPtr pinned(ObjectType type, int id, const QString &title = {})
{
    auto item = std::make_shared<meta::PinnedItem>();
    item->objectKey = meta::objectKeyFor(type, {.id = id});
    item->title = title;
    return item;
}

// Gives the keys as text such as "Asset(3)" in list order, so one vector comparison checks both
// the choice and the order, and a failure prints readable names.
std::vector<std::string> keysOf(const std::vector<meta::PinnedItemPtr> &items)
{
    std::vector<std::string> keys;
    for (const meta::PinnedItemPtr &item : items)
        keys.push_back(meta::objectKeyString(item->objectKey));
    return keys;
}

void showList(pages::RecentItems &view, std::vector<meta::PinnedItemPtr> items)
{
    pages::PinnedItemsService::recentItems().replaceState(
        [&](const std::optional<pages::RecentItemList> &) { return std::optional(pages::RecentItemList{items}); });
    // The view reads the list during this call, so the checks need no wait after showList().
    view.showCurrentList();
}

TEST(RecentItemsRulesTest, WhatIsShownAndTheCombinedKey)
{
    // Each item tries a rule: Asset 0 has no existing key, Document 2 is not available with the
    // default flags, and Asset 3 and Action 1 pass both tests.
    const std::vector<meta::PinnedItemPtr> items{pinned(ObjectType_Asset, 3), pinned(ObjectType_Asset, 0),
                                                 pinned(ObjectType_Document, 2), pinned(ObjectType_Action, 1)};
    const pages::ItemAvailability availability{};
    // Without a type: available items with an existing key only, in order.
    EXPECT_EQ(keysOf(pages::recentItemsToShow(items, std::nullopt, availability)),
              (std::vector<std::string>{"Asset(3)", "Action(1)"}));
    // With a type: exactly that type, no other test.
    EXPECT_EQ(keysOf(pages::recentItemsToShow(items, ObjectType_Document, availability)),
              (std::vector<std::string>{"Document(2)"}));
    EXPECT_EQ(keysOf(pages::recentItemsToShow(items, ObjectType_Asset, availability)),
              (std::vector<std::string>{"Asset(3)", "Asset(0)"}));

    EXPECT_FALSE(pages::combinedSelectionKey({}));
    // The type comes from the first key, and both ids go into a text in the order given, so the
    // action's own type is lost: 15 and 12 give an Asset key with "[15, 12]".
    const std::optional<ObjectKey> key = pages::combinedSelectionKey(
        {meta::objectKeyFor(ObjectType_Asset, {.id = 15}), meta::objectKeyFor(ObjectType_Action, {.id = 12})});
    ASSERT_TRUE(key);
    EXPECT_EQ(key->objecttype(), ObjectType_Asset);
    EXPECT_EQ(key->stringvalue(), "[15, 12]");
    // This key is a text, while the combined key above is made of numbers; such a row cannot be
    // ticked.
    EXPECT_FALSE(pages::canTickInRecentItems(meta::objectKeyFor(ObjectType_Filter, {.stringValue = "/Filters/Pumps"})));

    // The stash marker: every status but an unchanged cached copy, none without a status.
    using S = meta::StashItemStatus;
    for (const auto &[status, marked] : std::vector<std::pair<std::optional<S>, bool>>{
             {std::nullopt, false}, {S::CacheUnmodifiedForLater, false}, {S::SavedModifiedForLater, true},
             {S::BusinessRuleViolationOrServerFailure, true}, {S::NotStashed, true}})
        EXPECT_EQ(pages::showsStashedMarker(status), marked) << (status ? meta::stashItemStatusName(*status) : "none");
}

class RecentItemsGuiTest : public testing::Test {
protected:
    // The fixture server is shared by the tests, so it is reset before each one; what an earlier
    // test changed there must not show.
    RecentItemsGuiTest() { server.reset(); }
    testing_support::TempAppData appData;
    FixtureServer &server = FixtureServer::shared();
    meta::ScopedFutureValueStore futures;
};

TEST_F(RecentItemsGuiTest, LoadsTheHistoryThenShowsItsItemsOrTheEmptyText)
{
    testing_support::FixtureSession session(server);
    pages::RecentItems view({.showTitle = true});
    view.resize(400, 300);
    view.show();
    // Checked straight after show(), before waitUntil() gives the answer of the server a chance to
    // arrive.
    EXPECT_EQ(view.statusText(), pages::recentItemsLoadingText);
    ASSERT_TRUE(waitUntil([&] { return !view.shownItems().empty(); }));
    // The saved filter is listed once the server version allows filters; the action and the
    // asset always, newest first.
    const std::vector<std::string> shown = keysOf(view.shownItems());
    // Two at least, not exactly two, as the filter may or may not be there. It also guards the two
    // index reads that follow.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Action(1)");
    EXPECT_EQ(shown[1], "Asset(3)");
    EXPECT_EQ(view.listView()->model()->rowCount(), static_cast<int>(shown.size()));
    EXPECT_TRUE(view.statusText().isEmpty());
    const auto *title = view.findChild<QLabel *>();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Recent Items");
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(title->font().pixelSize(), 15);
    testing_support::saveScreenshot(&view, QStringLiteral("recent_items"));

    showList(view, {});
    EXPECT_EQ(view.statusText(), pages::noRecentItemsText);
    testing_support::saveScreenshot(&view, QStringLiteral("recent_items_empty"));
}

TEST_F(RecentItemsGuiTest, TickingEnablesTheButtonsAndSelectHandsOverTheCombinedKey)
{
    testing_support::FixtureSession session(server);
    // The callback captures these by reference, so they are declared before the view and outlive
    // it.
    std::optional<ObjectKey> picked;
    QString pickedText;
    pages::RecentItems view({.objectType = ObjectType_Asset,
                             .onSelected =
                                 [&](const ObjectKey &key, const QString &text) {
                                     picked = key;
                                     pickedText = text;
                                 },
                             .multiSelect = true});
    view.resize(400, 300);
    view.show();
    showList(view, {pinned(ObjectType_Asset, 12, "Twelve"), pinned(ObjectType_Asset, 15, "Fifteen"),
              pinned(ObjectType_Action, 4, "Other type")});
    ASSERT_EQ(view.shownItems().size(), 2u);
    EXPECT_FALSE(view.clearButton()->isEnabled());
    EXPECT_FALSE(view.selectButton()->isEnabled());

    // Row 1 (15) is ticked before row 0 (12), and the key below is "[15, 12]": it follows the
    // order of ticking, not that of the rows.
    view.activate(1);
    view.activate(0);
    ASSERT_TRUE(waitUntil([&] { return view.selectButton()->isEnabled(); }));
    EXPECT_TRUE(view.clearButton()->isEnabled());
    EXPECT_EQ(view.listView()->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    testing_support::saveScreenshot(&view, QStringLiteral("recent_items_ticked"));
    view.selectButton()->click();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->stringvalue(), "[15, 12]");
    EXPECT_FALSE(pickedText.isEmpty());

    view.clearButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !view.selectButton()->isEnabled(); }));
    EXPECT_TRUE(view.selection().selection().empty());
}

TEST_F(RecentItemsGuiTest, OfflineNeitherTheListNorTheStarIsShown)
{
    // Installed before the widgets are built, so both meet offline mode from the start.
    api::SessionDependencies::install({.offlineModeActive = [] { return true; }});
    QWidget window;
    auto *view = new pages::RecentItems({.showTitle = true}, &window);
    auto *star = new pages::FavouriteItem(meta::objectKeyFor(ObjectType_Asset, {.id = 3}), "", &window);
    window.show();
    showList(*view, {pinned(ObjectType_Asset, 3, "Three")});
    EXPECT_TRUE(view->isHidden());
    EXPECT_TRUE(star->isHidden());
    api::SessionDependencies::install({});
    // The view looks at the mode again when it shows the list, so the same widget appears once the
    // mode is off.
    showList(*view, {pinned(ObjectType_Asset, 3, "Three")});
    EXPECT_FALSE(view->isHidden());
}

} // namespace
