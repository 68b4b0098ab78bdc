// The explorers in the running client against the fixture server: the drawer's "Asset
// Explorer" shows the demo register, "New Asset" runs the registry's command for the focused
// parent, "Open in new" opens the page "Asset Explorer", and the drawer's "Resource Library"
// opens the page with its four vertical tabs; the narrow layout's home tab "Asset Explorer".
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "record_page_rows.h"
#include "hierarchy_rows.h"

#include "explorers/explorers.h"
#include "explorers/hierarchy_browser.h"
#include "explorers/new_explorer_action_bars.h"
#include "pages/object_page.h"
#include "record/record_command_registry.h"
#include "record/record_command_view.h"
#include "shell/models/drawer_entries.h"
#include "shell/models/home_tabs.h"
#include "shell/views/app_drawer.h"
#include "shell/views/search_page.h"
#include "widgets/buttons/legacy_buttons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace end_to_end_testing;
using explorers::HierarchyBrowser;

// "New Asset" as the registry holds it, recording the callers it runs for.
class RecordedNewAsset final : public record::RecordCommandViewModel {
public:
    explicit RecordedNewAsset(std::shared_ptr<std::vector<record::CallerParameters>> runs) : m_runs(std::move(runs)) {}
    std::string caption() const override { return "New Asset"; }
    // Only notes the parameters and finishes without suspending; no asset is created and no page
    // opens. The method can be const because it changes the shared vector and not the pointer to
    // it.
    QCoro::Task<void> run(QObject *, record::CallerParameters parameters, record::RecordController *) const override
    {
        m_runs->push_back(std::move(parameters));
        co_return;
    }

private:
    // Shared with the fixture and with the registry's provider, so the vector lives as long as the
    // last of them.
    std::shared_ptr<std::vector<record::CallerParameters>> m_runs;
};

// The bar an explorer shows now (a bar built again goes later).
QWidget *shownBar(const explorers::HierarchyExplorer &explorer)
{
    // The cast is unchecked: it relies on an explorer's action bar being a
    // FocusFollowingExplorerBar. A null bar stays null and gives null here.
    auto *bar = static_cast<explorers::FocusFollowingExplorerBar *>(explorer.actionBar());
    return bar ? bar->bar() : nullptr;
}

class ExplorersEndToEnd : public ClientEndToEnd {
protected:
    void TearDown() override
    {
        // Only a test that called recordNewAsset has a provider to put back. This comes before the
        // base class's teardown, so the recording one is no longer installed while that runs.
        if (m_previous)
            record::setRecordCommandRegistryProvider(*m_previous);
        ClientEndToEnd::TearDown();
    }
    // The client's registry with "New Asset" recorded in front of it.
    void recordNewAsset()
    {
        // The setter returns the provider it replaces. An empty one is set first just to get hold
        // of the client's, which the new provider has to capture before it can be installed.
        m_previous = record::setRecordCommandRegistryProvider({});
        // Captures copies of the old provider and of the shared vector, not the fixture itself, so
        // a call does not depend on the fixture's members.
        record::setRecordCommandRegistryProvider([previous = *m_previous, runs = runs] {
            auto entries = std::make_shared<std::vector<record::RecordCommandEntry>>();
            entries->push_back({"new_asset", {miravolt_api::ObjectType_None}, std::make_shared<RecordedNewAsset>(runs)});
            // The client may have had no provider; the registry then holds the recorded command
            // alone.
            if (previous) {
                // Held here: a registry made anew (one with record tasks) owns its entries.
                const record::RecordCommandRegistry held = previous();
                for (const record::RecordCommandEntry &entry : held.entries())
                    entries->push_back(entry);
            }
            return record::RecordCommandRegistry(entries);
        });
    }
    // Opens the root and the plant by their arrows, then focuses the pump station by a click.
    // The browser is looked up each time: its panel may be built again meanwhile.
    void focusPumpStationNorth(const std::function<HierarchyBrowser *()> &browser)
    {
        // A browser that is missing for the moment counts as one without rows, so the waits below
        // go on polling instead of following a null pointer.
        const auto names = [&] { return browser() ? rowNames(*browser()) : QStringList(); };
        const auto has = [&](const QString &name) { return browser() && rowOf(*browser(), name) >= 0; };
        // The asset tree starts on its root (the organisation), closed.
        ASSERT_TRUE(waitUntil([&] { return !names().isEmpty(); }));
        // The root's arrow is clicked only while the plant is not listed, so a root that is
        // already open is left as it is.
        if (!has(QStringLiteral("Harbourside Water Treatment Plant")))
            clickRow(*browser(), names().front().remove(QLatin1Char('*')), true);
        ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("Harbourside Water Treatment Plant")); }))
            << names().join(", ").toStdString();
        clickRow(*browser(), QStringLiteral("Harbourside Water Treatment Plant"), true);
        ASSERT_TRUE(waitUntil([&] { return has(QStringLiteral("Pump Station North")); })) << names().join(", ").toStdString();
        // Without the last argument the click goes to the row and not to its arrow: it focuses the
        // station, which the star in the next wait confirms.
        clickRow(*browser(), QStringLiteral("Pump Station North"));
        ASSERT_TRUE(waitUntil([&] { return names().contains(QStringLiteral("Pump Station North*")); }));
    }

    std::shared_ptr<std::vector<record::CallerParameters>> runs = std::make_shared<std::vector<record::CallerParameters>>();

