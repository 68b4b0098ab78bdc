// The object page's own close after a save that gave its record a server key: its desktop tab
// goes without the question about unsaved changes (the controller still holds the state that
// was sent, with its changes), and the tab closed is the page's even when another tab is in
// front.
#include "pages/object_page_dependencies.h"
#include "pages/page_record_controller.h"

#include "meta/runtime/provider.h"
#include "shell/models/page_navigation_controller.h"
#include "support/run_task.h"

#include "../shell/guarded_record_page.h"

#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

namespace page_ui_context_gui_test {

using testing_support::processPendingEvents;
using testing_support::runTask;

QStringList titles(const shell::PageNavigationController &tabs)
{
    QStringList out;
    for (const shell::Tab &tab : tabs.openTabs())
        out << tab.title;
    return out;
}

TEST(PageUiContextTest, TheSavedPageClosesItsOwnTabWithoutAskingAboutTheChangesItSent)
{
    QWidget host;
    shell::PageNavigationController tabs(nullptr, [](QString title, miravolt_api::ObjectKey) -> QCoro::Task<shell::TitleIconData> {
        co_return shell::TitleIconData{title, std::nullopt};
    });
    meta::provide(&host, &tabs);
    pages::ObjectPageDependencies dependencies;
    // The workstation's close navigation: the current tab.
    dependencies.closePage = [&tabs](QWidget *) { tabs.closeCurrentTab(); };
    pages::ScopedObjectPageDependencies scoped(std::move(dependencies));

    auto *home = new QWidget(&host);
    home->setProperty("homePage", true);
    runTask(tabs.addTab(home, QStringLiteral("/")));
    runTask(tabs.addTab(new QWidget(&host), QStringLiteral("List")));
    shell_testing::GuardedPage saved(false);
    saved.page->setParent(&host);
    runTask(tabs.addTab(saved.page, QStringLiteral("New Request")));
    runTask(tabs.addTab(new QWidget(&host), QStringLiteral("Other")));
    // The user went on to another tab while the save ran.
    tabs.changeFocusToIndex(3);

    auto *context = new pages::PageUiContext(saved.page);
    context->closeCurrentTab();
    processPendingEvents();

    EXPECT_EQ(saved.asked, 0) << "the question about unsaved changes is not asked";
    EXPECT_EQ(titles(tabs).join(", ").toStdString(), "Home, List, Other");
}

} // namespace page_ui_context_gui_test
