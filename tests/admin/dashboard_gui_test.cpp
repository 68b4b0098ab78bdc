// The home page's dashboard: its sections by width class, request dashboard setting and
// offline state, and the recent items card it shows beside a wide scaffold, over the user's
// history on the fixture server.
#include "admin/dashboard.h"
#include "admin/dashboard_rules.h"

#include "meta/future/future_value_store.h"
#include "meta/keys/object_key.h"
#include "pages/recent_items.h"
#include "shell/views/device_scaffold.h"
#include "support/fixture_session.h"
#include "support/screenshot.h"
#include "support/temp_app_data.h"
#include "widgets/observable_values.h"

#include "../lists/wait_until.h"

#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

namespace dashboard_gui_test {

using admin::DashboardSection;
using lists_testing::waitUntil;

TEST(DashboardRulesTest, SectionsByWidthClassSettingAndOfflineState)
{
    // One expected layout for a width class and a request dashboard setting. The offline state is
    // not a field, because the loop below runs each case with and without it.
    struct Case {
        bool narrow;
        bool requestDashboard;
        std::vector<DashboardSection> firstCard;
        double favouritesHeight;
        bool recentItems;
    };
    // All four combinations of the two settings, doubled by the offline loop to eight layouts. A
    // wide screen without the request dashboard has an empty first card yet keeps the recent
    // items.
    for (const Case &c : {
             Case{true, true, {DashboardSection::ProfileMobile, DashboardSection::LinksGrid, DashboardSection::Favourites}, 0.35, false},
             Case{true, false, {DashboardSection::ProfileMobile}, 0.35, false},
             Case{false, true, {DashboardSection::Favourites}, 0.5, true},
             Case{false, false, {}, 0.5, true},
         }) {
        for (bool offline : {false, true}) {
            const admin::DashboardLayout layout =
                admin::dashboardLayout({.narrow = c.narrow, .requestDashboard = c.requestDashboard, .offline = offline});
            // Names the combination in a failure message, for example "narrow, request, offline",
            // since all eight share the same assertions.
            const std::string name = std::string(c.narrow ? "narrow" : "wide") + (c.requestDashboard ? ", request" : "") +
                                     (offline ? ", offline" : "");
            EXPECT_EQ(layout.firstCard, c.firstCard) << name << ": the links grid only ever on a narrow screen";
            EXPECT_EQ(layout.favouritesHeightFactor, c.favouritesHeight) << name;
            EXPECT_EQ(layout.recentItems, c.recentItems) << name;
            EXPECT_EQ(layout.readFromUserInterface, !offline) << name << ": offline changes only the bar";
        }
    }
}

TEST(DashboardGuiTest, BesideAWideScaffoldTheRecentItemsStandInTheirOwnCard)
{
    // The data folder, the server, the value store and the session are set up before the scaffold
    // is built. Being declared earlier, they are also destroyed after it.
    testing_support::TempAppData appData;
    testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
    server.reset();
    meta::ScopedFutureValueStore futures;
    testing_support::FixtureSession session(server);
    widgets::ScopedLayoutState layoutState(false, true, widgets::DeviceWidth::Wide);

    // The scaffold creates the dashboard through the function it is given, so the test catches the
    // pointer there. A QPointer turns null if the widget is destroyed, which the assertion after
    // showing would reveal.
    QPointer<admin::Dashboard> dashboard;
    shell::DeviceScaffold scaffold(
        [&dashboard](QWidget *parent) -> QWidget * {
            dashboard = new admin::Dashboard(parent);
            return dashboard;
        },
        {});
    scaffold.resize(1000, 700);
    scaffold.show();
    ASSERT_TRUE(dashboard);
    EXPECT_TRUE(dashboard->firstCard()) << "the first card stands even when it holds nothing";
    pages::RecentItems *recent = dashboard->recentItems();
    ASSERT_TRUE(recent);
    ASSERT_TRUE(dashboard->recentItemsCard());
    EXPECT_EQ(dashboard->recentItemsCard()->maximumHeight(), dashboard->screen()->geometry().height() / 2)
        << "at most half the screen high";
    // The history comes from the server after the widgets are built, so the items are waited for
    // before the first one is read.
    ASSERT_TRUE(waitUntil([&] { return !recent->shownItems().empty(); }));
    EXPECT_EQ(meta::objectKeyString(recent->shownItems().front()->objectKey), "Action(1)");
    const auto *title = recent->findChild<QLabel *>();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), pages::recentItemsTitle) << "with its own title bar";
    // Passes both when there is no button and when it exists but is hidden.
    EXPECT_FALSE(recent->clearButton() && recent->clearButton()->isVisible()) << "and no ticking";
    testing_support::saveScreenshot(&scaffold, QStringLiteral("dashboard_wide"));

    // A narrow width class leaves the recent items out.
    widgets::deviceWidth().set(widgets::DeviceWidth::Narrow);
    // Checked without waiting: the dashboard has to follow the new width class as soon as the
    // value is set. The scaffold keeps its 1000 pixels, so the class alone decides, and not the
    // widget's size.
    EXPECT_FALSE(dashboard->recentItems());
    EXPECT_FALSE(dashboard->shownLayout().recentItems);
    EXPECT_TRUE(dashboard->firstCard());
}

} // namespace dashboard_gui_test
