#pragma once

// The rules of the device connections page, without a display: the texts of the time and
// device cells, which connections are listed and in what order, what the body shows for a
// state of the list, the request that ends a connection, and the one list of the run.

#include "api/http/empty_response.h"
#include "api/http/http_endpoint.h"
#include "api/http/session_token_info.h"
#include "meta/future/future_value.h"
#include "meta/results/result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace api {
class MiravoltServicesSession;
}

namespace admin {

using DeviceConnections = std::vector<api::SessionTokenInfo>;

// "1 minute", "60 minutes", "1 hour", "24 hours", "1 day", …: minutes up to 60, whole hours
// up to 24, whole days after.
QString formatMinutes(long long minutes);

// An application's device id without "app/" and the organisation id ("app/42/Reports/x" is
// "Reports/x"); any other id unchanged.
QString formatDeviceId(const QString &deviceId);

// The connections an application holds through an API token (device ids beginning "app/"),
// by the time they have left, the shortest first.
DeviceConnections shownDeviceConnections(const DeviceConnections &connections);

// Ends one connection: by its id at "/api/licences/end-lease"; without an id the services
// session itself, at "/sessions/end-session" when the services and sign-in addresses differ,
// else at "/api/accounts/end-session". The answer is not read.
class EndSessionCommand : public api::HttpEndpointRequest<api::JsonBody, api::EmptyResponse> {
public:
    EndSessionCommand(const QString &connectionId, const api::MiravoltServicesSession &session);

    static QString pathFor(const QString &connectionId, const api::MiravoltServicesSession &session);
};

// How long the list of the run is used before a read loads it again.
inline constexpr std::chrono::seconds deviceConnectionsMaxAge{30};

// The list of the run, "device_connections": the selected application's connections through
// the services tier ("/api/licences/devices"); without a selected application an empty list.
meta::FutureValue<DeviceConnections> deviceConnectionsValue();

// What the page's body shows for a state of the list.
struct DeviceConnectionsBody {
    enum class Kind { Failure, Loading, Empty, Table };
    Kind kind = Kind::Loading;
    // The status message: the failure's display text, "loading ..." or "No device connections.".
    QString message;
    DeviceConnections rows;
};
DeviceConnectionsBody deviceConnectionsBody(const meta::FutureValueState<DeviceConnections> &state);

// The page's state: the selected row, the ending of a connection and the reload after it.
class DeviceConnectionsState final : public QObject {
    Q_OBJECT
public:
    // Sends the request that ends a connection; the page's default goes through the session
    // store's services client.
    using EndSession = std::function<QCoro::Task<meta::Result<api::EmptyResponse>>(QString connectionId)>;

    explicit DeviceConnectionsState(EndSession endSession = {}, QObject *parent = nullptr);

    int selectedRow() const { return m_selectedRow; }
    bool isRowSelected(int row) const { return row == m_selectedRow; }
    // Notifies only when the row changes.
    void changeSelectedRow(int row);

    // The row's delete button: no row stays selected, the connection is ended and the list
    // reloaded at once; a failure is handed to `onFailure` and the list stays.
    QCoro::Task<void> endSession(QString connectionId, std::function<void(meta::FailurePtr)> onFailure);
    // Asks the list for its next state: loads when the cached one is at least 30 s old.
    QCoro::Task<void> reloadIfStale();

Q_SIGNALS:
    void changed();

private:
    EndSession m_endSession;
    int m_selectedRow = 0;
};

// Ends `connectionId` through the services client of the session store's current model.
QCoro::Task<meta::Result<api::EmptyResponse>> endDeviceConnection(QString connectionId);

} // namespace admin
