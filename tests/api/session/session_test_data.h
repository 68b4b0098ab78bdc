/*
 * Shared setup for the session tests: a fixed configuration, ready-made sessions and a runner that
 * stands in for the REST tier. The builders nest, so a session info made by info() goes into
 * servicesSession() or apiSession(), which add the matching profile, application, database and
 * tokens. Configuration, dependencies and the runner are set through static install calls, so they
 * must be in place before the code under test runs, and whatever points into a test object has to
 * be taken out again when that object goes.
 */
#pragma once

#include "api/session/deployment_configuration.h"
#include "api/session/http_request_runner.h"
#include "api/session/miravolt_api_session.h"
#include "api/session/session_dependencies.h"
#include "api/session/session_model.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace session_testing {

// Being inline, both addresses are one object per program however many test sources include the
// header. The "main" environment and the defaults of info() use the same two, so a default session
// belongs to a configured environment.
inline const QUrl signIn{QStringLiteral("https://id.example.org")};
inline const QUrl services{QStringLiteral("https://services.example.org")};

// One environment "main" (sign-in, services), a second "other"; staff domains and maker name.
inline void installConfiguration()
{
    api::DeploymentConfiguration::install(api::DeploymentConfiguration(
        {api::MiravoltServicesEndpointConfiguration(QStringLiteral("main"), signIn, services),
         api::MiravoltServicesEndpointConfiguration(QStringLiteral("other"), QUrl(QStringLiteral("https://id2.example.org")),
                                                    QUrl(QStringLiteral("https://services2.example.org")))},
        {QStringLiteral("example.com"), QStringLiteral("example.net")}, QStringLiteral("Maker Ltd"),
        QStringLiteral("Miravolt Slow"), QStringLiteral("7d3f5a0e-8c1b-4f3e-9a4d-2b6c8e1f0a9d")));
}

// The configuration above, and an offline mode the test switches with `offline`.
class ConfiguredSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installConfiguration();
        // The callback reads the member on every call, so a test may flip `offline` after SetUp
        // and the next query sees it.
        api::SessionDependencies::install({.offlineModeActive = [this] { return offline; }});
    }
    // The installed callback captures this fixture, which gtest destroys right after TearDown; the
    // empty set replaces it before the pointer dangles.
    void TearDown() override { api::SessionDependencies::install({}); }

    bool offline = false;
};

// The parameters take the sign-in address first, but the SessionInfo constructor takes the
// services address first. Both are QUrl, so a swapped pair still compiles.
inline api::SessionInfo info(std::optional<QString> db = {}, std::optional<QString> app = {},
                             QUrl signInAddress = signIn, QUrl servicesAddress = services)
{
    return api::SessionInfo(servicesAddress, signInAddress, QStringLiteral("dev1"), QStringLiteral("ann@example.org"),
                            std::move(db), std::move(app));
}

inline api::ProfileInfo profile(std::string username = "ann@example.org", std::string organisation = "Harbourside")
{
    return api::ProfileInfo{"u1", std::move(username), "Ann", "Lee", "o1", std::move(organisation),
                            std::string("data:old"), std::nullopt, api::Role::Customer, std::nullopt};
}

inline api::RegisteredApplication application(std::optional<std::string> version = "4.4.3",
                                              std::string server = "https://api.example.org")
{
    return api::RegisteredApplication{"A1", "client", std::move(server), "App", std::move(version), std::nullopt,
                                      true, "o1", "Harbourside", true};
}

// Carries the same organisation as application() and profile(), "o1", so the three fit together in
// one session.
inline api::RegisteredDatabase database()
{
    return api::RegisteredDatabase{"D1", "conn", "o1", "Harbourside", true};
}

inline api::MiravoltServicesSession servicesSession(api::SessionInfo i = info())
{
    return api::MiravoltServicesSession(api::MiravoltServicesSession::Fields{
        .sessionInfo = std::move(i),
        .accessToken = QStringLiteral("S"),
        .refreshToken = QStringLiteral("R"),
        .authCode = QStringLiteral("C"),
        .profile = profile(),
    });
}

inline api::SessionSummaryPtr summary(std::string version, std::string resources = "", std::string knowledge = "")
{
    auto s = std::make_shared<miravolt_api::SessionSummary>();
    s->set_apiversion(std::move(version));
    s->set_resourcespermission(std::move(resources));
    s->set_knowledgebasepermission(std::move(knowledge));
    return s;
}

// An API session with database, application and token on `i`.
inline api::MiravoltApiSession apiSession(api::SessionInfo i = info(), api::SessionSummaryPtr s = {},
                                          api::AvailableFeaturesPtr features = {})
{
    // With the default arguments the summary and the features are null pointers, which stands for
    // a session that has not received either.
    return api::MiravoltApiSession(api::MiravoltApiSession::Fields{
        .sessionInfo = std::move(i),
        .accessToken = QStringLiteral("T"),
        .application = application(),
        .database = database(),
        .summary = std::move(s),
        .availableFeatures = std::move(features),
    });
}

// Records the REST requests and answers each with the next scripted result.
class RecordingRunner final : public api::HttpRequestRunner {
public:
    // The runner is installed for exactly its own lifetime. Destruction installs null whichever
    // runner is current, so keep one alive at a time.
    RecordingRunner() { install(this); }
    ~RecordingRunner() override { install(nullptr); }

    std::vector<api::SentHttpRequest> requests;
    // Consumed from the front, one per request, so the order must match the order in which the
    // code under test sends.
    std::deque<meta::Result<QString>> answers;

    QCoro::Task<meta::Result<QString>> run(api::SentHttpRequest request) override
    {
        requests.push_back(std::move(request));
        // An unplanned request gets a not_found failure, because front() on an empty deque is
        // undefined. It has already been recorded by then, so request counts include it.
        if (answers.empty())
            co_return meta::Result<QString>(meta::Err(meta::ErrStatusCode::not_found, "no scripted answer"));
        // Copied out first, since pop_front() destroys the element that front() refers to.
        meta::Result<QString> answer = answers.front();
        answers.pop_front();
        co_return answer;
    }
};

inline std::optional<QString> header(const api::HttpClientOptions &options, const QString &name)
{
    // HTTP header names ignore case, so "authorization" also finds "Authorization". The first
    // match wins, and a missing header gives nullopt, distinct from an empty value.
    for (const auto &[key, value] : options.headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

} // namespace session_testing
