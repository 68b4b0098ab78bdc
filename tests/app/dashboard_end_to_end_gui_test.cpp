// The dashboard in the running client against the fixture server: the demo user's home page
// shows the fixture's favourites (its "Location" filter left out), the recent items and the
// read-from-user-interface bar's count; a click on the asset favourite opens its page, whose
// star removes it, and the section follows; in a narrow window the profile card and the links
// grid show. An asset saved stays among the recent items.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "object_page_steps.h"

#include "admin/dashboard.h"
#include "admin/favorite_section.h"
#include "admin/grid_section.h"
#include "admin/profile/profile_section_mobile_view.h"
#include "admin/read_from_user_interface.h"
#include "meta/keys/object_key.h"
#include "pages/favourite_item.h"
#include "pages/object_page.h"
#include "pages/recent_items.h"
#include "shell/models/routes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QListView>
#include <QToolButton>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using namespace end_to_end_testing;

// Follows the dashboard's cards from the first load through changes made elsewhere in the client,
// checking them by their titles and, where the screen cannot tell, by the fixture server's
// journal. The title helpers read the cards' current contents at each call, so a wait can poll
// them until a load or a removal shows. Tests that leave the home tab look the dashboard up again
// on return before using its sections. Window size decides which cards exist: the last test starts
// narrow, the others at the default size.
QStringList favouriteTitles(const admin::FavoriteSection &section)
{
    QStringList titles;
    // One title per row in row order, so a title's position in the result is also its model row;
    // the clicks below rely on this.
    for (int row = 0; row < section.rows()->rowCount(); ++row)
        titles << QString::fromStdString(section.rows()->item(row).link().linkdescription());
    return titles;
}

TEST_F(ClientEndToEnd, TheDashboardShowsTheFavouritesTheRecentItemsAndTheUserInterfacesAssets)
{
    startClient();
    signInToHome();
    auto *dashboard = shown<admin::Dashboard>(root(), QString());
    ASSERT_TRUE(dashboard) << topTexts().toStdString();
    admin::FavoriteSection *section = nullptr;
    // The section can exist before its favourites have loaded, so the wait asks for a known title
    // too, and the failure message allows for a section that never came.
    ASSERT_TRUE(waitUntil([&] {
        section = dashboard->favoriteSection();
        return section && favouriteTitles(*section).contains(QStringLiteral("Open Requests"));
    })) << (section ? favouriteTitles(*section).join(", ").toStdString() : std::string("no section"));
    const QStringList titles = favouriteTitles(*section);
    EXPECT_TRUE(titles.contains(QStringLiteral("Inlet Pump 1"))) << titles.join(", ").toStdString();
    EXPECT_FALSE(titles.contains(QStringLiteral("Sites"))) << "a filter of locations is left out";
    ASSERT_TRUE(dashboard->recentItems());
    EXPECT_TRUE(dashboard->recentItems()->isVisible());
    ASSERT_TRUE(dashboard->readFromUserInterface());
    // The whole text is compared, including the two leading spaces, so an earlier count or a
    // differently padded label does not match.
    ASSERT_TRUE(waitUntil([&] { return dashboard->readFromUserInterface()->button()->text() == QStringLiteral("  3 Assets"); }))
        << dashboard->readFromUserInterface()->button()->text().toStdString();
    screenshot(QStringLiteral("dashboard"));

    // The asset favourite opens its page; the page's star removes it from the favourites.
    const int asset = int(titles.indexOf(QStringLiteral("Inlet Pump 1")));
    shell::Routes::clearTabGuard();
    QListView *list = section->list();
    // Scrolls first because the rectangle of a row out of view lies outside the viewport, and a
    // click at its centre would miss.
    list->scrollTo(section->rows()->index(asset));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(section->rows()->index(asset)).center());
    ASSERT_TRUE(waitUntil([&] { return desktopTabTitles().contains(QStringLiteral("Inlet Pump 1")); }))
        << desktopTabTitles().join(", ").toStdString();
    pages::FavouriteItem *star = nullptr;
    // Waits until the star shows the favourite as set, so that the click takes it away instead of
    // acting on a state not yet loaded.
    ASSERT_TRUE(waitUntil([&] {
        star = shown<pages::FavouriteItem>(root(), QStringLiteral("favouriteItem"), 0);
        return star && star->favourite();
    })) << "the page's star shows the asset as a favourite";
    click(star);
    // Read from the section's rows, so the removal can be seen while the asset's tab still covers
    // the dashboard.
    ASSERT_TRUE(waitUntil([&] { return !favouriteTitles(*section).contains(QStringLiteral("Inlet Pump 1")); }))
        << favouriteTitles(*section).join(", ").toStdString();
    EXPECT_FALSE(star->favourite());
    // Shows that one favourite was removed and the list not simply emptied.
    EXPECT_TRUE(favouriteTitles(*section).contains(QStringLiteral("Open Requests")));
    screenshot(QStringLiteral("dashboard_favourite_removed"));

    // Back on the home tab, the saved view's favourite opens its list of requests, which loads.
    closeTab(QStringLiteral("Inlet Pump 1"));
    // Fetches dashboard and section again after the tab change and waits for the list to be
    // visible, since a click needs it on screen.
    ASSERT_TRUE(waitUntil([&] {
        dashboard = shown<admin::Dashboard>(root(), QString(), 0);
        section = dashboard ? dashboard->favoriteSection() : nullptr;
        return section && section->list()->isVisible();
    })) << desktopTabTitles().join(", ").toStdString();
    // The row is worked out anew, because the removal moves later rows up: a favourite at row 1
    // behind the removed one is now at row 0.
    const int requests = int(favouriteTitles(*section).indexOf(QStringLiteral("Open Requests")));
    list = section->list();
    list->scrollTo(section->rows()->index(requests));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(section->rows()->index(requests)).center());
    ASSERT_TRUE(waitUntil([&] { return desktopTabTitles().contains(QStringLiteral("Open Requests")); }))
        << desktopTabTitles().join(", ").toStdString();
    // Searches every journalled find call, as other lists may have asked too. A request without a
    // FilterID reads as 0 and so cannot match 22.
    const auto foundTheView = [&] {
        for (const QJsonValue &call : server->journal(QStringLiteral("ViewService/Find")))
            if (call.toObject()["request"].toObject()["FilterID"].toInt() == 22)
                return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(foundTheView)) << "the list asks for the saved view's rows";
    // No request of the demo is open: the list has loaded, empty.
    EXPECT_TRUE(waitUntil([&] { return textShown(QStringLiteral("Total: 0")) && !textShown(QStringLiteral("loading ...")); }))
        << topTexts().toStdString();
    screenshot(QStringLiteral("dashboard_open_requests"));
}

