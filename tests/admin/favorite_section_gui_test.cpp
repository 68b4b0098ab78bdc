// The dashboard's favourites over the demo user's favourites on the fixture server: what a
// row shows, what a click opens and a reload that moves rows instead of rebuilding the list.
#include "admin/dashboard.h"
#include "admin/favorite_section.h"
#include "admin/favourites_model.h"
#include "admin/grid_section.h"

#include "meta/future/future_value_store.h"
#include "meta/keys/object_key.h"
#include "meta/keys/pinned_item.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "query/global_view_context.h"
#include "shell/views/device_scaffold.h"
#include "support/fake_preference_store.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"
#include "widgets/observable_values.h"

#include "../lists/wait_until.h"

#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace miravolt_api;
using lists_testing::waitUntil;

// Reads the display role through the general model interface, so it serves both the dashboard's
// rows and rows made on their own.
QStringList favoriteSectionTitles(const QAbstractItemModel &rows)
{
    QStringList titles;
    for (int row = 0; row < rows.rowCount(); ++row)
        titles << rows.index(row, 0).data().toString();
    return titles;
}

// The members are built before SetUp runs and destroyed after TearDown, in reverse order. The
// model comes last, so it goes before the session and the value store do.
class FavoriteSectionGuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server is shared between tests, and the journal counts below only hold if calls from
        // earlier tests are gone.
        server.reset();
        pages::setFavouritesModel(&model);
    }
    // The pages hold a plain pointer to a member of this fixture, so it has to be withdrawn before
    // the model is destroyed.
    void TearDown() override { pages::setFavouritesModel(nullptr); }

    testing_support::TempAppData appData;
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    meta::ScopedFutureValueStore futures;
    testing_support::FixtureSession session{server};
    admin::FavouritesModel model;
};

