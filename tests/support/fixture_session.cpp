/*
 * Builds signed-in session models from fixed fixture data and installs them in a session store for
 * as long as a test needs them. connectedSessionModel turns a SessionOptions into the API
 * session's summary, application and database, and withServicesProfile adds a services session to
 * such a model. ScopedSession puts a model into a new store by dispatching setSession, and clears
 * the API client's channel cache before and after. FixtureSession chains these steps with the
 * address and token of a fixture server.
 */
#include "support/fixture_session.h"

#include "api/client/miravolt_api_client.h"
#include "api/session/deployment_configuration.h"
#include "api/signin/session_actions.h"
#include "support/run_task.h"

#include "miravolt_software/api_v4/system.pb.h"

namespace testing_support {

namespace {

const QUrl servicesAddress{QStringLiteral("https://services.fixture.test")};
const QUrl signInAddress{QStringLiteral("https://id.fixture.test")};

void installConfiguration()
{
    api::DeploymentConfiguration::install(api::DeploymentConfiguration(
        {api::MiravoltServicesEndpointConfiguration(QStringLiteral("fixture"), signInAddress, servicesAddress)},
        {QStringLiteral("fixture.test")}, QStringLiteral("Fixture Ltd"), QStringLiteral("Miravolt Fixture"),
        QStringLiteral("0f3c2b1a-9d8e-4c7b-a6f5-e4d3c2b1a098")));
}

const QString &defaultUser()
{
    static const QString user = QStringLiteral("demo@harbourside.test");
    return user;
}

} // namespace

// The session info comes from `base`, not from `apiFields`, so `base` must already hold an API
// session; its remaining fields carry over unchanged.
api::SessionModel withServicesProfile(const api::SessionModel &base, const api::MiravoltApiSession::Fields &apiFields)
{
    api::ProfileInfo profile;
    profile.id = "u1";
    profile.username = "demo@harbourside.test";
    profile.organisationName = "Harbourside";
    api::SessionModel::Fields fields = base.fields();
    fields.servicesSession = api::MiravoltServicesSession(api::MiravoltServicesSession::Fields{
        .sessionInfo = base.apiSession()->sessionInfo(), .accessToken = QStringLiteral("services"), .profile = profile});
    fields.apiSession = api::MiravoltApiSession(apiFields);
    return api::SessionModel(std::move(fields));
}

// `server` goes only into the registered application's address; the services and sign-in addresses
// stay the fixed ones above.
api::SessionModel connectedSessionModel(const QUrl &server, const QString &token, const SessionOptions &options)
{
    installConfiguration();
    const QString username = options.username.isEmpty() ? defaultUser() : options.username;
    // The two ids are repeated below as those of the registered database and application; change
    // them in pairs, or the session info no longer matches its session.
    const api::SessionInfo info(servicesAddress, signInAddress, QStringLiteral("fixture-device"), username,
                                QStringLiteral("c9d8e7f6-1a2b-4c3d-8e4f-5a6b7c8d9e44"),
                                QStringLiteral("e4b1a7c3-2d6f-4e08-b9a1-7f3c5d2e8b33"));
    auto summary = std::make_shared<miravolt_api::SessionSummary>();
    summary->set_apiversion(options.apiVersion);
    // An unset field differs from one set to 0, so 0 or a negative id leaves the summary without a
    // contractor.
    if (options.contractorId > 0)
        summary->mutable_contractorid()->set_value(options.contractorId);
    if (!options.knowledgeBasePermission.empty())
        summary->set_knowledgebasepermission(options.knowledgeBasePermission);
    if (!options.resourcesPermission.empty())
        summary->set_resourcespermission(options.resourcesPermission);
    if (!options.codesPermission.empty())
        summary->set_codespermission(options.codesPermission);
    if (!options.applicationUsername.empty())
        summary->set_applicationusername(options.applicationUsername);
    if (!options.assetValuationPermission.empty())
        summary->set_assetvaluationpermission(options.assetValuationPermission);
    summary->set_isadmin(options.isAdmin);
    if (!options.requestPermission.empty())
        summary->set_requestpermission(options.requestPermission);
    api::MiravoltApiSession session(api::MiravoltApiSession::Fields{
        .sessionInfo = info,
        .accessToken = token,
        .application = api::RegisteredApplication{"e4b1a7c3-2d6f-4e08-b9a1-7f3c5d2e8b33", "miravolt_api_harbourside",
                                                  server.toString().toStdString(), "Harbourside Assets",
                                                  options.apiVersion, std::nullopt, false, "o1", "Harbourside", true},
        .database = api::RegisteredDatabase{"c9d8e7f6-1a2b-4c3d-8e4f-5a6b7c8d9e44", "harbourside_prod", "o1",
                                            "Harbourside", true},
        .summary = std::move(summary),
        .availableFeatures = options.availableFeatures,
        .http2Enabled = options.http2,
    });
    return api::SessionModel(api::SessionModel::Fields{
        .sessionParameters = api::SessionParameters(info),
        .apiSession = std::move(session),
    });
}

ScopedSession::ScopedSession(api::SessionModel model)
{
    // Drops channels cached by an earlier session before this one is installed.
    api::MiravoltApiClient::resetChannelCache();
    m_store = std::make_unique<api::ScopedSessionStore>(m_preferences);
    // Runs the event loop until the dispatch has ended, so the constructor does not return
    // halfway; a failed dispatch, or one still pending after ten seconds, throws.
    runTask(api::setSession.dispatch(std::move(model)).wait());
}

ScopedSession::~ScopedSession()
{
    // The store goes first, so the cache is cleared once this session is no longer installed.
    m_store.reset();
    api::MiravoltApiClient::resetChannelCache();
}

// Picks the token's user by the same fallback that connectedSessionModel uses for the session
// info, so both name one user even when the option is empty.
FixtureSession::FixtureSession(FixtureServer &server, const SessionOptions &options)
    : ScopedSession(connectedSessionModel(
          server.baseUrl(), server.apiToken(options.username.isEmpty() ? defaultUser() : options.username), options))
{
}

} // namespace testing_support
