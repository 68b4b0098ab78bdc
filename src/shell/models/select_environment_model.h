#pragma once

// The choice of organisation, database and application instance after the services sign-in:
// the lists the services tier offers, the automatic choice where it is clear, and the
// connection attempt that prepares an API session for the chosen pair before the user
// presses "Begin".

#include "api/http/registered_application.h"
#include "api/http/registered_database.h"
#include "api/http/select_environment_view_model_response.h"
#include "api/http/transfer_http_client.h"
#include "api/session/session_model.h"
#include "meta/results/result.h"
#include "meta/runtime/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shell {

// An organisation as the environment choice names it. Equal (and hashed alike) by id alone.
struct OrganisationName {
    std::string id;
    std::string name;

    bool operator==(const OrganisationName &other) const { return id == other.id; }
};

enum class ConnectionStatus { NotReady, Connecting, ConnectingIsSlow, Available, NotAvailable };

// "ConnectionStatus." and the value's name.
QString toString(ConnectionStatus status);

// The application's owner; else its resource server when its name is not empty and differs
// from it; else none.
std::optional<std::string> getOwnerOrAppDomain(const api::RegisteredApplication &application);

// The server calls of the environment choice; tests install fakes.
struct SelectEnvironmentOperations {
    using Connect = std::function<QCoro::Task<meta::Result<api::SessionModel>>(
        api::SessionModel model, api::RegisteredDatabase database, api::RegisteredApplication application,
        bool forNewDevice, std::optional<int> expiryInMinutes)>;

    std::function<QCoro::Task<meta::Result<api::SelectEnvironmentViewModelResponse>>(api::SessionModel model)>
        getSelectEnvironmentViewModel;
    Connect authenticateWithAndConnectToApplication;
    Connect obtainApplicationAuthorizationCode;
    // A POST of `body` (JSON) to `address` through the download client of `model`'s API session.
    std::function<QCoro::Task<meta::Result<api::TransferResponse>>(api::SessionModel model, QUrl address,
                                                                  QByteArray body)>
        postDownload;
    std::function<bool()> offlineModeActive;
    // The environment warning of a connected model; none for production.
    std::function<std::optional<QString>(const api::SessionModel &model)> validateEnvironment;

    // Fills every unset member with the real operation.
    SelectEnvironmentOperations withDefaults() const;
};

// The time after which a connection attempt without outcome is reported as slow.
inline constexpr std::chrono::seconds slowConnectionDelay{5};

// One connection attempt for one database and application.
class AuthOp final : public QObject {
    Q_OBJECT

public:
    AuthOp(api::SessionModel sessionModel, api::RegisteredDatabase database, api::RegisteredApplication application,
           SelectEnvironmentOperations::Connect connect, QObject *parent = nullptr);

    // The database id, "/" and the application id.
    static QString keyOf(const api::RegisteredDatabase &database, const api::RegisteredApplication &application);
    QString key() const { return keyOf(m_database, m_application); }

    meta::FailurePtr applicationError() const;
    std::optional<api::SessionModel> nextSessionModel() const;
    ConnectionStatus connectionStatus() const;

    // Asks for an API session for the pair; reports slow after 5 s without an outcome.
    QCoro::Task<void> performAuth(std::optional<int> expiryInMinutes);

Q_SIGNALS:
    void changed();

private:
    api::SessionModel m_sessionModel;
    api::RegisteredDatabase m_database;
    api::RegisteredApplication m_application;
    SelectEnvironmentOperations::Connect m_connect;
    ConnectionStatus m_status = ConnectionStatus::NotReady;
    std::optional<meta::Result<api::SessionModel>> m_result;
    bool m_finished = false;
};

class SelectEnvironmentModel final : public QObject {
    Q_OBJECT

public:
    using ErrorCallback = std::function<void(SelectEnvironmentModel &model)>;

    struct Selection {
        std::optional<OrganisationName> o;
        std::optional<api::RegisteredDatabase> db;
        std::optional<api::RegisteredApplication> app;
        std::optional<api::SelectEnvironmentViewModelResponse> env;
        bool performAuth = false;
    };

