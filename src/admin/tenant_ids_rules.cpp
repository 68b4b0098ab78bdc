/*
 * Turns the text of one box into a list of tenant ids, compares it with the list last loaded, and
 * loads or submits such lists for an organisation. TenantIdsState reaches the outside through the
 * functions in TenantIdsServices, whose defaults lead to the session store and the two request
 * classes. load records both the ids and the organisation they were asked for; submit relies on
 * that record to refuse a write to a different organisation, and ends with another load. Both are
 * coroutines that may outlive the state object, so they check for it after waiting.
 */
#include "admin/tenant_ids_rules.h"

#include "api/session/miravolt_api_session.h"
#include "api/session/miravolt_services_session.h"
#include "api/signin/session_store.h"
#include "form/text_editing_controller.h"
#include "form/text_input_configuration.h"
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"

#include <QPointer>
#include <QRegularExpression>

namespace admin {

QStringList updatedTenantIds(const QString &text)
{
    // replace works in place, hence the copy. The text "a; b,,c" gets a line break for each
    // separator, and skipping the empty pieces leaves a, b and c.
    QString lines = text;
    static const QRegularExpression separators(QStringLiteral("[;, ]"));
    lines.replace(separators, QStringLiteral("\n"));
    return lines.split(u'\n', Qt::SkipEmptyParts);
}

bool tenantIdsChanged(const std::optional<QStringList> &loaded, const QString &text)
{
    if (!loaded)
        return false;
    // With a and b loaded, the text "a;b" is no change, while "b,a" is one.
    return updatedTenantIds(text) != *loaded;
}

form::TextInputConfiguration tenantIdsInputConfiguration()
{
    form::TextInputConfiguration configuration;
    configuration.valueType = miravolt_api::ValueType_Enumeration;
    configuration.inputType = QStringLiteral("multiline");
    return configuration;
}

// The organisation goes in the second argument, next to an empty body; SetAzureTenantIdRequest
// does the reverse and carries it in the body.
GetAzureTenantIdsRequest::GetAzureTenantIdsRequest(const QString &organisationId)
    : HttpEndpointRequest(api::JsonBody::object(), {{QStringLiteral("OrganisationID"), organisationId}},
                          api::HttpEndpoint<api::JsonBody, api::GetAzureTenantIDsResponse>{
                              "GET", QStringLiteral("/api/accounts/get-azure-tenant-ids"), {}, &encodeJson,
                              &api::GetAzureTenantIDsResponse::decodeResponseBody})
{
}

namespace {

api::JsonBody setTenantIdsBody(const QString &organisationId, const QStringList &tenantIds)
{
    // Starting from an array means that an empty list of ids is sent as an empty array and the key
    // is still present.
    api::JsonBody organisations = api::JsonBody::array();
    for (const QString &id : tenantIds)
        organisations.push_back(api::JsonBody{{"TenantID", id.toStdString()}});
    return api::JsonBody{{"OrganisationID", organisationId.toStdString()},
                         {"ExternalIdentityProviderOrganisations", std::move(organisations)}};
}

} // namespace

SetAzureTenantIdRequest::SetAzureTenantIdRequest(const QString &organisationId, const QStringList &tenantIds)
    : HttpEndpointRequest(setTenantIdsBody(organisationId, tenantIds), {},
                          api::HttpEndpoint<api::JsonBody, api::EmptyResponse>{
                              "POST", QStringLiteral("/api/accounts/set-azure-tenant-id"), {}, &encodeJson,
                              &api::EmptyResponse::decodeResponseBody})
{
}

TenantIdsServices TenantIdsServices::defaults()
{
    TenantIdsServices services;
    services.load = &loadAzureTenantIds;
    services.submit = &submitAzureTenantIds;
    // The session is read at each call, not when the defaults are made, so a later sign-in or
    // change of database is seen.
    services.databaseOrganisationId = [] {
        const std::optional<api::MiravoltApiSession> &session = api::sessionStore().model().apiSession();
        if (!session || !session->database())
            return QString();
        return QString::fromStdString(session->database()->organisationId);
    };
    services.profileOrganisationId = []() -> std::optional<QString> {
        const std::optional<api::MiravoltServicesSession> &session = api::sessionStore().model().servicesSession();
        // No value here makes submit refuse, since there is then no organisation to compare with
        // the loaded one.
        if (!session || !session->profile())
            return std::nullopt;
        return QString::fromStdString(session->profile()->organisationId);
    };
    services.postError = [](meta::FailurePtr error) {
        meta::UnknownErrorNotification notification = meta::UnknownErrorNotification::of(std::move(error));
        notification.alwaysShow = true;
        meta::sendNotification(notification);
    };
    services.print = [](const QString &line) { meta::consolePrint(line.toStdString()); };
    return services;
}

QString otherOrganisationRefusal()
{
    return QStringLiteral("The tenant IDs shown belong to another organisation than the one of your profile, so "
                          "they were not submitted.");
}

TenantIdsState::TenantIdsState(TenantIdsServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_text(new form::TextEditingController(QString(), this))
{
    connect(m_text, &form::TextEditingController::changed, this, &TenantIdsState::changed);
}

TenantIdsState::~TenantIdsState() = default;

QStringList TenantIdsState::typedTenantIds() const
{
    return updatedTenantIds(m_text->text());
}

bool TenantIdsState::hasChanges() const
{
    // Worked out anew at each call, so typing the loaded ids back in makes the change, and with it
    // the submit button, go away.
    return tenantIdsChanged(m_tenantIds, m_text->text());
}

QCoro::Task<void> TenantIdsState::load()
{
    // The state can be destroyed while the request runs. After the wait this pointer must be
    // tested before any member is touched.
    QPointer<TenantIdsState> self(this);
    // Taken before the wait and stored with the answer, so the record names the organisation that
    // was asked for even if another database is selected meanwhile.
    const QString organisationId = m_services.databaseOrganisationId();
    // A copy in the coroutine's own frame keeps the function alive while it runs, even if the
    // state and its m_services are gone.
    const auto request = m_services.load;
    // What the user types while the load runs is not replaced by its answer.
    const QString textAtStart = m_text->text();
    const meta::Result<api::GetAzureTenantIDsResponse> answer = co_await request(organisationId);
    if (!self)
        co_return;
    if (answer.isFailure()) {
        m_tenantIds = QStringList();
        m_loadedOrganisationId = organisationId;
        Q_EMIT changed();
        m_services.postError(answer.error());
        co_return;
    }
    // A success without a value leaves the list empty. Empty ids are dropped because
    // updatedTenantIds never yields one, so a kept one would count as a change whatever the user
    // typed.
    QStringList ids;
    if (answer.value())
        for (const std::string &id : answer.value()->tenantIds)
            if (!id.empty())
                ids << QString::fromStdString(id);
    // Set before the text, so that a listener woken by the text's own change already compares with
    // the new ids.
    m_tenantIds = ids;
    m_loadedOrganisationId = organisationId;
    if (m_text->text() != textAtStart) {
        Q_EMIT changed();
        co_return;
    }
    // One id a line splits back into the same list, so hasChanges is false afterwards as long as
    // no id contains a separator.
    m_text->setText(ids.join(u'\n'));
    // Needed even when the text stays the same: after a submit the box may already hold the new
    // ids while m_tenantIds has just changed.
    Q_EMIT changed();
    Q_EMIT loaded();
}

QCoro::Task<void> TenantIdsState::submit()
{
    QPointer<TenantIdsState> self(this);
    // Asked for once and used for the check, the request and the printed line, so all three speak
    // of the same organisation.
    const std::optional<QString> organisationId = m_services.profileOrganisationId();
    // The list shown is the one of the selected database's organisation; it is never written
    // over another organisation's.
    if (!organisationId || *organisationId != m_loadedOrganisationId) {
        m_services.postError(
            std::make_shared<meta::Err>(meta::ErrStatusCode::failed_precondition, otherOrganisationRefusal().toStdString()));
        co_return;
    }
    const auto request = m_services.submit;
    // The ids are taken from the box at this moment. An emptied box sends an empty list.
    const meta::Result<api::EmptyResponse> answer = co_await request(*organisationId, typedTenantIds());
    if (!self)
        co_return;
    if (answer.isFailure()) {
        m_services.postError(answer.error());
        co_return;
    }
    m_services.print(QStringLiteral("Successfully set Azure Tenant ID for orgID ") + *organisationId);
    // Reading the list back makes the server's answer, not the typed text, the new basis for
    // hasChanges.
    co_await load();
}

QCoro::Task<meta::Result<api::GetAzureTenantIDsResponse>> loadAzureTenantIds(QString organisationId)
{
    // The optional is held by value in this frame, so the client stays usable if the store changes
    // during the wait.
    const std::optional<api::MiravoltServicesClient> client = api::sessionStore().model().servicesClient();
    // Nothing is sent in this case; the failure returns to TenantIdsState, which posts it like any
    // other.
    if (!client)
        co_return meta::Result<api::GetAzureTenantIDsResponse>(
            meta::Err(meta::ErrStatusCode::failed_precondition, "There is no services session."));
    const auto request = [organisationId](const api::MiravoltServicesSession &) {
        return GetAzureTenantIdsRequest(organisationId);
    };
    // Awaited here instead of handing the task on, because client and request are locals that must
    // live until the answer is in.
    co_return co_await client->call(request);
}

QCoro::Task<meta::Result<api::EmptyResponse>> submitAzureTenantIds(QString organisationId, QStringList tenantIds)
{
    const std::optional<api::MiravoltServicesClient> client = api::sessionStore().model().servicesClient();
    if (!client)
        co_return meta::Result<api::EmptyResponse>(
            meta::Err(meta::ErrStatusCode::failed_precondition, "There is no services session."));
    // The ids are captured by value, so the request can be built without reaching back to the text
    // box or the caller's list.
    const auto request = [organisationId, tenantIds](const api::MiravoltServicesSession &) {
        return SetAzureTenantIdRequest(organisationId, tenantIds);
    };
    co_return co_await client->call(request);
}

} // namespace admin

#include "moc_tenant_ids_rules.cpp"
