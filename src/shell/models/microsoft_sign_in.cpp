#include "shell/models/microsoft_sign_in.h"

#include "meta/log/console.h"
#include "meta/log/secret_redaction.h"
#include "shell/models/services_sign_in_model.h"

#include <QPointer>
#include <QUrlQuery>

namespace shell {

namespace {

void print(const QString &text)
{
    meta::consolePrint(text.toStdString());
}

} // namespace

QString redactedSignInAddress(const ServicesSignInModel &model, const QUrl &url)
{
    if (!model.isOnSignInOrigin(url) || !url.hasQuery())
        return url.toString();
    QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("code")))
        return url.toString();
    QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyEncoded);
    for (auto &item : items) {
        if (item.first == QStringLiteral("code") && !item.second.isEmpty())
            item.second = QString::fromLatin1(meta::secretMask.data(), qsizetype(meta::secretMask.size()));
    }
    QUrlQuery masked;
    masked.setQueryItems(items);
    QUrl shown = url;
    shown.setQuery(masked.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return shown.toString();
}

MicrosoftSignInHandler::MicrosoftSignInHandler(ServicesSignInModel &model, Callbacks callbacks, QObject *parent)
    : QObject(parent), m_model(model), m_callbacks(std::move(callbacks))
{
}

QCoro::Task<void> MicrosoftSignInHandler::handleAddress(QUrl url)
{
    QPointer<MicrosoftSignInHandler> self(this);
    const QString shown = redactedSignInAddress(m_model, url);
    print(QStringLiteral("Navigated to: ") + shown);
    m_currentAddress = shown;
    Q_EMIT currentAddressChanged();
    // Once the page has signed in, gone back or shown a refusal, later reports change nothing.
    if (m_finished)
        co_return;

    if (m_model.isRedirectingSignInUrl(url)) {
        print(QStringLiteral("Step 1 - Redirect to microsoft"));
        co_return;
    }
    if (m_model.isSignInCallbackUrl(url)) {
        print(QStringLiteral("Step 2 - Return from microsoft (the App Registration has this callback registered)"));
        co_return;
    }
    if (m_model.isSignInFailedCallbackUrl(url)) {
        print(QStringLiteral("Step 3a - Validation and creation of the user and the session fails"));
        print(shown);
        co_return;
    }
    if (m_model.isSignInSuccessCallbackUrl(url)) {
        // The web view reports the success page at load start and at load end: the code is
        // exchanged once, and the reports that follow wait for that exchange's outcome.
        if (m_exchangeStarted)
            co_return;
        const bool hasCode = !QUrlQuery(url).queryItemValue(QStringLiteral("code")).isEmpty();
        if (hasCode) {
            m_exchangeStarted = true;
            print(QStringLiteral("Step 3b - Validation and creation of the user and the session succeeds and an "
                                 "authorization code is available in the url"));
            print(QStringLiteral("Step 4 if 3b - Capture the authorization code and exchange it for an access token"));
        }
        const bool signedIn = co_await m_model.tryPeformSignInWithCallbackUrl(url);
        if (!self)
            co_return;
        if (signedIn) {
            m_finished = true;
            co_return;
        }
        if (const meta::FailurePtr failure = m_model.codeExchangeFailure()) {
            m_finished = true;
            if (m_callbacks.onRefused)
                m_callbacks.onRefused(failure);
            co_return;
        }
    }
    // The identity server's own pages (its home page after an aborted sign-in, a success page
    // without a code) end the flow; the provider's pages are left to the web view.
    if (m_model.isOnSignInOrigin(url)) {
        print(shown);
        print(QStringLiteral("Home / unknown case"));
        m_finished = true;
        if (m_callbacks.onBack)
            m_callbacks.onBack();
    }
}

} // namespace shell

#include "moc_microsoft_sign_in.cpp"