    // The model for `sessionModel` marked as an environment switch, without flow state.
    SelectEnvironmentModel(const api::SessionModel &sessionModel, ErrorCallback onError,
                           SelectEnvironmentOperations operations = {}, QObject *parent = nullptr);
    ~SelectEnvironmentModel() override;

    const api::SessionModel &sessionModel() const { return m_sessionModel; }
    bool busy() const { return m_busy; }
    bool disposed() const { return m_disposed; }
    const std::optional<QString> &statusMessage() const { return m_statusMessage; }
    const std::optional<bool> &preferredOnly() const { return m_preferredOnly; }
    const meta::FailurePtr &applicationError() const { return m_applicationError; }
    const std::optional<api::SessionModel> &nextSessionModel() const { return m_nextSessionModel; }
    ConnectionStatus connectionStatus() const { return m_connectionStatus; }

    // Fetches the lists and applies the automatic choice; completes before the connection
    // attempt it starts has ended. Does nothing while a fetch runs or offline.
    QCoro::Task<void> refresh();
    QCoro::Task<void> selectEnvironment(Selection selection);
    // A connection attempt for the selected pair (both must be selected).
    QCoro::Task<void> performAuth(std::optional<int> expiryInMinutes = std::nullopt);
    // Stores the value, re-chooses database and application and notifies; does not fetch.
    void setPreferredOnly(std::optional<bool> value);

    std::vector<OrganisationName> organisations() const;
    std::vector<api::RegisteredDatabase> databases() const;
    std::vector<api::RegisteredApplication> applications() const;
    std::optional<OrganisationName> selectedOrganisation() const;
    std::optional<api::RegisteredDatabase> selectedDatabase() const;
    std::optional<api::RegisteredApplication> selectedApplication() const;
    std::optional<OrganisationName> userOrganisation() const;
    // The fetch failure, else the connection failure.
    meta::FailurePtr error() const;
    // The server whose certificate or answer failed: the services address, or with a
    // connection failure the selected application's resource server.
    QUrl errorEndpoint() const;
    std::optional<QString> warning() const;

    // Writes the connector file of a business-intelligence tool to `path`, with a fresh code
    // for the selected pair; answers the path.
    QCoro::Task<meta::Result<QString>> createPowerBIConnector(int expiryInMinutes, QString connectorName, QString path);

    // After it no operation changes the model, notifies or calls the error callback.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    bool filterApplies() const { return m_preferredOnly.value_or(true); }
    void notify();
    void reportError();
    void chooseADatabase(const std::optional<api::RegisteredDatabase> &given);
    void chooseAnApplication(const std::optional<api::RegisteredApplication> &given);
    std::optional<QString> selectionKey() const;

    api::SessionModel m_sessionModel;
    ErrorCallback m_onError;
    SelectEnvironmentOperations m_operations;
    bool m_busy = false;
    bool m_disposed = false;
    std::optional<bool> m_preferredOnly;
    std::optional<QString> m_statusMessage;
    api::SelectEnvironmentViewModelResponse m_env;
    std::optional<OrganisationName> m_organisation;
    std::optional<api::RegisteredDatabase> m_database;
    std::optional<api::RegisteredApplication> m_application;
    meta::FailurePtr m_fetchError;
    meta::FailurePtr m_applicationError;
    std::optional<api::SessionModel> m_nextSessionModel;
    ConnectionStatus m_connectionStatus = ConnectionStatus::NotReady;
    // The attempt whose outcome the model takes; an earlier one's is dropped.
    QPointer<AuthOp> m_currentOp;
};

// The JSON body of the connector request: "AuthorizationCode", "RedirectUrl", "ConnectorName"
// in this order, indented by two spaces.
QByteArray connectorRequestBody(const QString &authorizationCode, const QString &redirectUrl,
                                const QString &connectorName);

} // namespace shell

template <>
struct std::hash<shell::OrganisationName> {
    std::size_t operator()(const shell::OrganisationName &o) const noexcept { return std::hash<std::string>()(o.id); }
};
