// The support page on screen over a recording web view: the help desk's sign-on request with
// the session's services token, the spinner over the view while a load runs, and the text in
// place of the view when the deployment names no fit help desk.
#include "admin/team_support_page.h"

#include "api/session/deployment_configuration.h"
#include "shell/views/embedded_web_view.h"
#include "support/fixture_session.h"
#include "support/screenshot.h"
#include "widgets/navigation/navigator.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace team_support_page_gui_test {

// One call of load(), copied, so that it can still be checked after the page's own arguments are
// gone.
struct Loaded {
    QUrl url;
    shell::EmbeddedWebView::Headers headers;
};

class RecordingWebView final : public shell::EmbeddedWebView {
public:
    // Both references lead to the fixture's members. The calls stay readable from the test
    // although the page makes the view, and the pointer stays null for as long as no view is
    // constructed.
    RecordingWebView(QWidget *parent, std::vector<Loaded> &loads, RecordingWebView *&last)
        : m_widget(new QLabel(QStringLiteral("web view"), parent)), m_loads(loads)
    {
        last = this;
    }
    QWidget *widget() const override { return m_widget; }
    // Records the request and emits nothing. The tests send the load signals themselves, which
    // keeps each spinner state still for as long as they look at it.
    void load(const QUrl &url, const Headers &headers) override { m_loads.push_back({url, headers}); }

private:
    QLabel *m_widget;
    std::vector<Loaded> &m_loads;
};

class TeamSupportPageGuiTest : public ::testing::Test {
protected:
    TeamSupportPageGuiTest()
    {
        // The factory is shared by the whole process, and install() hands back the one it
        // replaces. The lambda captures this fixture, so it must not stay installed after the
        // test; the destructor puts the former factory back.
        m_previousFactory = shell::EmbeddedWebView::install(
            [this](QWidget *parent) { return std::make_unique<RecordingWebView>(parent, loads, view); });
        m_previousConfiguration = api::DeploymentConfiguration::current();
    }
    ~TeamSupportPageGuiTest() override
    {
        shell::EmbeddedWebView::install(std::move(m_previousFactory));
        api::DeploymentConfiguration::install(m_previousConfiguration);
    }
    admin::TeamSupportPage *open(const QString &helpDesk)
    {
        // Starts from a copy of the current configuration, so only the help desk's address
        // differs. It is installed before the page is constructed, so the page finds the test's
        // address from its first moment.
        api::DeploymentConfiguration configuration = api::DeploymentConfiguration::current();
        configuration.setHelpDeskAddress(helpDesk);
        api::DeploymentConfiguration::install(configuration);
        auto *page = new admin::TeamSupportPage;
        navigator.resize(800, 560);
        navigator.push(page);
        navigator.show();
        // EXPECT, since ASSERT returns without a value and cannot be used in a function that
        // returns one. The wait matters because isVisible() is false for children of a window that
        // is not shown.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&navigator));
        return page;
    }

    // The second model is made just for its fields, which become the services profile of the
    // first. The token the page sends is checked against this profile, as "Bearer services".
    testing_support::ScopedSession session{testing_support::withServicesProfile(
        testing_support::connectedSessionModel(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("api"), {}),
        testing_support::connectedSessionModel(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("api"), {})
            .apiSession()
            ->fields())};
    // Declared before the navigator, and so destroyed after it. The recording view refers to this
    // vector and must not outlive it.
    std::vector<Loaded> loads;
    RecordingWebView *view = nullptr;
    widgets::Navigator navigator;

private:
    shell::EmbeddedWebView::Factory m_previousFactory;
    api::DeploymentConfiguration m_previousConfiguration;
};

TEST_F(TeamSupportPageGuiTest, SignsOnWithTheServicesTokenAndShowsTheSpinnerWhileALoadRuns)
{
    admin::TeamSupportPage *page = open(QStringLiteral("https://harbourside.helpdesk.example"));
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].url.toString(), "https://harbourside.helpdesk.example/api/account/sso/login/oauth2/");
    ASSERT_EQ(loads[0].headers.size(), 1u);
    EXPECT_EQ(loads[0].headers[0].first, "Authorization");
    EXPECT_EQ(loads[0].headers[0].second, "Bearer services") << "the session's services token";
    auto *title = page->findChild<QLabel *>(QStringLiteral("appBarTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Support");
    EXPECT_TRUE(view->widget()->isVisible());
    EXPECT_TRUE(page->spinner()->isVisible()) << "from the opening";
    testing_support::saveScreenshot(&navigator, QStringLiteral("team_support_loading"));

    // Full progress hides the spinner before any loadFinished arrives.
    Q_EMIT view->loadProgress(100);
    EXPECT_FALSE(page->spinner()->isVisible());
    // No new load() comes from the page here: the signal stands for navigation within the view,
    // which must bring the spinner back without another request that carries the token.
    Q_EMIT view->loadStarted();
    EXPECT_TRUE(page->spinner()->isVisible()) << "a page inside the view loads";
    Q_EMIT view->loadFinished(false);
    EXPECT_FALSE(page->spinner()->isVisible()) << "a failed load ends it too";
    EXPECT_EQ(loads.size(), 1u) << "the token goes with the first request only";
}

TEST_F(TeamSupportPageGuiTest, AnOriginThatIsNotHttpsLoadsNothingAndSaysTheHelpDeskIsNotConfigured)
{
    // The same host as in the test above with only the scheme changed, so the scheme alone decides
    // the refusal.
    admin::TeamSupportPage *page = open(QStringLiteral("http://harbourside.helpdesk.example"));
    EXPECT_TRUE(loads.empty());
    // The recording view sets this pointer in its constructor, so null proves that none was made.
    EXPECT_FALSE(view) << "no web view is made";
    EXPECT_EQ(page->unavailableText(), "The help desk is not configured for this installation.");
    auto *text = page->findChild<QLabel *>(QStringLiteral("teamSupportUnavailable"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isVisible());
    EXPECT_FALSE(page->spinner()->isVisible());
    testing_support::saveScreenshot(&navigator, QStringLiteral("team_support_not_configured"));
}

} // namespace team_support_page_gui_test
