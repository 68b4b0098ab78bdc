// Every way into a screen the fixture's administrator is offered, walked in the running
// client against the fixture server: each page of the route table, each entry of the app
// drawer (its panels, its Tools and Administration sections, the knowledge base's editors and
// the utilities' objects), each home tab and the task drawers of the main record kinds. Each
// opens its own screen, never the stand-in page naming a screen "not available yet", and each
// is saved as a screenshot.
#include "app_end_to_end_gui_tests_paths.h"
#include "client_end_to_end.h"
#include "drawer_tools.h"

#include "meta/keys/object_key.h"
#include "shell/models/drawer_entries.h"
#include "shell/models/home_tabs.h"
#include "shell/models/routes.h"
#include "shell/views/app_drawer.h"
#include "shell/start_up.h"
#include "shell/views/search_page.h"
#include "widgets/dialogs/dialog_panel.h"
#include "widgets/navigation/close_navigation.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace route_walk_end_to_end_gui_test {

using namespace end_to_end_testing;

// The names and texts of what a screen not built yet shows: the route table's stand-in page,
// custom fields' stand-in label, a dialog launcher's notice, the commands' stand-in panel and
// the object page's labelled stand-in.
const QStringList standInNames{QStringLiteral("standInPage"), QStringLiteral("notAvailableYet"),
                               QStringLiteral("unavailableDialog"), QStringLiteral("AddDocumentPanelStandIn"),
                               QStringLiteral("standIn")};

QString describe(const QWidget *widget)
{
    QString text = QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        text += QStringLiteral(" '") + label->text() + u'\'';
    return text;
}

// Every stand-in in any window now, shown or not.
QStringList standInsPresent()
{
    QStringList found;
    for (QWidget *top : QApplication::topLevelWidgets())
        for (QWidget *widget : top->findChildren<QWidget *>()) {
            bool standIn = standInNames.contains(widget->objectName());
            if (const auto *label = qobject_cast<const QLabel *>(widget))
                standIn = standIn || label->text().contains(QStringLiteral("not available yet")) ||
                          label->text().contains(QStringLiteral("not available in this build"));
            if (standIn)
                found << describe(widget);
        }
    return found;
}

// A visible widget of the window of class `className` (its name as the meta-object gives it).
QWidget *shownOfClass(QWidget *root, const char *className)
{
    for (QWidget *widget : root->findChildren<QWidget *>())
        if (widget->isVisible() && widget->inherits(className))
            return widget;
    return nullptr;
}

// One step of the walk: what it is, how it opens, and the class of the screen it opens
// (null: a new tab is enough, its page built as it opens).
struct Step {
    QString name;
    std::function<void(QWidget *context)> open;
    const char *screen = nullptr;
};

Step route(QString name, QCoro::Task<void> (*show)(QWidget *), const char *screen)
{
    return {std::move(name), [show](QWidget *context) { shell::runDetached(show(context)); }, screen};
}

class RouteWalkEndToEnd : public ClientEndToEnd {
protected:
    QWidget *header() { return shown(root(), QStringLiteral("findToolHeaderView")); }

