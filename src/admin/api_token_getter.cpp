/*
 * Issues API tokens by signing the user in a second time under a device id made from the
 * organisation and an application name. The getter first builds a separate environment model from
 * a copy of the session, then authenticates on it for the chosen number of minutes and reads the
 * access token from the session that results. Failures found while the model is set up go out as
 * notifications, while the issuer at the end wraps the same steps for forms and answers with a
 * result. Both steps are coroutines, so the getter checks that it still exists after waiting.
 */
#include "admin/api_token_getter.h"

#include "api/session/miravolt_api_session.h"
#include "api/session/miravolt_services_session.h"
#include "api/session/session_parameters.h"
#include "api/session/session_status.h"
#include "form/generate_token_model.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"

namespace admin {

namespace {

// The deleter of m_environment. deleteLater leaves the object in place until the event loop runs
// again, so replacing a model from within one of its own signals does not destroy it under the
// running code.
void releaseTokenEnvironment(shell::SelectEnvironmentModel *model)
{
    if (!model)
        return;
    model->dispose();
    model->deleteLater();
}

void postTokenFailure(meta::FailurePtr failure)
{
    meta::sendNotification(meta::UnknownErrorNotification::of(std::move(failure)));
}

} // namespace

const std::vector<ExpiryOption> &expiryOptions()
{
    // The minutes are days times 1440: 30 days give 43200, 90 give 129600 and 180 give 259200.
    static const std::vector<ExpiryOption> options{
        {QStringLiteral("30 days"), 43200},
        {QStringLiteral("90 days"), 129600},
        {QStringLiteral("180 days"), 259200},
    };
    return options;
}

ExpiryOption defaultExpiryOption()
{
    // Bound to the position in the list: an option inserted before "90 days" would change the
    // default.
    return expiryOptions()[1];
}

// The match is exact and case-sensitive, so "30 Days" falls back to the default just as a missing
// label does.
ExpiryOption expiryOptionOf(const std::optional<QString> &label)
{
    if (label)
        for (const ExpiryOption &option : expiryOptions())
            if (option.label == *label)
                return option;
    return defaultExpiryOption();
}

QString expiryHint(const ExpiryOption &option)
{
    // Integer division: 129600 / 1440 gives 90, and a part of a day would be dropped.
    return QStringLiteral("Session will expire in %1 days").arg(option.minutes / (24 * 60));
}

ApiTokenGetter::ApiTokenGetter(api::SessionModel sessionModel, shell::SelectEnvironmentOperations operations,
                               QObject *parent)
    : QObject(parent), m_sessionModel(std::move(sessionModel)), m_operations(std::move(operations)),
      m_environment(nullptr, &releaseTokenEnvironment)
{
}

ApiTokenGetter::~ApiTokenGetter() = default;

// With organisation "acme" and name "Reports" this gives "app/acme/Reports". Without a database or
// a name that part stays empty but the slashes remain, as in "app//Reports".
QString ApiTokenGetter::deviceID() const
{
    const auto &apiSession = m_sessionModel.apiSession();
    const QString organisation = apiSession && apiSession->database()
                                     ? QString::fromStdString(apiSession->database()->organisationId)
                                     : QString();
    return QStringLiteral("app/") + organisation + u'/' + m_applicationName.value_or(QString());
}

// Both checks come before m_environment is touched, so a refused call leaves an earlier model in
// place.
QCoro::Task<bool> ApiTokenGetter::createModel()
{
    const auto &services = m_sessionModel.servicesSession();
    const auto &apiSession = m_sessionModel.apiSession();
    if (!services || !services->accessToken()) {
        postTokenFailure(std::make_shared<meta::Err>(meta::ErrStatusCode::failed_precondition,
                                                "An API token needs a signed-in services session."));
        co_return false;
    }
    if (!apiSession || !apiSession->database() || !apiSession->application()) {
        postTokenFailure(std::make_shared<meta::Err>(meta::ErrStatusCode::failed_precondition,
                                                "An API token needs a selected database and application."));
        co_return false;
    }

    const api::SessionInfo &current = m_sessionModel.sessionParameters().sessionInfo();
    // Differs from the current session info in the device id alone; the other five values are
    // carried over.
    const api::SessionInfo info(current.servicesAddress(), current.signInAddress(), deviceID(), current.username(),
                                current.databaseID(), current.applicationID());
    api::MiravoltServicesSession::Fields servicesFields{info};
    servicesFields.connectionOptions = services->connectionOptions();
    servicesFields.accessToken = services->accessToken();
    servicesFields.refreshToken = services->refreshToken();
    servicesFields.profile = services->profile();
    // A fresh API session: no token, HTTP/2 off and expired, so that the attempt signs in.
    const api::SessionModel model(api::SessionModel::Fields{
        .sessionParameters = api::SessionParameters(info),
        .servicesSession = api::MiravoltServicesSession(std::move(servicesFields)),
        .apiSession = api::MiravoltApiSession::fresh(info),
        .switchEnvironmentRequested = true,
        .enableFeaturesInDevelopment = false,
    });

    m_environment.reset(new shell::SelectEnvironmentModel(model, &ApiTokenGetter::onError, m_operations));
    shell::SelectEnvironmentModel *environment = m_environment.get();
    // Connected before the selection starts, so that changes during the sign-in steps reach the
    // getter's own listeners.
    connect(environment, &shell::SelectEnvironmentModel::changed, this, &ApiTokenGetter::changed);
    environment->setPreferredOnly(false);
    const api::RegisteredDatabase database = *apiSession->database();
    const api::RegisteredApplication application = *apiSession->application();
    shell::SelectEnvironmentModel::Selection selection;
    selection.db = database;
    selection.app = application;
    // The environment on offer holds just the application and database already selected, so the
    // model has no others to choose from.
    selection.env = api::SelectEnvironmentViewModelResponse{{application}, {database}};
    co_await environment->selectEnvironment(std::move(selection));
    co_return true;
}

// Runs createModel, then performAuth, with m_busy set from start to end. The name is checked after
// the model is built: "App" stops before performAuth, "Apps" goes on. A missing model, a short
// name or an unconnected session all end in an empty answer.
QCoro::Task<std::optional<QString>> ApiTokenGetter::createToken()
{
    // The getter may be destroyed during a wait. After each one this pointer is tested before a
    // member is used again.
    QPointer<ApiTokenGetter> self(this);
    m_busy = true;
    Q_EMIT changed();
    const bool made = co_await createModel();
    if (!self)
        co_return std::nullopt;
    std::optional<QString> token;
    const bool named = m_applicationName && m_applicationName->size() >= minimumApplicationNameLength;
    if (made && named && m_sessionModel.status() == api::SessionStatus::connected) {
        // Guards the model separately from the getter, because another createModel call could
        // replace it during the wait.
        QPointer<shell::SelectEnvironmentModel> environment(m_environment.get());
        co_await environment->performAuth(m_expiryOption.minutes);
        if (!self)
            co_return std::nullopt;
        if (environment && environment->nextSessionModel() && environment->nextSessionModel()->apiSession())
            token = environment->nextSessionModel()->apiSession()->accessToken();
    }
    m_busy = false;
    Q_EMIT changed();
    co_return token;
}

// Static, since the model takes it as a plain function. It sends at most one notification, and the
// model's general error goes before the application error.
void ApiTokenGetter::onError(shell::SelectEnvironmentModel &model)
{
    if (meta::FailurePtr failure = model.error())
        postTokenFailure(std::move(failure));
    else if (meta::FailurePtr application = model.applicationError())
        postTokenFailure(std::move(application));
}

namespace {

class GetterTokenIssuer final : public form::ApiTokenIssuer {
public:
    explicit GetterTokenIssuer(shell::SelectEnvironmentOperations operations) : m_operations(std::move(operations)) {}

