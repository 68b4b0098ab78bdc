/*
 * Turns the server's feature flags into flow list entries and holds the state of one flow while it
 * is edited. Loading passes each parameter through flowFieldFor() into a field with an old and a
 * new value, and the input rules above the model decide how that field is shown. Saving goes the
 * other way: flowToSend() rebuilds a whole flow from the fields and the "enabled" metadata, and a
 * successful update loads again so that old and new values restart together. Server calls and
 * session lookups go through FlowServices, so the model itself never touches the session store.
 * The coroutines hold a QPointer to the model and check it after each await.
 */
#include "admin/flow_rules.h"

#include "api/session/miravolt_api_session.h"
#include "api/session/miravolt_services_session.h"
#include "api/signin/session_store.h"
#include "meta/results/err.h"
#include "meta/settings/session_access.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"

#include "miravolt_software/api_v4/system.pb.h"

#include <QPointer>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace admin {

namespace {

using Features = miravolt_api::AvailableFeatures;

// One row ties a flag's presence and value accessors to a caption and the route opener its entry
// runs.
struct EntryRow {
    bool (Features::*has)() const;
    bool (Features::*value)() const;
    const char *caption;
    QCoro::Task<void> (*open)(QWidget *);
};

// Row order is the order of the list on screen.
const EntryRow entryRows[] = {
    {&Features::has_civicaflow, &Features::civicaflow, "Connect Fenmarsh Civica Flow",
     &shell::Routes::showConnectCivicaFlowDialog},
    {&Features::has_tindlevaletech1, &Features::tindlevaletech1, "Connect Tindlevale Tech 1",
     &shell::Routes::showConnectTindlevaleTech1IntegrationDialog},
    {&Features::has_corrabinoraclefusionintegrationflows, &Features::corrabinoraclefusionintegrationflows,
     "Connect Corrabin Oracle Fusion Integration", &shell::Routes::showConnectCorrabinOracleFusionIntegrationDialog},
    {&Features::has_dunmarrowf1integrationflows, &Features::dunmarrowf1integrationflows,
     "Connect Dunmarrow F1 Integration", &shell::Routes::showConnectDunmarrowF1IntegrationDialog},
    {&Features::has_ockridgeintegrationtech1, &Features::ockridgeintegrationtech1, "Connect Ockridge Tech 1",
     &shell::Routes::showConnectOckridgeIntegrationTech1Dialog},
    {&Features::has_tarrowmerenswtech1, &Features::tarrowmerenswtech1, "Connect Tarrowmere NSW Tech 1",
     &shell::Routes::showConnectTarrowmereNSWIntegrationTech1Dialog},
    {&Features::has_brinemoortech1, &Features::brinemoortech1, "Connect Brinemoor Tech 1",
     &shell::Routes::showConnectBrinemoorIntegrationTech1Dialog},
    {&Features::has_quillancivicacrm, &Features::quillancivicacrm, "Connect Quillan Civica Flow",
     &shell::Routes::showConnectQuillanCivicaFlowDialog},
    {&Features::has_trimdocuments, &Features::trimdocuments, "HP Record Manager Connection",
     &shell::Routes::showManageTRIMCredentialsPage},
};

std::string lowered(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Keeps only the message of the failure and replaces its status with invalid_argument; a null
// failure, or one without a message, gives an empty message.
meta::FailurePtr invalidArgument(const meta::FailurePtr &failure)
{
    std::string message = failure ? failure->message().value_or(std::string()) : std::string();
    return std::make_shared<meta::Err>(meta::ErrStatusCode::invalid_argument, std::move(message));
}

// When the form loads or saves without a session, this message reaches showError, but
// invalidArgument() has replaced the status by then.
meta::Err noServicesSession()
{
    return meta::Err(meta::ErrStatusCode::failed_precondition, "There is no services session.");
}

} // namespace

std::vector<FlowEntry> flowEntries(const miravolt_api::AvailableFeatures *features)
{
    std::vector<FlowEntry> entries;
    if (!features)
        return entries;
    // Both accessors must be true: a flag that is present but false gives no entry, just like an
    // absent one. The records-management entry is recognised by its opener, so that row must keep
    // showManageTRIMCredentialsPage or the comparison must change with it.
    for (const EntryRow &row : entryRows)
        if ((features->*row.has)() && (features->*row.value)())
            entries.push_back({QString::fromUtf8(row.caption), row.open == &shell::Routes::showManageTRIMCredentialsPage,
                               row.open});
    return entries;
}

std::vector<FlowEntry> currentFlowEntries()
{
    // The copy is held in a local because flowEntries() takes a pointer into it.
    const std::optional<miravolt_api::AvailableFeatures> features = meta::sessionAccess().availableFeatures();
    return flowEntries(features ? &*features : nullptr);
}

bool FlowConfigFieldModel::isHidden() const
{
    if (!metadata || !metadata->is_object())
        return false;
    const auto exempt = metadata->find("exemptFromForm");
    if (exempt == metadata->end())
        return false;
    // Dumping a non-string lets one comparison serve both forms: the boolean true dumps as "true",
    // the text "TRUE" is lowered to it, and the number 1 dumps as "1" and leaves the field
    // visible.
    const std::string text = exempt->is_string() ? exempt->get<std::string>() : exempt->dump();
    return lowered(text) == "true";
}

std::string FlowConfigFieldModel::fieldType() const
{
    if (!metadata || !metadata->is_object())
        return {};
    const auto type = metadata->find("fieldType");
    return type != metadata->end() && type->is_string() ? type->get<std::string>() : std::string();
}

FlowConfigFieldModel flowFieldFor(const api::Parameter &parameter, const std::string &resourceServer)
{
    // Old and new value start equal, so a freshly loaded field counts as unchanged. The exception
    // is the address field below: when the stored value differs from resourceServer, hasChanged()
    // is true straight after the load.
    FlowConfigFieldModel field{parameter.value, parameter.value, parameter.description, parameter.metadata};
    if (field.isHidden() && field.fieldType() == "APIAddressGetter")
        field.newValue = resourceServer;
    return field;
}

QString flowFieldLabel(const std::string &name, const FlowConfigFieldModel &field)
{
    return QString::fromStdString(field.description.value_or(name));
}

FlowInputKind flowInputKind(const FlowConfigFieldModel &field)
{
    // The field type is tested before the value, so a token parameter gets its token input even
    // when its value is null or a number.
    if (field.fieldType() == "ApiTokenGetter")
        return FlowInputKind::Token;
    const nlohmann::ordered_json &value = field.newValue;
    if (value.is_boolean())
        return FlowInputKind::Boolean;
    if (value.is_string())
        return FlowInputKind::Text;
    if (value.is_number())
        return FlowInputKind::Number;
    return FlowInputKind::ReadOnly;
}

QString flowFieldText(const FlowConfigFieldModel &field)
{
    const nlohmann::ordered_json &value = field.newValue;
    // A string is taken raw because dump() would add quotes and escapes: the string abc shows as
    // abc, while the list [1,2] shows as its JSON text.
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

std::optional<nlohmann::ordered_json> flowNumberFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    // The integer reading comes first so that "12" stays the integer 12; "12.5" fails here and
    // becomes a double below, as does a whole number too large for 64 bits. Empty text fails both
    // readings.
    if (const qlonglong whole = trimmed.toLongLong(&ok); ok)
        return nlohmann::ordered_json(static_cast<std::int64_t>(whole));
    if (const double real = trimmed.toDouble(&ok); ok && std::isfinite(real))
        return nlohmann::ordered_json(real);
    return std::nullopt;
}

// The look names what a press would do, not the present state: an enabled flow gets the red
// "Disable Flow". Without a value the button is disabled, matching toggleEnabledStatus(), which
// does nothing then.
EnableButtonLook enableButtonLook(std::optional<bool> enabled)
{
    constexpr char32_t playCircleOutline = 0xe039;
    constexpr char32_t stopCircle = 0xef71;
    if (!enabled)
        return {playCircleOutline, EnableButtonLook::Colour::Tertiary,
                QStringLiteral("Enable Flow"), false};
    if (!*enabled)
        return {playCircleOutline, EnableButtonLook::Colour::Green, QStringLiteral("Enable Flow"),
                true};
    return {stopCircle, EnableButtonLook::Colour::Red, QStringLiteral("Disable Flow"),
            true};
}

GetAzureFlowRequest::GetAzureFlowRequest(const QString &organisationId, const QString &productId)
    : HttpEndpointRequest(api::JsonBody::object(),
                          {{QStringLiteral("OrganisationId"), organisationId}, {QStringLiteral("ProductId"), productId}},
                          api::HttpEndpoint<api::JsonBody, api::AzureFlow>{
                              "GET", QStringLiteral("/api/azureservices/get-azure-flow"), {}, &encodeJson,
                              &api::AzureFlow::decodeResponseBody})
{
}

// Unlike the GET, the organisation travels in the body here. There is no separate product id; it
// goes inside the flow as templateId, set by flowToSend().
UpdateAzureFlow::UpdateAzureFlow(const QString &organisationId, const api::AzureFlow &flow)
    : HttpEndpointRequest(api::JsonBody{{"OrganisationId", organisationId.toStdString()}, {"Flow", flow.toJson()}}, {},
                          api::HttpEndpoint<api::JsonBody, api::EmptyResponse>{
                              "POST", QStringLiteral("/api/azureservices/update-azure-flow"), {}, &encodeJson,
                              &api::EmptyResponse::decodeResponseBody})
{
}

FlowServices FlowServices::defaults()
{
    FlowServices services;
    services.load = &loadAzureFlow;
    services.update = &updateAzureFlow;
    // The session is read at each call rather than when the defaults are built, so a request uses
    // the organisation selected at that moment.
    services.organisationId = [] {
        const api::SessionModel &model = api::sessionStore().model();
        if (const auto &session = model.apiSession(); session && session->database())
            return QString::fromStdString(session->database()->organisationId);
        if (const auto &session = model.servicesSession(); session && session->profile())
            return QString::fromStdString(session->profile()->organisationId);
        return QString();
    };
    services.resourceServer = [] {
        const auto &session = api::sessionStore().model().apiSession();
        return session && session->application() ? session->application()->resourceServer : std::string();
    };
    // A callable that does nothing, because calling an empty std::function would throw; errors
    // stay silent until a page sets its own.
    services.showError = [](meta::FailurePtr) {};
    return services;
}

FlowConfigFormModel::FlowConfigFormModel(QString productId, FlowServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_productId(std::move(productId))
{
}

std::optional<bool> FlowConfigFormModel::enabled() const
{
    // The metadata starts as an empty object, so this finds nothing until a load or
    // updateMetadata() stores a boolean; a value of another type also counts as none.
    const auto value = m_metadata.find("enabled");
    if (value == m_metadata.end() || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

bool FlowConfigFormModel::hasChanges() const
{
    return std::any_of(m_fields.begin(), m_fields.end(), [](const auto &field) { return field.second.hasChanged(); });
}

void FlowConfigFormModel::setRunning(int delta)
{
    // A counter rather than a flag because updateForm() runs init() inside itself: the count goes
    // 1, 2, 1, 0, and busy() stays true until the outer step ends.
    m_running += delta;
    Q_EMIT changed();
}

QCoro::Task<void> FlowConfigFormModel::init()
{
    QPointer<FlowConfigFormModel> self(this);
    setRunning(+1);
    // The callable is copied into the coroutine's frame, so it outlives the model if that is
    // destroyed during the await.
    const auto load = m_services.load;
    const meta::Result<api::AzureFlow> answer = co_await load(m_services.organisationId(), m_productId);
    // Nothing of the model may be touched once it is gone, not even the running count.
    if (!self)
        co_return;
    // A success that carries no flow is treated as a failure with an empty message. Either way the
    // fields, flow id and metadata already held stay as they were.
    if (answer.isFailure() || !answer.value()) {
        m_services.showError(invalidArgument(answer.isFailure() ? answer.error() : meta::FailurePtr()));
    } else {
        const api::AzureFlow &flow = *answer.value();
        const std::string address = m_services.resourceServer();
        Fields fields;
        for (const auto &[name, parameter] : flow.parameters)
            fields.emplace_back(name, flowFieldFor(parameter, address));
        m_flowId = flow.flowId;
        m_fields = std::move(fields);
        // Replaces the metadata as a whole, so keys set through updateMetadata() since the last
        // load are dropped.
        m_metadata = nlohmann::ordered_json{{"enabled", flow.isEnabled}};
        Q_EMIT fieldsReplaced();
    }
    // Emits changed() after all data is in place, which also announces the new "enabled" value.
    setRunning(-1);
}

// Hidden and unchanged parameters are sent too, in their loaded order and with their new values.
// Before a load this gives a disabled flow with an empty id and no parameters.
api::AzureFlow FlowConfigFormModel::flowToSend() const
{
    api::AzureFlow flow;
    flow.isEnabled = enabled().value_or(false);
    flow.flowId = m_flowId;
    for (const auto &[name, field] : m_fields)
        flow.parameters.emplace_back(name, api::Parameter{field.newValue, field.description, field.metadata});
    flow.templateName = std::string();
    flow.templateId = m_productId.toStdString();
    flow.flowName = std::string();
    return flow;
}

QCoro::Task<void> FlowConfigFormModel::updateForm()
{
    // A second press while the update runs would send it twice.
    if (m_updating || !enabled())
        co_return;
    QPointer<FlowConfigFormModel> self(this);
    // Built before the first await, so edits made while the request runs are not part of what is
    // sent.
    const api::AzureFlow flow = flowToSend();
    // Set before setRunning() emits changed(), so a listener that reads updating() already sees
    // true; the end clears it before the last changed() for the same reason.
    m_updating = true;
    setRunning(+1);
    const auto update = m_services.update;
    const meta::Result<api::EmptyResponse> answer = co_await update(m_services.organisationId(), flow);
    if (!self)
        co_return;
    if (answer.isFailure())
        m_services.showError(invalidArgument(answer.error()));
    else
        co_await init();
    // A second check is needed because init() suspends as well, and the model may have gone during
    // the reload.
    if (!self)
        co_return;
    m_updating = false;
    setRunning(-1);
}

void FlowConfigFormModel::toggleEnabledStatus()
{
    const std::optional<bool> current = enabled();
    if (!current || m_updating)
        return;
    // Must come before updateForm(), which reads the value to send back through enabled(): a flow
    // that is true here becomes false and is sent with isEnabled false.
    updateMetadata("enabled", !*current);
    // The update runs on by itself and stops at its guard when the model goes first.
    shell::runDetached(updateForm());
}

void FlowConfigFormModel::updateMetadata(const std::string &key, nlohmann::ordered_json value)
{
    m_metadata[key] = std::move(value);
    Q_EMIT changed();
}

void FlowConfigFormModel::setValue(const std::string &name, nlohmann::ordered_json value)
{
    // Only the first field with this name is set, and an unknown name is ignored without a signal.
    // A match emits valueChanged() even for an equal value but not changed(), so whatever follows
    // hasChanges() has to listen to both.
    for (auto &[fieldName, field] : m_fields)
        if (fieldName == name) {
            field.newValue = std::move(value);
            Q_EMIT valueChanged(name);
            return;
        }
}

QCoro::Task<meta::Result<api::AzureFlow>> loadAzureFlow(QString organisationId, QString productId)
{
    const std::optional<api::MiravoltServicesClient> client = api::sessionStore().model().servicesClient();
    if (!client)
        co_return meta::Result<api::AzureFlow>(noServicesSession());
    // The ids are captured by value, and the client and this callable are locals of the coroutine,
    // so they last until the awaited call ends.
    const auto request = [organisationId, productId](const api::MiravoltServicesSession &) {
        return GetAzureFlowRequest(organisationId, productId);
    };
    co_return co_await client->call(request);
}

QCoro::Task<meta::Result<api::EmptyResponse>> updateAzureFlow(QString organisationId, api::AzureFlow flow)
{
    const std::optional<api::MiravoltServicesClient> client = api::sessionStore().model().servicesClient();
    if (!client)
        co_return meta::Result<api::EmptyResponse>(noServicesSession());
    const auto request = [organisationId, flow](const api::MiravoltServicesSession &) {
        return UpdateAzureFlow(organisationId, flow);
    };
    co_return co_await client->call(request);
}

} // namespace admin

#include "moc_flow_rules.cpp"