    // Opens the step's screen in a tab of its own, checks it, saves its picture and closes the
    // tabs it opened again.
    void expectTabOpens(const Step &step)
    {
        SCOPED_TRACE(step.name.toStdString());
        shell::Routes::clearTabGuard();
        const QStringList before = desktopTabTitles();
        QWidget *context = header();
        ASSERT_TRUE(context);
        step.open(context);
        QStringList opened;
        const bool shownInTime = waitUntil(
            [&] {
                opened.clear();
                for (const QString &title : desktopTabTitles())
                    if (!before.contains(title))
                        opened << title;
                return !opened.isEmpty() && (!step.screen || shownOfClass(root(), step.screen));
            },
            30'000);
        EXPECT_TRUE(shownInTime) << "opens " << (step.screen ? step.screen : "a tab") << "; tabs "
                                 << desktopTabTitles().join(", ").toStdString() << topTexts().toStdString();
        EXPECT_EQ(standInsPresent().join("; ").toStdString(), "");
        screenshot(QStringLiteral("route_walk_") + step.name);
        for (const QString &title : opened)
            closeTabDiscarding(title);
        closeDialogs();
    }

    // Closes the tab titled `title`; a new record's page asks first, and its edits are
    // discarded.
    void closeTabDiscarding(const QString &title)
    {
        closeTab(title);
        EXPECT_TRUE(waitUntil([&] {
            QAbstractButton *discard = dialogButton(QStringLiteral("Discard"));
            if (!discard)
                discard = buttonWith(root(), QStringLiteral("Discard"));
            if (discard)
                click(discard);
            return !desktopTabTitles().contains(title);
        })) << "the tab " << title.toStdString() << " closes";
    }

    // Shows the Tools section's panel whose list is `listName`, tapping the section's headers
    // in turn; answers whether its list shows with its items laid out.
    bool showToolsList(const QString &listName)
    {
        const auto list = [&]() -> shell::UtilityList * {
            for (auto *section : root()->findChildren<shell::SectionPanel *>())
                if (section->isVisible())
                    if (auto *found = section->findChild<shell::UtilityList *>(listName); found && found->isVisible())
                        return found;
            return nullptr;
        };
        // A section left open from before is folded first: the list's panel opens from the
        // section's first tap.
        const auto sectionOpen = [&] {
            for (auto *section : root()->findChildren<shell::SectionPanel *>())
                if (section->isVisible())
                    return true;
            return false;
        };
        if (sectionOpen()) {
            if (auto *menu = shown<shell::DrawerContextMenu>(root(), QStringLiteral("drawerContextMenu"), 0))
                menu->tap(shell::DrawerEntry::Tools);
            if (!waitUntil([&] { return !sectionOpen(); }))
                return false;
        }
        const bool unfolded = openToolsList(root(), listName) != nullptr;
        if (!unfolded)
            return false;
        // The panel unfolds in steps: its list is drawn once its first row shows and its body
        // has faded in (a window grabbed during the fade shows the fading body black).
        const auto fading = [](QWidget *widget) {
            for (; widget; widget = widget->parentWidget())
                if (qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect()))
                    return true;
            return false;
        };
        return waitUntil([&] {
            shell::UtilityList *shownList = list();
            return shownList && !shownList->items().empty() && !shownList->row(0)->visibleRegion().isEmpty()
                && !fading(shownList);
        });
    }