    QCoro::Task<meta::Result<QString>> createToken(const api::SessionModel &session,
                                                   const QString &applicationName) override
    {
        // A new getter for each request, kept in the coroutine frame so that it lives through the
        // wait. Its expiry is not set here, so the default of 90 days applies.
        auto getter = std::make_unique<ApiTokenGetter>(session, m_operations);
        getter->setApplicationName(applicationName);
        const std::optional<QString> token = co_await getter->createToken();
        // An empty token counts as no token, so a successful result carries a non-empty text.
        if (token && !token->isEmpty())
            co_return meta::Result<QString>::success(*token);
        // There is no model when createModel refused the session; the general message below then
        // stands in for the model's error.
        meta::FailurePtr failure = getter->environmentModel() ? getter->environmentModel()->error() : nullptr;
        if (!failure)
            failure = std::make_shared<meta::Err>(meta::ErrStatusCode::failed_precondition, "No token was issued.");
        co_return meta::Result<QString>(std::move(failure));
    }

private:
    shell::SelectEnvironmentOperations m_operations;
};

} // namespace

std::shared_ptr<form::ApiTokenIssuer> makeApiTokenIssuer(shell::SelectEnvironmentOperations operations)
{
    return std::make_shared<GetterTokenIssuer>(std::move(operations));
}

} // namespace admin

#include "moc_api_token_getter.cpp"
