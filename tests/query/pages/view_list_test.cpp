// The view list against the fixture server: its views, its texts and a failed load.
#include "meta/future/clear_session_cache.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "query/global_view_context.h"
#include "query/pages/view_list.h"
#include "query/pages/view_manager.h"

#include "query_session.h"
#include "support/fake_preference_store.h"
#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using testing_support::runTask;
using testing_support::waitFor;

// Runs the view list and the view manager as real widgets against the fixture server. A test
// builds the widget, lets events run until the list emits `loaded`, and then reads child widgets
// found by object name. The signal comes after an empty result and after a failed load as well, so
// the tests go on to check the texts. Settings and session live in the fixture, and SetUp finishes
// its changes to them before the first widget is built.
class ViewListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.reset();
        session.connect(server.baseUrl().toString(), server.apiToken());
        // Both dispatches are run to their end here. The list starts loading when it is built, so
        // a cache or setting changed later could come too late for its first request.
        runTask(meta::clearSessionCache.dispatch().wait());
        runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::showAllUserViews()->update(true))).wait());
    }

    miravolt_api::ListFiltersQuery query(const std::string &context)
    {
        miravolt_api::ListFiltersQuery q;
        q.set_context(context);
        return q;
    }

    // The settings store is built on these preferences, so they have to be declared first; they
    // are then also destroyed after it.
    testing_support::FakePreferenceStore preferences;
    meta::ScopedSettingsStore settings{preferences};
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    query_testing::ConnectedSession session;
};

TEST_F(ViewListTest, ChoosingAViewShowsItsRecordsAndSavesAScreenshot)
{
    bool loaded = false;
    query::ViewList list(query("Assets"));
    // The slot is connected after the constructor has run, so the test relies on the load ending
    // later, while waitFor runs events.
    QObject::connect(&list, &query::ViewList::loaded, [&] { loaded = true; });
    list.resize(420, 240);
    list.show();
    waitFor([&] { return loaded; });
    auto *dropDown = list.findChild<QComboBox *>(QStringLiteral("viewListDropDown"));
    ASSERT_EQ(dropDown->count(), 2); // all views: the setting shows those not for mobile too
    EXPECT_EQ(dropDown->placeholderText(), QStringLiteral("Select View List"));
    // Loading alone chooses nothing: until the user picks a view there are no records and no
    // query.
    EXPECT_FALSE(list.findChild<QWidget *>(QStringLiteral("viewRecords")));
    EXPECT_FALSE(list.getQuery());
    // QComboBox emits `activated` for a user's choice but not for setCurrentIndex, so the test
    // sets the index and then emits the signal itself.
    dropDown->setCurrentIndex(0);
    Q_EMIT dropDown->activated(0);
    testing_support::processPendingEvents();
    ASSERT_TRUE(list.getQuery());
    EXPECT_EQ(list.getQuery()->filterID(), 12);
    EXPECT_TRUE(list.findChild<QWidget *>(QStringLiteral("viewRecords")));
    testing_support::saveScreenshot(&list, QStringLiteral("view_list"));
}

TEST_F(ViewListTest, AnEmptyListAndAFailedLoadSayDifferentThings)
{
    bool loaded = false;
    // The context is sent with a space, "Asset Inspections", while the status text names it
    // without one. The list isn't shown here, and it loads all the same.
    query::ViewList empty(query("Asset Inspections"));
    QObject::connect(&empty, &query::ViewList::loaded, [&] { loaded = true; });
    waitFor([&] { return loaded; });
    EXPECT_EQ(empty.findChild<QLabel *>(QStringLiteral("viewListStatus"))->text(),
              QStringLiteral("No views for AssetInspections"));

    // The fault has to be in place before the second list is built, because building it starts the
    // request.
    server.injectFault({{QStringLiteral("method"), QStringLiteral("ViewService/ListFilters")},
                        {QStringLiteral("kind"), QStringLiteral("status")},
                        {QStringLiteral("code"), QStringLiteral("permission_denied")},
                        {QStringLiteral("message"), QStringLiteral("views are not yours to see")}});
    // Both lists set the same flag, so it is cleared before the second one is built; otherwise the
    // wait would end at once.
    loaded = false;
    query::ViewList failed(query("Actions"));
    QObject::connect(&failed, &query::ViewList::loaded, [&] { loaded = true; });
    waitFor([&] { return loaded; });
    const QString text = failed.findChild<QLabel *>(QStringLiteral("viewListStatus"))->text();
    // The status has to contain the server's own message, but the words around it are left open.
    EXPECT_TRUE(text.contains(QStringLiteral("views are not yours to see"))) << text.toStdString();
}

} // namespace

namespace {

TEST_F(ViewListTest, TheViewManagerFollowsTheViewTypeAndSavesAScreenshot)
{
    // The chosen view type is global and outlives the manager. It is reset at both ends of the
    // test, so that the header starts with "Assets" here and "Map Views" doesn't leak into the
    // next test.
    query::resetGlobalViewContext();
    // Asset inspections are switched off first, which leaves five view types in the menu.
    // Switching them on further down makes six.
    runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::enableAssetInspections()->update(false))).wait());
    query::ViewManager manager;
    manager.resize(420, 320);
    manager.show();
    auto *header = manager.findChild<QToolButton *>(QStringLiteral("viewTypeHeader"));
    EXPECT_EQ(header->toolTip(), QStringLiteral("Select view type"));
    EXPECT_TRUE(header->text().startsWith(QStringLiteral("Assets")));
    QStringList titles;
    for (QAction *action : header->menu()->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Assets"), QStringLiteral("Actions"), QStringLiteral("Requests"),
                                   QStringLiteral("Defects"), QStringLiteral("Map Views")}));
    // isVisibleTo asks whether the button would show if the manager did, so the answer doesn't
    // depend on the manager's own visibility.
    EXPECT_TRUE(manager.findChild<QPushButton *>(QStringLiteral("newViewButton"))->isVisibleTo(&manager));
    bool loaded = false;
    QObject::connect(manager.viewList(), &query::ViewList::loaded, [&] { loaded = true; });
    waitFor([&] { return loaded; });
    testing_support::processPendingEvents();
    testing_support::saveScreenshot(&manager, QStringLiteral("view_manager"));

    // Index 4 is the fifth title in the list checked above, so a change to the order of the types
    // has to be made in both places.
    header->menu()->actions()[4]->trigger(); // Map Views
    EXPECT_EQ(manager.viewContext(), "MapViews");
    EXPECT_FALSE(manager.findChild<QPushButton *>(QStringLiteral("newViewButton"))->isVisibleTo(&manager));

    // A settings change rebuilds the tiles at once.
    runTask(meta::setSetting.dispatch(meta::ISettingPtr(meta::enableAssetInspections()->update(true))).wait());
    // The menu is fetched from the header again, since the actions read earlier may have been
    // replaced by the rebuild.
    EXPECT_EQ(header->menu()->actions().size(), 6);
    query::resetGlobalViewContext();
}

} // namespace
