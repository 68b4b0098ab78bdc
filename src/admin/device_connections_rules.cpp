/*
 * Decides what the connections page shows and carries out the ending of a connection. The list
 * value fetches connections from the services tier; deviceConnectionsBody reduces a state of it to
 * a message or to filtered, sorted rows, whose time and device texts the formatters make.
 * DeviceConnectionsState ends a connection, then reads the list anew through the same value and
 * announces the change. Its coroutines hold the state by QPointer across awaits, since it may be
 * destroyed meanwhile.
 */
#include "admin/device_connections_rules.h"

#include "api/http/session_query.h"
#include "api/session/miravolt_services_session.h"
#include "api/signin/session_store.h"
#include "meta/results/err.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>

namespace admin {

namespace {

const QString applicationDeviceIdPrefix = QStringLiteral("app/");

} // namespace

// Divides down in whole numbers, dropping the remainder, and tests with > so that 60 minutes and
// 24 hours keep the smaller unit. 1499 minutes make 24 hours; 1500 make 25, which becomes 25 / 24
// = "1 day". Zero and negative numbers stay in minutes, in the plural.
QString formatMinutes(long long minutes)
{
    long long number = minutes;
    QString unit = QStringLiteral("minute");
    if (minutes > 60) {
        const long long hours = minutes / 60;
        number = hours;
        unit = QStringLiteral("hour");
        if (hours > 24) {
            number = hours / 24;
            unit = QStringLiteral("day");
        }
    }
    return QString::number(number) + u' ' + unit + (number == 1 ? QString() : QStringLiteral("s"));
}

QString formatDeviceId(const QString &deviceId)
{
    if (!deviceId.startsWith(applicationDeviceIdPrefix))
        return deviceId;
    // Dropping two parts and joining the rest puts back any further slashes of the remainder. An
    // id of just "app/42" has nothing left and gives an empty string.
    QStringList parts = deviceId.split(u'/');
    parts.erase(parts.begin(), parts.begin() + std::min<qsizetype>(2, parts.size()));
    return parts.join(u'/');
}

DeviceConnections shownDeviceConnections(const DeviceConnections &connections)
{
    DeviceConnections shown;
    const std::string prefix = applicationDeviceIdPrefix.toStdString();
    std::copy_if(connections.begin(), connections.end(), std::back_inserter(shown),
                 [&](const api::SessionTokenInfo &connection) { return connection.deviceId.starts_with(prefix); });
    // Stable, so connections with equal time left keep the order they came in and do not swap
    // places for the same incoming list.
    std::stable_sort(shown.begin(), shown.end(), [](const api::SessionTokenInfo &a, const api::SessionTokenInfo &b) {
        return a.timeRemainingInMinutes < b.timeRemainingInMinutes;
    });
    return shown;
}

QString EndSessionCommand::pathFor(const QString &connectionId, const api::MiravoltServicesSession &session)
{
    // Tested first: an id settles the path alone, and the session's addresses matter only when the
    // session itself is to end.
    if (!connectionId.isEmpty())
        return QStringLiteral("/api/licences/end-lease");
    const api::SessionInfo &info = session.sessionInfo();
    return info.servicesAddress() != info.signInAddress() ? QStringLiteral("/sessions/end-session")
                                                         : QStringLiteral("/api/accounts/end-session");
}

EndSessionCommand::EndSessionCommand(const QString &connectionId, const api::MiravoltServicesSession &session)
    : HttpEndpointRequest(connectionId.isEmpty() ? api::JsonBody::object()
                                                 : api::JsonBody{{"ID", connectionId.toStdString()}},
                          {},
                          api::HttpEndpoint<api::JsonBody, api::EmptyResponse>{
                              "POST", pathFor(connectionId, session), {}, &encodeJson,
                              &api::EmptyResponse::decodeResponseBody})
{
}

meta::FutureValue<DeviceConnections> deviceConnectionsValue()
{
    return meta::FutureValue<DeviceConnections>(
        "device_connections",
        [](std::optional<DeviceConnections>) -> QCoro::Task<meta::Result<DeviceConnections>> {
            const api::SessionModel model = api::sessionStore().model();
            const auto &apiSession = model.apiSession();
            if (!apiSession || !apiSession->application())
                co_return meta::Result<DeviceConnections>::success(DeviceConnections{});
            const std::optional<api::MiravoltServicesClient> client = model.servicesClient();
            if (!client)
                co_return meta::Result<DeviceConnections>::success(DeviceConnections{});
            const QString clientId = QString::fromStdString(apiSession->application()->clientId);
            const QString organisationId = QString::fromStdString(apiSession->application()->organisationId);
            // A named request function: GCC destroys a temporary lambda of a co_await operand twice.
            const auto request = [clientId, organisationId](const api::MiravoltServicesSession &) {
                return api::SessionQuery(clientId, QStringLiteral("/api/licences/devices"), organisationId);
            };
            co_return co_await client->call(request);
        },
        deviceConnectionsMaxAge, meta::PersistValue::No);
}

DeviceConnectionsBody deviceConnectionsBody(const meta::FutureValueState<DeviceConnections> &state)
{
    DeviceConnectionsBody body;
    // Failure comes before the value check, so a failed reload shows its error even if an earlier
    // list is still held. The value is read only after hasValue() has confirmed it.
    if (state.result() && state.result()->isFailure()) {
        body.kind = DeviceConnectionsBody::Kind::Failure;
        body.message = QString::fromStdString(state.result()->error()->toString());
        return body;
    }
    if (!state.hasValue()) {
        body.kind = DeviceConnectionsBody::Kind::Loading;
        body.message = QStringLiteral("loading ...");
        return body;
    }
    body.rows = shownDeviceConnections(*state.value());
    if (body.rows.empty()) {
        body.kind = DeviceConnectionsBody::Kind::Empty;
        body.message = QStringLiteral("No device connections.");
        return body;
    }
    body.kind = DeviceConnectionsBody::Kind::Table;
    return body;
}

DeviceConnectionsState::DeviceConnectionsState(EndSession endSession, QObject *parent)
    : QObject(parent), m_endSession(endSession ? std::move(endSession) : EndSession(&endDeviceConnection))
{
}

void DeviceConnectionsState::changeSelectedRow(int row)
{
    if (row == m_selectedRow)
        return;
    m_selectedRow = row;
    Q_EMIT changed();
}

QCoro::Task<void> DeviceConnectionsState::endSession(QString connectionId,
                                                      std::function<void(meta::FailurePtr)> onFailure)
{
    QPointer<DeviceConnectionsState> self(this);
    // Rows shift when one leaves, so the selection is dropped before the request; a failed request
    // leaves it dropped too.
    changeSelectedRow(-1);
    const meta::Result<api::EmptyResponse> ended = co_await m_endSession(std::move(connectionId));
    if (ended.isFailure()) {
        // Called even if the state is gone by now, so the callback must check its own objects, as
        // the page's does.
        if (onFailure)
            onFailure(ended.error());
        co_return;
    }
    // The cached list still holds the ended connection, so this read must not settle for it, as
    // reloadIfStale may within the 30 seconds.
    co_await deviceConnectionsValue().withMaxAge().nextState();
    if (self)
        Q_EMIT self->changed();
}

QCoro::Task<void> DeviceConnectionsState::reloadIfStale()
{
    QPointer<DeviceConnectionsState> self(this);
    co_await deviceConnectionsValue().nextState();
    if (self)
        Q_EMIT self->changed();
}

QCoro::Task<meta::Result<api::EmptyResponse>> endDeviceConnection(QString connectionId)
{
    const std::optional<api::MiravoltServicesClient> client = api::sessionStore().model().servicesClient();
    // Without a client the failure is returned as a result, so it takes the same road to onFailure
    // as a refused request.
    if (!client)
        co_return meta::Result<api::EmptyResponse>(
            meta::Err(meta::ErrStatusCode::failed_precondition, "There is no services session."));
    const auto request = [connectionId](const api::MiravoltServicesSession &session) {
        return EndSessionCommand(connectionId, session);
    };
    co_return co_await client->call(request);
}

} // namespace admin

#include "moc_device_connections_rules.cpp"