    // Opens the step's dialog over the window, checks it and closes it.
    void expectDialogOpens(const Step &step)
    {
        SCOPED_TRACE(step.name.toStdString());
        shell::Routes::clearTabGuard();
        QWidget *context = header();
        ASSERT_TRUE(context);
        step.open(context);
        const bool shownInTime = waitUntil([&] { return shownOfClass(root(), step.screen) != nullptr; }, 30'000);
        EXPECT_TRUE(shownInTime) << "opens " << step.screen << topTexts().toStdString();
        EXPECT_EQ(standInsPresent().join("; ").toStdString(), "");
        screenshot(QStringLiteral("route_walk_") + step.name);
        if (QWidget *dialog = shownOfClass(root(), step.screen))
            widgets::handleCloseNavigation(dialog);
        waitUntil([&] { return shownOfClass(root(), step.screen) == nullptr; });
    }

    // The drawer's Knowledge Base opens its editors menu, whose "Attribute Editor" unfolds the
    // attribute set tree in place; it is folded again after.
    void expectAttributeEditorUnfolds()
    {
        SCOPED_TRACE("attribute editor");
        const auto section = [&]() -> shell::KnowledgeBaseSection * {
            return shown<shell::KnowledgeBaseSection>(root(), QStringLiteral("knowledgeBaseSection"), 0);
        };
        auto *menu = shown<shell::DrawerContextMenu>(root(), QStringLiteral("drawerContextMenu"));
        ASSERT_TRUE(menu);
        menu->tap(shell::DrawerEntry::KnowledgeBase);
        ASSERT_TRUE(waitUntil([&] { return section() != nullptr; })) << "the knowledge base unfolds";
        const std::vector<shell::KnowledgeBasePanel> &panels = section()->panels();
        const auto editors = std::find(panels.begin(), panels.end(), shell::KnowledgeBasePanel::Editors);
        ASSERT_NE(editors, panels.end());
        section()->tapHeader(int(editors - panels.begin()));
        ASSERT_TRUE(waitUntil([&] { return section() && !section()->editorTitles().isEmpty(); }));
        section()->unfoldAttributeEditor();
        ASSERT_TRUE(waitUntil([&] { return shown(root(), QStringLiteral("attributeEditorBox"), 0) != nullptr; }))
            << "the attribute set tree unfolds";
        EXPECT_EQ(standInsPresent().join("; ").toStdString(), "");
        screenshot(QStringLiteral("route_walk_knowledge_base_attribute_editor"));
        if (auto *found = shown<shell::DrawerContextMenu>(root(), QStringLiteral("drawerContextMenu"), 0))
            found->tap(shell::DrawerEntry::KnowledgeBase);
    }

    // The client signed in to its home page, with the features in development on (the context
    // tool is offered with them).
    void signedIn()
    {
        startClient();
        signInToHome();
        api::sessionStore().enableFeaturesInDevelopment(true);
    }

    // Closes what a step left open over the tabs (an error or a choice it offered).
    void closeDialogs()
    {
        for (int round = 0; round < 5; ++round) {
            QWidget *dialog = nullptr;
            for (auto *panel : root()->findChildren<widgets::DialogPanel *>())
                if (panel->isVisible())
                    dialog = panel;
            if (!dialog)
                return;
            const QPointer<QWidget> guard = dialog;
            widgets::handleCloseNavigation(dialog);
            waitUntil([&] { return !guard || !guard->isVisible(); });
        }
    }
};

TEST_F(RouteWalkEndToEnd, EveryPageOfTheRouteTableOpensItsScreen)
{
    ASSERT_NO_FATAL_FAILURE(signedIn());
    screenshot(QStringLiteral("route_walk_home"));
    const std::vector<Step> routes{
        route(QStringLiteral("logfile"), &shell::Routes::showLogFile, "admin::LogFilePage"),
        route(QStringLiteral("link_templates"), &shell::Routes::showLinkManagementPage,
              "admin::CustomHyperlinkTemplateManagementPage"),
        route(QStringLiteral("services_administration"), &shell::Routes::showServicesAdministrationPage,
              "admin::ServicesAdministrationPage"),
        route(QStringLiteral("device_connections"), &shell::Routes::showDeviceConnections, "admin::DeviceConnectionsPage"),
        route(QStringLiteral("create_api_token"), &shell::Routes::showCreateToken, "admin::CreateTokenPage"),
        route(QStringLiteral("context_tool"), &shell::Routes::showContextTool, "pages::ContextToolPage"),
        route(QStringLiteral("zire_plus_connector"), &shell::Routes::showZIREPlusConnectorPage,
              "admin::asset_planning::AssetPlanningConnectorPage"),
        route(QStringLiteral("stash"), &shell::Routes::showStash, "pages::StashPage"),
        route(QStringLiteral("imports"), &shell::Routes::showImport, "jobs_pages::ImportPage"),
        route(QStringLiteral("downloads"), &shell::Routes::showDownloads, "jobs_pages::DownloadOfflineDataProgressPage"),
        route(QStringLiteral("troubleshooting"), &shell::Routes::showTroubleShooting, "admin::TroubleShootingPage"),
        route(QStringLiteral("settings"), &shell::Routes::showSettings, nullptr),
        route(QStringLiteral("new_miravolt_account"), &shell::Routes::showNewMiravoltAccountPage,
              "admin::NewMiravoltAccountPage"),
        route(QStringLiteral("grant_user_access"), &shell::Routes::showGrantUserAccessToOrganisationPage,
              "admin::UserGrantPage"),
        route(QStringLiteral("licence_management"), &shell::Routes::showLicenceManagementPage,
              "admin::LicenceManagementPage"),
        route(QStringLiteral("current_user_sessions"), &shell::Routes::showUserSessionsPage,
              "admin::CurrentUserSessionsPage"),
        route(QStringLiteral("user_accounts_editor"), &shell::Routes::showUserAccountsEditor, "admin::AccountsExplorer"),
        route(QStringLiteral("contractor_editor"), &shell::Routes::showContractorEditor, "explorers::ContractorListPicker"),
        route(QStringLiteral("code_editor"), &shell::Routes::showCodeEditor, "explorers::CodeListPicker"),
        route(QStringLiteral("function_editor"), &shell::Routes::functionsObjectHierarchyEditorView,
              "explorers::ObjectHierarchyEditorView"),
        route(QStringLiteral("organisation_editor"), &shell::Routes::organisationUnitsObjectHierarchyEditorView,
              "explorers::ObjectHierarchyEditorView"),
        route(QStringLiteral("location_editor"), &shell::Routes::locationsObjectHierarchyEditorView,
              "explorers::ObjectHierarchyEditorView"),
        route(QStringLiteral("action_category_editor"), &shell::Routes::showActionCategoryEditor,
              "explorers::ObjectHierarchyEditorView"),
        route(QStringLiteral("hierarchies_editor"), &shell::Routes::hierarchiesObjectHierarchyEditorView,
              "explorers::ObjectHierarchyEditorView"),
        {QStringLiteral("map_view"), [](QWidget *context) { shell::runDetached(shell::Routes::showMapView(context)); },
         "map::MapViewPage"},
        {QStringLiteral("fleet_forecast"),
         [](QWidget *context) {
             shell::runDetached(shell::Routes::showFleetForecastPage(context, shell::buildFleetForecastQuery()));
         },
         "lists::ObjectListView"},
    };
    for (const Step &step : routes)
        expectTabOpens(step);
}

TEST_F(RouteWalkEndToEnd, EveryConnectionDialogOfTheRouteTableOpensItsPage)
{
    ASSERT_NO_FATAL_FAILURE(signedIn());
    const std::vector<Step> dialogs{
        route(QStringLiteral("trim_credentials"), &shell::Routes::showManageTRIMCredentialsPage,
              "documents::trim::ConfigureTrimCredentialsPage"),
        route(QStringLiteral("quillan_civica_flow"), &shell::Routes::showConnectQuillanCivicaFlowDialog,
              "admin::ConnectFlowPage"),
        route(QStringLiteral("brinemoor_tech1"), &shell::Routes::showConnectBrinemoorIntegrationTech1Dialog,
              "admin::ConnectFlowPage"),
        route(QStringLiteral("tarrowmere_tech1"), &shell::Routes::showConnectTarrowmereNSWIntegrationTech1Dialog,
              "admin::ConnectFlowPage"),
        route(QStringLiteral("ockridge_tech1"), &shell::Routes::showConnectOckridgeIntegrationTech1Dialog,
              "admin::ConnectFlowPage"),
        route(QStringLiteral("dunmarrow_f1"), &shell::Routes::showConnectDunmarrowF1IntegrationDialog,
              "admin::ConnectFlowPage"),
        route(QStringLiteral("corrabin_oracle"), &shell::Routes::showConnectCorrabinOracleFusionIntegrationDialog,
              "admin::ConnectFlowPage"),
        route(QStringLiteral("tindlevale_tech1"), &shell::Routes::showConnectTindlevaleTech1IntegrationDialog,
              "admin::ConnectFlowPage"),
        route(QStringLiteral("civica_flow"), &shell::Routes::showConnectCivicaFlowDialog, "admin::ConnectFlowPage"),
    };
    for (const Step &step : dialogs)
        expectDialogOpens(step);
}

TEST_F(RouteWalkEndToEnd, EveryEntryOfTheAdministratorsDrawerOpensItsPageOrPanel)
{
    ASSERT_NO_FATAL_FAILURE(signedIn());
    // Each page entry opens its page...
    const shell::DrawerConditions conditions = shell::currentDrawerConditions();
    int pageEntries = 0;
    int panelEntries = 0;
    for (const shell::DrawerTab &tab : shell::drawerTabs(conditions)) {
        if (!tab.available)
            continue;
        if (tab.kind == shell::DrawerEntryKind::Page) {
            ++pageEntries;
            expectTabOpens({QStringLiteral("drawer_") + tab.title,
                            [tab](QWidget *context) { shell::runDetached(shell::openDrawerEntry(context, tab)); },
                            nullptr});
            continue;
        }
        if (tab.subMenuContext)
            continue;
        // ... and each panel or section of the top level unfolds its own content.
        ++panelEntries;
        SCOPED_TRACE(tab.title.toStdString());
        auto *menu = shown<shell::DrawerContextMenu>(root(), QStringLiteral("drawerContextMenu"));
        ASSERT_TRUE(menu);
        menu->tap(tab.entry);
        ASSERT_TRUE(waitUntil([&] {
            auto *found = shown<shell::DrawerContextMenu>(root(), QStringLiteral("drawerContextMenu"), 0);
            return found && found->openPanel() && found->openPanel()->isVisible();
        })) << "the drawer unfolds " << tab.title.toStdString();
        EXPECT_EQ(standInsPresent().join("; ").toStdString(), "");
        screenshot(QStringLiteral("route_walk_drawer_") + tab.title);
        if (auto *found = shown<shell::DrawerContextMenu>(root(), QStringLiteral("drawerContextMenu"), 0))
            found->tap(tab.entry);
    }
    EXPECT_GE(pageEntries, 8) << "the administrator's drawer offers its pages";
    EXPECT_GE(panelEntries, 4) << "and its panels and sections";
}

TEST_F(RouteWalkEndToEnd, TheToolsPanelsAndTheKnowledgeBaseEditorsOpenTheirScreens)
{
    ASSERT_NO_FATAL_FAILURE(signedIn());
    // The Tools section's panels list their utilities; each opens its object.
    for (const QString &list : {QStringLiteral("FinancialUtilities"), QStringLiteral("SystemTools")}) {
        SCOPED_TRACE(list.toStdString());
        ASSERT_TRUE(showToolsList(list)) << "Tools shows " << list.toStdString();
        EXPECT_EQ(standInsPresent().join("; ").toStdString(), "");
        screenshot(QStringLiteral("route_walk_tools_") + list);
    }
    std::vector<shell::UtilityItem> utilities = shell::financialUtilityItems();
    for (const shell::UtilityItem &item : shell::systemToolItems())
        utilities.push_back(item);
    for (const shell::UtilityItem &item : utilities)
        expectTabOpens({QStringLiteral("utility_") + item.title,
                        [item](QWidget *context) { shell::runDetached(shell::openUtilityItem(context, item)); },
                        "pages::ObjectPage"});

    // The knowledge base's editors open in tabs; the attribute editor unfolds in the drawer.
    for (const shell::KnowledgeBaseRow &row : shell::knowledgeBaseEditors(shell::currentDrawerConditions())) {
        if (row.editor == shell::KnowledgeBaseEditor::AttributeEditor) {
            expectAttributeEditorUnfolds();
            continue;
        }
        expectTabOpens({QStringLiteral("knowledge_base_") + row.title,
                        [editor = row.editor](QWidget *context) {
                            shell::runDetached(shell::openKnowledgeBaseEditor(context, editor));
                        },
                        nullptr});
    }
}

TEST_F(RouteWalkEndToEnd, TheTaskDrawersOfTheMainRecordKindsListTheirTasks)
{
    ASSERT_NO_FATAL_FAILURE(signedIn());
    struct Record {
        miravolt_api::ObjectType type;
        int id;
        QString title;
    };
    const std::vector<Record> records{
        {miravolt_api::ObjectType_Asset, 3, QStringLiteral("Inlet Pump 1")},
        {miravolt_api::ObjectType_Action, 1, QStringLiteral("Quarterly pump service")},
        {miravolt_api::ObjectType_Defect, 1, QStringLiteral("Bearing noise on drive end")},
        {miravolt_api::ObjectType_Request, 1, QStringLiteral("Low water pressure reported on Quay Road")},
    };
    for (const Record &record : records) {
        SCOPED_TRACE(record.title.toStdString());
        shell::Routes::clearTabGuard();
        const meta::RecordKey key(meta::RecordType::Object, meta::objectKeyFor(record.type, {.id = record.id}));
        shell::runDetached(shell::Routes::showObject(header(), record.title, key));
        QStringList tasks;
        const bool listed = waitUntil(
            [&] {
                tasks.clear();
                // The drawer beside the page lists its tasks as rows of labels.
                if (QWidget *drawer = shown(root(), QStringLiteral("recordTaskDrawer"), 0))
                    for (QLabel *label : drawer->findChildren<QLabel *>())
                        if (label->isVisible() && !label->text().isEmpty() && label->text() != QLatin1String("Tasks"))
                            tasks << label->text();
                return !tasks.isEmpty();
            },
            30'000);
        EXPECT_TRUE(listed) << "the task drawer lists tasks";
        EXPECT_EQ(standInsPresent().join("; ").toStdString(), "") << tasks.join(", ").toStdString();
        screenshot(QStringLiteral("route_walk_tasks_") + record.title);
        closeTabDiscarding(record.title);
    }
}

// The home tabs are the narrow layout's: each shows its own page.
TEST_F(RouteWalkEndToEnd, EveryHomeTabShowsItsPage)
{
    startClient(QSize(480, 860));
    signInToHome();
    const auto home = [&] { return shown<shell::SearchPage>(root(), QString(), 0); };
    ASSERT_TRUE(waitUntil([&] { return home() && home()->narrowLayout() && home()->tabPages(); }));
    const std::vector<shell::HomeTab> tabs = home()->model()->tabs();
    ASSERT_GE(tabs.size(), 5u) << "the administrator's home offers its tabs";
    for (std::size_t index = 0; index < tabs.size(); ++index) {
        const QString name = shell::homeTabPageName(tabs[index].kind);
        SCOPED_TRACE(name.toStdString());
        home()->model()->controller()->setIndex(int(index));
        ASSERT_TRUE(waitUntil([&] {
            shell::SearchPage *page = home();
            QStackedWidget *pages = page ? page->tabPages() : nullptr;
            return pages && pages->currentWidget() && pages->currentWidget()->isVisible() &&
                   pages->currentWidget()->property("homeTab").toString() == name;
        })) << "the tab shows its page";
        EXPECT_EQ(standInsPresent().join("; ").toStdString(), "");
        screenshot(QStringLiteral("route_walk_home_tab_") + name);
    }
}

} // namespace route_walk_end_to_end_gui_test