private:
    // Empty until recordNewAsset has run. The optional tells "never replaced" apart from "replaced
    // a provider that was itself empty", which also has to be restored.
    std::optional<record::RecordCommandRegistryProvider> m_previous;
};

TEST_F(ExplorersEndToEnd, TheDrawersAssetExplorerCreatesUnderTheFocusedAssetAndOpensInANewTab)
{
    startClient();
    signInToHome();
    // Done before the drawer opens the explorer, so that the bar built there finds the recorded
    // command.
    recordNewAsset();
    auto *menu = shown<shell::DrawerContextMenu>(root(), QStringLiteral("drawerContextMenu"));
    ASSERT_TRUE(menu);
    menu->tap(shell::DrawerEntry::AssetExplorer);
    // The drawer builds its panel again as it opens: the explorer is looked up each time.
    const auto explorer = [&] { return qobject_cast<explorers::AssetExplorer *>(menu->openPanel()); };
    ASSERT_TRUE(waitUntil([&] { return explorer() && explorer()->browser() && explorer()->isVisible(); }))
        << "the drawer shows the asset explorer";
    ASSERT_NO_FATAL_FAILURE(focusPumpStationNorth([&] { return explorer() ? explorer()->browser() : nullptr; }));
    EXPECT_TRUE(rowNames(*explorer()->browser()).contains(QStringLiteral("Trunk Main 300mm")));

    widgets::BuildButton *create = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        create = shownBar(*explorer())->findChild<widgets::BuildButton *>(QStringLiteral("explorerBarButton_New Asset"));
        const auto *bar = qobject_cast<explorers::FocusFollowingExplorerBar *>(explorer()->actionBar());
        // An enabled button alone would not do: the bar follows the focus, and the button may be
        // there before the bar has taken up the station. The click would then run for another
        // parent.
        return bar && bar->focusedHeader() && bar->focusedHeader()->objectname() == "Pump Station North" && create &&
               create->isEnabled() && create->isVisible();
    })) << "New Asset is offered for the focused asset";
    screenshot(QStringLiteral("asset_explorer_drawer"));
    click(create);
    ASSERT_TRUE(waitUntil([&] { return !runs->empty(); })) << "the registry's New Asset runs";
    // The command's key carries the parent: its object key is that of the focused asset, with id
    // 2, and its type parameter is the name under which the entry was registered.
    EXPECT_EQ(runs->front().recordKey.type(), meta::RecordType::Command);
    EXPECT_EQ(runs->front().recordKey.objectKey().objecttype(), miravolt_api::ObjectType_Asset);
    EXPECT_EQ(runs->front().recordKey.objectKey().int32value(), 2) << "the parent is Pump Station North";
    EXPECT_EQ(runs->front().recordKey.typeParameter(), "new_asset");

    shell::Routes::clearTabGuard();
    QWidget *openInNew = shownBar(*explorer())->findChild<QWidget *>(QStringLiteral("explorerBarIcon_Open in new"));
    ASSERT_TRUE(openInNew);
    click(openInNew);
    ASSERT_TRUE(waitUntil([&] { return desktopTabTitles().contains(QStringLiteral("Asset Explorer")); }))
        << desktopTabTitles().join(", ").toStdString();
    explorers::AssetExplorer *page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto *found : root()->findChildren<explorers::AssetExplorer *>())
            if (found != explorer() && found->isVisible())
                page = found;
        // Nothing was clicked on this page, so the star on the station shows that the focus came
        // over from the drawer.
        return page && page->browser() && rowNames(*page->browser()).contains(QStringLiteral("Pump Station North*"));
    })) << "the page opens on the remembered asset";
    EXPECT_FALSE(shownBar(*page)->findChild<QWidget *>(QStringLiteral("explorerBarIcon_Open in new")))
        << "not on the explorer's own page";
    screenshot(QStringLiteral("asset_explorer_page"));
}

