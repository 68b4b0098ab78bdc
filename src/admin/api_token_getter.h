#pragma once

// API tokens: a second sign-in of the user as the device "app/<organisation id>/<name>" for a
// chosen lifetime, whose API access token is the token an outside application uses. The
// user's own session in the session store is never touched. Also the issuer the forms' token
// inputs get their tokens from.

#include "api/session/session_model.h"
#include "shell/models/select_environment_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace form {
class ApiTokenIssuer;
}

namespace admin {

// One token lifetime. Two options are equal when their minutes are.
struct ExpiryOption {
    QString label;
    int minutes = 0;

    bool operator==(const ExpiryOption &other) const { return minutes == other.minutes; }
};

// "30 days", "90 days", "180 days".
const std::vector<ExpiryOption> &expiryOptions();
// "90 days".
ExpiryOption defaultExpiryOption();
// The option of `label`; "90 days" for none or an unknown label.
ExpiryOption expiryOptionOf(const std::optional<QString> &label);
// "Session will expire in N days".
QString expiryHint(const ExpiryOption &option);

// The shortest application name a token is made for.
inline constexpr int minimumApplicationNameLength = 4;

class ApiTokenGetter final : public QObject {
    Q_OBJECT
public:
    // `operations` reach the server for the second sign-in (tests give fakes).
    explicit ApiTokenGetter(api::SessionModel sessionModel, shell::SelectEnvironmentOperations operations = {},
                            QObject *parent = nullptr);
    ~ApiTokenGetter() override;

    const api::SessionModel &sessionModel() const { return m_sessionModel; }
    const std::optional<QString> &applicationName() const { return m_applicationName; }
    void setApplicationName(std::optional<QString> name) { m_applicationName = std::move(name); }
    const ExpiryOption &expiryOption() const { return m_expiryOption; }
    void setExpiryOption(ExpiryOption option) { m_expiryOption = std::move(option); }
    bool busy() const { return m_busy; }
    // The model of the last second sign-in; none before the first.
    shell::SelectEnvironmentModel *environmentModel() const { return m_environment.get(); }

    // "app/", the selected database's organisation id, "/" and the application name.
    QString deviceID() const;

    // A fresh model for the second sign-in, replacing the earlier one: a copy of the session
    // under the application's device id, the services tokens kept, an expired API session on
    // the selected database and application. False, with an unknown-error notification, when
    // the session has no services access token or no selected database and application.
    QCoro::Task<bool> createModel();

    // Signs in as the application's device (a name of at least four characters, a connected
    // session) and answers the new API session's access token; none when nothing came back.
    QCoro::Task<std::optional<QString>> createToken();

Q_SIGNALS:
    void changed();

private:
    static void onError(shell::SelectEnvironmentModel &model);

    api::SessionModel m_sessionModel;
    shell::SelectEnvironmentOperations m_operations;
    std::optional<QString> m_applicationName;
    ExpiryOption m_expiryOption = defaultExpiryOption();
    bool m_busy = false;
    std::unique_ptr<shell::SelectEnvironmentModel, void (*)(shell::SelectEnvironmentModel *)> m_environment;
};

// The issuer of the forms' token inputs: a getter on the given session and name with the
// default lifetime; a sign-in that gives no token is a failure.
std::shared_ptr<form::ApiTokenIssuer> makeApiTokenIssuer(shell::SelectEnvironmentOperations operations = {});

} // namespace admin