// Takes the titles from the items the card shows, in their order, for the check after the save and
// for its failure message.
QStringList recentTitles(const pages::RecentItems &recent)
{
    QStringList titles;
    for (const meta::PinnedItemPtr &item : recent.shownItems())
        titles << item->title;
    return titles;
}

TEST_F(ClientEndToEnd, AnAssetSavedStaysAmongTheRecentItems)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signInToHome());
    shell::Routes::clearTabGuard();
    static_cast<void>(shell::Routes::showObject(
        shown(root(), QStringLiteral("findToolHeaderView")), QStringLiteral("Inlet Pump 1"),
        meta::RecordKey(meta::RecordType::Object, meta::objectKeyFor(miravolt_api::ObjectType_Asset, {.id = 3}))));
    auto *page = qobject_cast<pages::ObjectPage *>(shown(root(), QStringLiteral("objectPage")));
    ASSERT_TRUE(page);
    // The description can be edited only once the page has settled and its form row exists.
    ASSERT_TRUE(waitUntil([&] { return app_testing::settled(*page) && app_testing::formRow(*page, "AssetDescription"); }));
    ASSERT_NO_FATAL_FAILURE(app_testing::editDescription(*page, " (checked)"));
    save(page);
    // An empty badge alone is not enough: the page must have settled again as well before the
    // stash is checked.
    ASSERT_TRUE(waitUntil([&] { return saveBadge(page) <= 0 && app_testing::settled(*page); }));
    // The saved copy leaves the stash once the save has landed.
    ASSERT_TRUE(waitUntil([&] { return console.text().find("cleared RecordKey((RecordType.Object,Asset(3)") != std::string::npos; }))
        << console.text();

    closeObjectTab();
    admin::Dashboard *dashboard = nullptr;
    // Three things can lag behind the closing tab: the dashboard itself, its recent items card and
    // that card's contents.
    ASSERT_TRUE(waitUntil([&] {
        dashboard = shown<admin::Dashboard>(root(), QString(), 0);
        return dashboard && dashboard->recentItems() && !dashboard->recentItems()->shownItems().empty();
    })) << desktopTabTitles().join(", ").toStdString();
    const QStringList recent = recentTitles(*dashboard->recentItems());
    // Matching the start accepts the title with or without the edited ending, so "Inlet Pump 1
    // (checked)" passes too.
    EXPECT_TRUE(std::any_of(recent.begin(), recent.end(), [](const QString &title) { return title.startsWith("Inlet Pump 1"); }))
        << recent.join(", ").toStdString();
    // The journal is not cleared in this test, so a removal at any moment since the start would be
    // found here.
    EXPECT_TRUE(server->journal(QStringLiteral("ProfileService/RemoveHistoryItems")).isEmpty())
        << "the asset stays in the user's history on the server";
    screenshot(QStringLiteral("dashboard_recent_after_save"));
}

TEST_F(ClientEndToEnd, ANarrowWindowsDashboardShowsTheProfileCardAndTheLinksGrid)
{
    // A window too narrow for the workstation layout from its first frame.
    startClient(QSize(480, 860));
    signInToHome();
    admin::Dashboard *dashboard = nullptr;
    // The grid section is created apart from the dashboard, so the wait covers its existence and
    // its visibility before the other cards are judged.
    ASSERT_TRUE(waitUntil([&] {
        dashboard = shown<admin::Dashboard>(root(), QString(), 0);
        return dashboard && dashboard->gridSection() && dashboard->gridSection()->isVisible();
    })) << topTexts().toStdString();
    // The card must not exist at all here, which is stricter than being hidden; in the wide window
    // the first test requires it.
    EXPECT_FALSE(dashboard->recentItems()) << "no recent items card on a narrow screen";
    ASSERT_TRUE(dashboard->profileSection()) << "the compact profile card heads the first card";
    EXPECT_TRUE(dashboard->profileSection()->isVisible());
    // An absent organisation name becomes an empty string, which lacks the expected beginning, so
    // a missing name fails the check like a wrong one.
    EXPECT_TRUE(dashboard->profileSection()->facts().organisationName.value_or(QString()).startsWith("Harbourside"))
        << "the organisation of the signed-in user";
    screenshot(QStringLiteral("dashboard_narrow"));
}

} // namespace