TEST_F(ExplorersEndToEnd, TheDrawersResourceLibraryOpensThePageWithItsFourVerticalTabs)
{
    startClient();
    signInToHome();
    shell::Routes::clearTabGuard();
    static_cast<void>(shell::openKnowledgeBaseEditor(shown(root(), QStringLiteral("findToolHeaderView")),
                                                     shell::KnowledgeBaseEditor::ResourceLibrary));
    pages::ObjectPage *page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        page = shown<pages::ObjectPage>(root(), QStringLiteral("objectPage"), 0);
        // The page can show before its tabs are there, so their number is part of the condition
        // and the titles are read only afterwards.
        return page && page->tabs().size() == 4;
    })) << topTexts().toStdString();
    QStringList titles;
    for (const pages::TabEntry &tab : page->tabs())
        titles << QString::fromStdString(tab.title);
    // Joining the titles checks their order as well as their wording.
    EXPECT_EQ(titles.join(", ").toStdString(), "Labour, Equipment, Materials, Contractor");
    explorers::ResourceLibraryExplorer *labour = nullptr;
    // The pointer is reset on every poll, so an explorer found earlier but hidden since is not
    // accepted. Should the wait fail, it is still null when none was visible, and the message then
    // says "none".
    ASSERT_TRUE(waitUntil([&] {
        // The current tab's explorer (every tab's is built).
        labour = nullptr;
        for (auto *found : page->findChildren<explorers::ResourceLibraryExplorer *>())
            if (found->isVisible())
                labour = found;
        return labour && labour->browser() &&
               rowNames(*labour->browser()).contains(QStringLiteral("Trades"));
    })) << "the first tab shows the labour library: "
        << (labour ? rowNames(*labour->browser()).join(", ").toStdString() : std::string("none"));
    EXPECT_EQ(labour->state()->objectType(), miravolt_api::ObjectType_ResourceL);

    screenshot(QStringLiteral("resource_library"));
}

TEST_F(ExplorersEndToEnd, TheNarrowLayoutsHomeTabAssetExplorerShowsTheRegister)
{
    // A window too narrow for the workstation layout from its first frame.
    startClient(QSize(480, 860));
    signInToHome();
    shell::SearchPage *home = record_page_rows::shownHomePage(root());
    ASSERT_TRUE(home) << "the narrow home page shows";
    const std::vector<shell::HomeTab> &tabs = home->model()->tabs();
    // The tab is found by its kind, so the test depends neither on its title nor on its place
    // among the home tabs.
    const auto at = std::find_if(tabs.begin(), tabs.end(),
                                 [](const shell::HomeTab &tab) { return tab.kind == shell::HomeTabKind::AssetExplorer; });
    // Has to stop the test here: for a missing tab the subtraction below would give an index one
    // past the last tab.
    ASSERT_NE(at, tabs.end()) << "the home page offers the tab Asset Explorer";
    home->model()->controller()->setIndex(int(at - tabs.begin()));
    explorers::AssetExplorer *explorer = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        explorer = shown<explorers::AssetExplorer>(home, QStringLiteral("AssetExplorer"), 0);
        return explorer && explorer->browser() && !rowNames(*explorer->browser()).isEmpty();
    })) << "the tab shows the asset explorer";
    ASSERT_NO_FATAL_FAILURE(focusPumpStationNorth([&] {
        // Looks the explorer up again on each call and refreshes the outer pointer too, since the
        // panel may be rebuilt while the tree is being opened.
        explorer = shown<explorers::AssetExplorer>(home, QStringLiteral("AssetExplorer"), 0);
        return explorer ? explorer->browser() : nullptr;
    }));
    screenshot(QStringLiteral("asset_explorer_home_tab_narrow"));
}

} // namespace
