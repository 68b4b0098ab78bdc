#pragma once

// The client's wiring signed in against the fixture server, and a window with the desktop
// tabs (the home tab first) and the code lists of its forms, wide and in tab mode, in which
// the client's routes open their pages.

#include "app/page_wiring.h"
#include "form/formatted_text.h"
#include "form/record_scaffold.h"
#include "form/record_will_pop.h"
#include "lists/list_dependencies.h"
#include "meta/future/future_value_store.h"
#include "meta/keys/record_key.h"
#include "meta/metadata/metadata_registry.h"
#include "meta/runtime/provider.h"
#include "pages/object_page.h"
#include "pages/object_page_dependencies.h"
#include "record/code_field_service.h"
#include "shell/models/page_navigation_controller.h"
#include "shell/models/routes.h"
#include "shell/views/shell_hooks.h"
#include "store/record_store.h"
#include "support/fake_clock.h"
#include "support/fixture_session.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"
#include "widgets/observable_values.h"

#include "../lists/wait_until.h"

#include <QWidget>

#include <optional>

namespace app_testing {

// The application's metadata while it lives.
class ApplicationMetadata {
public:
    ApplicationMetadata()
    {
        static const std::shared_ptr<const meta::MetadataRegistry> registry =
            testing_support::runTask(meta::MetadataRegistry::load());
        meta::MetadataRegistry::setApplication(registry);
    }
    ~ApplicationMetadata() { meta::MetadataRegistry::setApplication(nullptr); }
    ApplicationMetadata(const ApplicationMetadata &) = delete;
    ApplicationMetadata &operator=(const ApplicationMetadata &) = delete;
};

// The client as it starts against the fixture server (reset first): its metadata, a data
// folder and a record store of its own, the demo user's session, a fake clock, and the client's pages, record
// frames and save path installed; all of it taken down again at the end.
class WiredClient {
public:
    WiredClient()
    {
        shell::Routes::clearTabGuard();
        app::installPages();
    }
    ~WiredClient()
    {
        pages::ObjectPageDependencies::install({});
        form::setRecordSubmitter({});
        shell::PageFactories::install({});
        shell::ShellHooks::install({});
        form::setRecordScaffoldHooks({});
        form::setDeepLinkOpener({});
        lists::ListDependencies::install({});
    }
    WiredClient(const WiredClient &) = delete;
    WiredClient &operator=(const WiredClient &) = delete;

    testing_support::FixtureServer &server() { return m_server; }

private:
    static testing_support::FixtureServer &resetServer()
    {
        testing_support::FixtureServer &server = testing_support::FixtureServer::shared();
        server.reset();
        return server;
    }

    ApplicationMetadata m_metadata;
    testing_support::TempAppData m_appData;
    store::ScopedRecordStore m_recordStore;
    testing_support::FixtureServer &m_server = resetServer();
    meta::ScopedFutureValueStore m_futures;
    testing_support::FixtureSession m_session{m_server};
    testing_support::FakeClock m_clock;
};

class RouteWindow {
public:
    explicit RouteWindow(QSize size) : m_tabs(&root)
    {
        root.resize(size);
        meta::provide(&root, &m_tabs);
        meta::provide<widgets::PageNavigation>(&root, &m_tabs);
        // The code lists of the open forms, as the root view provides them.
        meta::provide(&root, &m_codes);
        auto *home = new QWidget;
        home->setProperty("homePage", true);
        testing_support::runTask(m_tabs.addTab(home, QStringLiteral("/")));
        m_context = new QWidget(&root);
    }

    shell::PageNavigationController &tabs() { return m_tabs; }
    bool tabMode() const { return shell::Routes::tabMode(m_context); }

    // Opens `key` through the object route and shows the page of the new tab in the window;
    // null when the tab holds no object page.
    pages::ObjectPage *showObject(const meta::RecordKey &key)
    {
        const std::size_t before = m_tabs.openTabs().size();
        testing_support::runTask(shell::Routes::showObject(m_context, std::nullopt, key));
        if (!lists_testing::waitUntil([&] { return m_tabs.openTabs().size() == before + 1; }))
            return nullptr;
        auto *page = qobject_cast<pages::ObjectPage *>(m_tabs.openTabs().back().body.data());
        if (!page)
            return nullptr;
        page->setParent(&root);
        page->resize(root.size());
        root.show();
        return page;
    }

private:
    // The layout state outlives the window; the tabs go before the window.
    widgets::ScopedLayoutState m_layout{false, true, widgets::DeviceWidth::Wide};
    // Outlives the window's forms.
    record::CodeFieldService m_codes;

public:
    QWidget root;

private:
    shell::PageNavigationController m_tabs;
    QWidget *m_context = nullptr;
};

} // namespace app_testing
