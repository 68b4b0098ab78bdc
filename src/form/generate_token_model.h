#pragma once

#include "meta/results/result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace api {
class SessionModel;
}

namespace form {

// Has an API token issued for a named application device by the session's sign-in
// services. Installed by the administration pages at start-up. An empty success is a
// request that ended without a token.
class ApiTokenIssuer {
public:
    virtual ~ApiTokenIssuer() = default;
    virtual QCoro::Task<meta::Result<QString>> createToken(const api::SessionModel &session,
                                                           const QString &applicationName) = 0;
};

ApiTokenIssuer *apiTokenIssuer();
std::shared_ptr<ApiTokenIssuer> setApiTokenIssuer(std::shared_ptr<ApiTokenIssuer> issuer);

// The rules of the token dialog: the application name, the checks before a request, the
// busy flag while one runs, and what its outcome reports. Never logs or shows the token.
class GenerateTokenModel final : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        // The new token, or none when the request ended without one.
        std::function<void(const std::optional<QString> &)> onToken;
        std::function<void(bool success, const QString &message)> onMessage;
        std::function<void()> onClose;
    };

    explicit GenerateTokenModel(Callbacks callbacks, QObject *parent = nullptr);

    const QString &applicationName() const { return m_name; }
    void setApplicationName(const QString &name);
    bool busy() const { return m_busy; }
    bool generateEnabled() const { return !m_busy; }
    // "Generate Token": checks the name, then requests a token for the present session.
    void generate();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> request(QString name);

    Callbacks m_callbacks;
    QString m_name;
    bool m_busy = false;
};

} // namespace form
