// The support page's rules without a display: which help-desk origins may be given the access
// token, the sign-on request made from the origin and the token, and the spinner's flag over
// the web view's load events.
#include "admin/team_support_rules.h"

#include <gtest/gtest.h>

namespace team_support_test {

using admin::HelpDeskUnavailable;

// A plan holds either a request or the reason there is none. The checks read the reason only after
// finding no request.
TEST(TeamSupportRulesTest, OnlyAnHttpsOriginOrALoopbackOneGetsTheSignOnRequestWithTheToken)
{
    struct Case {
        const char *origin;
        bool accepted;
    };
    const Case cases[] = {
        {"https://harbourside.helpdesk.example", true},
        {"https://harbourside.helpdesk.example/", true},
        {"https://harbourside.helpdesk.example:8443", true},
        {"http://127.0.0.1:4100", true},
        {"http://[::1]:4100", true},
        {"http://localhost:4100", true},
        {"http://harbourside.helpdesk.example", false},
        {"http://10.0.0.1", false},
        {"ftp://harbourside.helpdesk.example", false},
        {"https://harbourside.helpdesk.example/tenant", false},
        {"https://harbourside.helpdesk.example?x=1", false},
        {"https://user@harbourside.helpdesk.example", false},
        {"harbourside.helpdesk.example", false},
        {"", false},
    };
    for (const Case &c : cases) {
        const admin::HelpDeskPlan plan = admin::helpDeskPlan(QString::fromLatin1(c.origin), QStringLiteral("t0k"));
        EXPECT_EQ(plan.request.has_value(), c.accepted) << c.origin;
        if (!plan.request) {
            EXPECT_EQ(plan.unavailable, HelpDeskUnavailable::NotConfigured) << c.origin;
            continue;
        }
        // Also holds for the origin that ends in a slash: the joined path must not begin with two.
        EXPECT_EQ(plan.request->url.path(), "/api/account/sso/login/oauth2/") << c.origin;
        ASSERT_EQ(plan.request->headers.size(), 1u);
        EXPECT_EQ(plan.request->headers[0].first, "Authorization");
        EXPECT_EQ(plan.request->headers[0].second, "Bearer t0k");
    }
    // With a good origin and no token the reason changes to NotSignedIn, so the user is not told
    // that the installation is at fault.
    EXPECT_EQ(admin::helpDeskPlan(QStringLiteral("https://desk.example"), std::nullopt).request.has_value(), false);
    EXPECT_EQ(admin::helpDeskPlan(QStringLiteral("https://desk.example"), std::nullopt).unavailable,
              HelpDeskUnavailable::NotSignedIn);
    EXPECT_EQ(admin::helpDeskPlan(std::nullopt, QStringLiteral("t0k")).unavailable, HelpDeskUnavailable::NotConfigured);
    // The port belongs to the origin and has to survive when the path is set.
    EXPECT_EQ(admin::helpDeskPlan(QStringLiteral("https://desk.example:8443"), QStringLiteral("t")).request->url.toString(),
              "https://desk.example:8443/api/account/sso/login/oauth2/");
}

TEST(TeamSupportRulesTest, TheSpinnerShowsFromTheOpeningAndAtEachLoadStartUntilTheLoadEndsOrReachesAHundred)
{
    admin::TeamSupportState state;
    int changes = 0;
    QObject::connect(&state, &admin::TeamSupportState::changed, [&] { ++changes; });
    EXPECT_TRUE(state.loading()) << "from the opening";
    state.loadProgress(40);
    EXPECT_TRUE(state.loading());
    state.loadProgress(100);
    EXPECT_FALSE(state.loading());
    state.loadFinished();
    EXPECT_FALSE(state.loading());
    state.loadStarted();
    EXPECT_TRUE(state.loading()) << "a later page inside the view";
    state.loadFinished();
    EXPECT_FALSE(state.loading());
    // Of the five calls after the opening, progress 40 and the first loadFinished() leave the flag
    // as it was. Progress 100, loadStarted() and the second loadFinished() each turn it over,
    // which makes three.
    EXPECT_EQ(changes, 3) << "only changes are told";
}

} // namespace team_support_test
