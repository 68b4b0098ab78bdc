#include "form/generate_token_model.h"

#include "api/signin/session_store.h"
#include "meta/results/err.h"

#include <QPointer>

namespace form {

namespace {

std::shared_ptr<ApiTokenIssuer> &installedIssuer()
{
    static std::shared_ptr<ApiTokenIssuer> issuer;
    return issuer;
}

} // namespace

ApiTokenIssuer *apiTokenIssuer() { return installedIssuer().get(); }

std::shared_ptr<ApiTokenIssuer> setApiTokenIssuer(std::shared_ptr<ApiTokenIssuer> issuer)
{
    std::shared_ptr<ApiTokenIssuer> previous = std::move(installedIssuer());
    installedIssuer() = std::move(issuer);
    return previous;
}

GenerateTokenModel::GenerateTokenModel(Callbacks callbacks, QObject *parent)
    : QObject(parent), m_callbacks(std::move(callbacks))
{
}

void GenerateTokenModel::setApplicationName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void GenerateTokenModel::generate()
{
    if (m_busy)
        return;
    if (m_name.isEmpty()) {
        m_callbacks.onMessage(false, QStringLiteral("Application name needed to generate token"));
        return;
    }
    if (m_name.size() <= 3) {
        m_callbacks.onMessage(false, QStringLiteral("Application name must be greater than 3 characters"));
        return;
    }
    request(m_name);
}

QCoro::Task<void> GenerateTokenModel::request(QString name)
{
    QPointer<GenerateTokenModel> self(this);
    m_busy = true;
    Q_EMIT changed();
    // Copies: the dialog may be gone when the answer comes.
    const Callbacks callbacks = m_callbacks;
    meta::Result<QString> result = meta::Err(meta::ErrStatusCode::unimplemented, "no token issuer");
    if (ApiTokenIssuer *issuer = apiTokenIssuer())
        result = co_await issuer->createToken(api::sessionStore().model(), name);
    if (self) {
        self->m_busy = false;
        Q_EMIT self->changed();
    }
    if (result.isFailure()) {
        callbacks.onMessage(false, QStringLiteral("Error generating token"));
    } else {
        callbacks.onToken(result.value());
        if (result.value())
            callbacks.onMessage(true, QStringLiteral("Successfully generated token"));
    }
    callbacks.onClose();
}

} // namespace form

#include "moc_generate_token_model.cpp"