TEST_F(FavoriteSectionGuiTest, TheDashboardListsTheFavouritesUnderTheirHeaderAndAClickOpensThem)
{
    widgets::ScopedLayoutState layoutState(false, true, widgets::DeviceWidth::Wide);
    // The scaffold's factory creates the dashboard under a parent widget that owns it. The guarded
    // pointer only observes it and turns null if it is deleted.
    QPointer<admin::Dashboard> dashboard;
    shell::DeviceScaffold scaffold(
        [&dashboard](QWidget *parent) -> QWidget * {
            dashboard = new admin::Dashboard(parent);
            return dashboard;
        },
        {});
    scaffold.resize(1000, 700);
    scaffold.show();
    // Fails at once if the scaffold did not run its factory while being built or shown.
    ASSERT_TRUE(dashboard);
    admin::FavoriteSection *section = dashboard->favoriteSection();
    ASSERT_TRUE(section) << "the request dashboard is on from 4.0.2";
    EXPECT_EQ(section->header()->text(), "Favourites");
    EXPECT_EQ(section->header()->font().pixelSize(), 15);
    EXPECT_TRUE(section->header()->font().bold());
    // The load answers through the event loop, so the rows cannot be expected right after show().
    ASSERT_TRUE(waitUntil([&] { return section->rows()->rowCount() > 0; })) << "the section starts a load";
    // The recent items' call may still be on its way when the favourites show.
    waitUntil([&] { return server.journal(QStringLiteral("ProfileService/GetHistoryItems")).size() >= 2; });
    EXPECT_EQ(server.journal(QStringLiteral("ProfileService/GetHistoryItems")).size(), 2) << "the recent items and the favourites";
    EXPECT_EQ(favoriteSectionTitles(*section->rows()), (QStringList{"Inlet Pump 1", "Open Requests", "Harbour map"}))
        << "the filter of locations is left out";
    EXPECT_EQ(section->list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(section->rows()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().isNull());
    testing_support::saveScreenshot(&scaffold, QStringLiteral("dashboard_favourites"));

    // The request filter shows the request icon; a click opens the favourite as pinned.
    EXPECT_EQ(admin::favoriteSectionIconType(section->rows()->item(1)), ObjectType_Request);
    EXPECT_EQ(admin::favoriteSectionIconType(section->rows()->item(0)), ObjectType_Asset);
    // The first row becomes the item that a click opens, with its title, key and time of last use
    // carried over from the favourite.
    const meta::PinnedItem opened = admin::favoriteSectionPinnedItem(section->rows()->item(0));
    EXPECT_EQ(opened.title, "Inlet Pump 1");
    EXPECT_EQ(meta::objectKeyString(opened.objectKey), "Asset(3)");
    ASSERT_TRUE(opened.lastUsed);
    // Converted to UTC so that the text does not depend on the time zone of the machine.
    EXPECT_EQ(opened.lastUsed->toUTC().toString(Qt::ISODate), "2024-03-04T09:30:00Z");
    // A filter also has to carry its parameters, which name the type of object it lists.
    EXPECT_EQ(admin::favoriteSectionPinnedItem(section->rows()->item(1)).parameters, "Request");

    // Removing one and adding another reloads the rows one by one.
    QSignalSpy resets(section->rows(), &QAbstractItemModel::modelReset);
    // Together with the reset spy these tell single row changes from a rebuilt model, which would
    // show the same titles in the end.
    QSignalSpy removed(section->rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(section->rows(), &QAbstractItemModel::rowsInserted);
    ASSERT_TRUE(testing_support::runTask(model.remove(model.favourites().front())).isSuccess());
    UserHistoryItem action;
    *action.mutable_link()->mutable_objectkey() = meta::objectKeyFor(ObjectType_Action, {.id = 1});
    ASSERT_TRUE(testing_support::runTask(model.add(action)).isSuccess());
    // The row count alone proves nothing: it is 3 before the removal and 3 again after the
    // addition. The insertion seen by the spy shows that the new favourite has arrived.
    ASSERT_TRUE(waitUntil([&] { return section->rows()->rowCount() == 3 && inserted.size() == 1; }));
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(removed.size(), 1);
    // The added action comes last, behind the two favourites that stayed.
    EXPECT_EQ(section->rows()->item(2).link().objectkey().objecttype(), ObjectType_Action);
    EXPECT_EQ(dashboard->favoriteSection(), section) << "the section stays";

    // A pull at the top reloads the favourites only.
    const QJsonArray before = server.journal(QStringLiteral("ProfileService/GetHistoryItems"));
    // The first reading has to be over before it is counted. Otherwise a late one would look as if
    // the pull had caused it.
    ASSERT_TRUE(waitUntil([&] { return !server.journal(QStringLiteral("ExtensionService/ReadFromUserInterface")).isEmpty(); }))
        << "the bar reads the user interface once it is built";
    const qsizetype readings = server.journal(QStringLiteral("ExtensionService/ReadFromUserInterface")).size();
    // Mouse input for a scroll area arrives at its viewport, so the events are sent there and not
    // to the area itself.
    QWidget *viewport = dashboard->findChild<QScrollArea *>(QStringLiteral("dashboardScroll"))->viewport();
    // Press and release are 80 pixels apart downwards, starting near the top while the page is not
    // scrolled. No move event is sent in between.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(200, 10));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(200, 90));
    ASSERT_TRUE(waitUntil([&] { return server.journal(QStringLiteral("ProfileService/GetHistoryItems")).size() > before.size(); }));
    const QJsonArray after = server.journal(QStringLiteral("ProfileService/GetHistoryItems"));
    // The wait above ends at the first new call; this check makes sure there was exactly one.
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_TRUE(after.last().toObject()["request"].toObject()["Favourites"].toBool()) << "the recent items are not fetched again";
    EXPECT_EQ(server.journal(QStringLiteral("ExtensionService/ReadFromUserInterface")).size(), readings)
        << "nor is the user interface read again";
}

// Drives the rows without a dashboard or server, so each signal can be traced to one difference
// between two lists.
TEST(FavoriteSectionRowsTest, ASyncMovesInsertsAndRemovesByKey)
{
    const auto item = [](int id, const std::string &title) {
        UserHistoryItem made;
        *made.mutable_link()->mutable_objectkey() = meta::objectKeyFor(ObjectType_Asset, {.id = id});
        made.mutable_link()->set_linkdescription(title);
        return made;
    };
    admin::FavoriteSectionRows rows;
    rows.sync({item(1, "One"), item(2, "Two"), item(3, "Three")});
    // The spies are attached after the first sync, so filling the empty model is not counted.
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy moved(&rows, &QAbstractItemModel::rowsMoved);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    // From 1, 2, 3 to 3, 4, 1: key 2 is removed, 3 moves ahead of 1, 4 is inserted, and 1 stays
    // but gets a new title. That makes one removal, one move and one data change. Row 3 keeps its
    // content and must not report a change.
    rows.sync({item(3, "Three"), item(4, "Four"), item(1, "One again")});
    EXPECT_EQ(favoriteSectionTitles(rows), (QStringList{"Three", "Four", "One again"}));
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(moved.size(), 1);
    EXPECT_EQ(changed.size(), 1);
    // Equal keys are not merged: the same item given twice yields two rows, although only one row
    // with that key existed before.
    rows.sync({item(4, "Four"), item(4, "Four")});
    EXPECT_EQ(favoriteSectionTitles(rows), (QStringList{"Four", "Four"}));
    // An empty list has to take out the remaining rows, including the pair with equal keys.
    rows.sync({});
    EXPECT_EQ(rows.rowCount(), 0);
}

} // namespace

namespace {

TEST(GridSectionGuiTest, ANarrowDashboardShowsTheLinksGridAboveTheFavourites)
{
    testing_support::TempAppData appData;
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    server.reset();
    meta::ScopedFutureValueStore futures;
    // Requests are read-only in this session, and the grid is expected to come without the tile
    // for a new request.
    testing_support::FixtureSession session(server, {.requestPermission = "PermissionType_ReadOnly"});
    // The view context is global and outlives a test, so it is cleared here and once more at the
    // end.
    query::resetGlobalViewContext();
    widgets::ScopedLayoutState layoutState(false, false, widgets::DeviceWidth::Narrow);
    admin::Dashboard dashboard;
    dashboard.resize(420, 760);
    dashboard.show();
    admin::GridSection *grid = dashboard.gridSection();
    ASSERT_TRUE(grid) << "narrow with the request dashboard on";
    ASSERT_TRUE(dashboard.favoriteSection());
    // The smaller top edge is the higher one on screen, so the grid has to come first.
    EXPECT_LT(grid->geometry().top(), dashboard.favoriteSection()->geometry().top());
    using Tile = admin::GridSectionTile;
    // Compares the whole list, so an extra tile or another order fails as well.
    EXPECT_EQ(grid->shownTiles(), (std::vector<Tile>{Tile::MyRequests, Tile::RequestViews, Tile::ActionViews}));
    ASSERT_TRUE(grid->tile(Tile::RequestViews));
    EXPECT_EQ(grid->tile(Tile::RequestViews)->findChild<QLabel *>()->text(), "Request Views");
    // A tile that is not shown is answered with null.
    EXPECT_FALSE(grid->tile(Tile::NewRequest));
    testing_support::saveScreenshot(&dashboard, QStringLiteral("dashboard_narrow_links"));

    // A views tile sets the view context's type.
    QTest::mouseClick(grid->tile(Tile::RequestViews), Qt::LeftButton);
    EXPECT_EQ(query::GlobalViewContext::current().value(), ObjectType_Request);
    // The second click shows that a tile replaces the type set earlier and does not only fill an
    // empty context.
    QTest::mouseClick(grid->tile(Tile::ActionViews), Qt::LeftButton);
    EXPECT_EQ(query::GlobalViewContext::current().value(), ObjectType_Action);
    query::resetGlobalViewContext();
}

} // namespace
