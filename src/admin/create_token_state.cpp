/*
 * Guards the making of an API token: it checks what was typed, runs the sign-in that yields the
 * token, and hands the outcome to the page through hooks. The name, lifetime and sign-in live in
 * the getter, and the questions about buttons are answered from it afresh, so no flag has to be
 * kept in step. A hook may be left empty and is tested before it is called. Both coroutines can
 * outlive the object, so they check a guarded pointer before touching it again after a wait.
 */
#include "admin/create_token_state.h"

#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"

#include <QPointer>

namespace admin {

CreateTokenState::CreateTokenState(api::SessionModel sessionModel, Hooks hooks,
                                   shell::SelectEnvironmentOperations operations, QObject *parent)
    : QObject(parent), m_hooks(std::move(hooks)),
      m_getter(new ApiTokenGetter(std::move(sessionModel), std::move(operations), this))
{
    connect(m_getter, &ApiTokenGetter::changed, this, &CreateTokenState::changed);
}

void CreateTokenState::nameEdited(const QString &text)
{
    // Once a token exists its name is fixed, and createPowerBIConnector reads the same name later.
    if (hasToken())
        return;
    m_getter->setApplicationName(text);
    Q_EMIT changed();
}

void CreateTokenState::expiryPicked(const std::optional<QString> &label)
{
    m_getter->setExpiryOption(expiryOptionOf(label));
    Q_EMIT changed();
}

bool CreateTokenState::hasToken() const
{
    const shell::SelectEnvironmentModel *environment = m_getter->environmentModel();
    return environment && environment->nextSessionModel().has_value();
}

bool CreateTokenState::isBusy() const
{
    const shell::SelectEnvironmentModel *environment = m_getter->environmentModel();
    if (!environment)
        return false;
    const shell::ConnectionStatus status = environment->connectionStatus();
    return status == shell::ConnectionStatus::Connecting || status == shell::ConnectionStatus::ConnectingIsSlow;
}

// A short name still enables the button; createToken refuses it with a message.
bool CreateTokenState::canCreateToken() const
{
    const std::optional<QString> &name = m_getter->applicationName();
    return !isBusy() && !hasToken() && name && !name->isEmpty();
}

bool CreateTokenState::offersConnector() const
{
    return meta::getSetting(&meta::enablePowerBI).value_or(false);
}

QCoro::Task<void> CreateTokenState::createToken()
{
    const QString name = m_getter->applicationName().value_or(QString());
    if (name.isEmpty()) {
        if (m_hooks.snackBar)
            m_hooks.snackBar(QStringLiteral("Application Name Required"));
        co_return;
    }
    if (name.size() < minimumApplicationNameLength) {
        if (m_hooks.snackBar)
            m_hooks.snackBar(QStringLiteral("Application Name must be greater than 3 characters"));
        co_return;
    }
    QPointer<CreateTokenState> self(this);
    std::optional<QString> token = co_await m_getter->createToken();
    if (!self)
        co_return;
    // A sign-in that gives no token also clears an earlier one, and copyToken then does nothing.
    m_token = std::move(token);
    copyToken();
    Q_EMIT changed();
}

void CreateTokenState::copyToken()
{
    if (!m_getter->environmentModel() || !m_token || m_token->isEmpty())
        return;
    if (m_hooks.copyToken)
        m_hooks.copyToken(*m_token);
}

QCoro::Task<void> CreateTokenState::createPowerBIConnector()
{
    QPointer<CreateTokenState> self(this);
    const QString name = m_getter->applicationName().value_or(QString());
    const bool made = co_await m_getter->createModel();
    if (!self || !made || !m_hooks.chooseConnectorPath)
        co_return;
    // A copy in the coroutine's frame: the later dialogs can still be shown when the page, and
    // m_hooks with it, is gone.
    const Hooks hooks = m_hooks;
    const std::optional<QString> path =
        co_await hooks.chooseConnectorPath(QStringLiteral("Miravolt - ") + name + QStringLiteral(".mez"));
    if (!self || !path)
        co_return;
    // Fetched after the dialog, because the getter may hold another model, or none, by then.
    QPointer<shell::SelectEnvironmentModel> environment(m_getter->environmentModel());
    if (!environment)
        co_return;
    const meta::Result<QString> saved =
        co_await environment->createPowerBIConnector(m_getter->expiryOption().minutes, name, *path);
    if (saved.isSuccess()) {
        if (hooks.showMessage)
            co_await hooks.showMessage(QStringLiteral("Connector Saved: ") + saved.value().value_or(*path));
        if (self && hooks.close)
            hooks.close();
        co_return;
    }
    // A failure with text of its own goes to the message dialog; one without text is passed whole
    // to the error dialog.
    const std::optional<std::string> message = saved.error()->message();
    if (message && !message->empty()) {
        if (hooks.showMessage)
            co_await hooks.showMessage(QString::fromStdString(*message));
        co_return;
    }
    if (hooks.showError)
        hooks.showError(saved.error());
}

} // namespace admin

#include "moc_create_token_state.cpp"
