#pragma once

// The model of the sign-in step: which services environment the client signs in to, whether
// it offers the external (Microsoft) sign-in, the password and authorization-code sign-ins,
// the addresses of the external flow and developer mode.

#include "api/session/miravolt_services_endpoint_configuration.h"
#include "api/session/miravolt_services_session.h"
#include "api/session/session_model.h"
#include "meta/results/result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace shell {

enum class SignInMethod { SignInWithEmail, SignInWithMicrosoft };

// The services-tier operations the model calls; tests install fakes.
struct SignInOperations {
    std::function<QCoro::Task<meta::Result<api::MiravoltServicesSession>>(
        api::SessionModel model, QUrl servicesAddress, QUrl signInAddress, QString username, QString password)>
        loginToServices;
    std::function<QCoro::Task<meta::Result<api::MiravoltServicesSession>>(api::SessionModel model, QUrl servicesAddress,
                                                                          QUrl signInAddress, QString code)>
        loginToServicesWithAuthCode;
    // This device's id (default: the device information).
    std::function<QString()> deviceId;

    // Fills every unset member with the real operation.
    SignInOperations withDefaults() const;
};

class ServicesSignInModel : public QObject {
    Q_OBJECT

public:
    explicit ServicesSignInModel(api::SessionModel sessionModel, SignInOperations operations = {},
                                 QObject *parent = nullptr);

    // The environment whose two addresses both equal the saved session's; else the first.
    static api::MiravoltServicesEndpointConfiguration chooseEndpoint(const api::SessionModel &model);

    const api::SessionModel &sessionModel() const { return m_sessionModel; }
    const api::MiravoltServicesEndpointConfiguration &servicesEndpoint() const { return m_endpoint; }
    bool supportsMsLogin() const;
    bool devMode() const;
    void toggleDevMode();
    void switchServicesAddressByName(const QString &name);

    QCoro::Task<meta::Result<api::MiravoltServicesSession>> authenticateWithPassword(QString username, QString password);
    QCoro::Task<meta::Result<api::MiravoltServicesSession>> authenticateWithCode(QString code);

    // The external challenge: the sign-in address + "/External/Challenge?scheme=OpenIdConnect&for="
    // + the Base64 of "client_id=miravolt_app&device_id=" + the device id, percent-encoded.
    QString signInWithMicrosoftUrl() const;
    // Same scheme, host and port as the chosen sign-in address.
    bool isOnSignInOrigin(const QUrl &url) const;
    bool isRedirectingSignInUrl(const QUrl &url) const;
    bool isSignInCallbackUrl(const QUrl &url) const;
    bool isSignInFailedCallbackUrl(const QUrl &url) const;
    bool isSignInSuccessCallbackUrl(const QUrl &url) const;
    // For the success callback with a code the services tier accepts: dispatches signIn with
    // the new services session and no password, and answers true.
    QCoro::Task<bool> tryPeformSignInWithCallbackUrl(QUrl url);
    // Why the services tier refused the last callback's code; null when it did not.
    const meta::FailurePtr &codeExchangeFailure() const { return m_codeExchangeFailure; }

Q_SIGNALS:
    void changed();

private:
    bool sameOriginAndPath(const QUrl &url, const QString &prefix) const;

    api::SessionModel m_sessionModel;
    SignInOperations m_operations;
    api::MiravoltServicesEndpointConfiguration m_endpoint;
    bool m_devModeEnabled = false;
    meta::FailurePtr m_codeExchangeFailure;
};

} // namespace shell
