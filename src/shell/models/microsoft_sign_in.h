#pragma once

// The rules of the external (Microsoft) sign-in page: each address the web view reports is
// traced, classified with the model's address tests and acted on. The success page's code
// is exchanged once per opening of the page; the code never reaches the console or the
// tooltip.

#include "meta/results/failure.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace shell {

class ServicesSignInModel;

// The address as text, with the value of "code" masked when the address lies on the sign-in
// origin.
QString redactedSignInAddress(const ServicesSignInModel &model, const QUrl &url);

class MicrosoftSignInHandler : public QObject {
    Q_OBJECT

public:
    struct Callbacks {
        // Back to the method choice.
        std::function<void()> onBack;
        // The services tier refused the code; the page shows why and then goes back.
        std::function<void(meta::FailurePtr)> onRefused;
    };

    MicrosoftSignInHandler(ServicesSignInModel &model, Callbacks callbacks, QObject *parent = nullptr);

    QCoro::Task<void> handleAddress(QUrl url);

    // The last address seen, redacted (the tooltip of the status text).
    const QString &currentAddress() const { return m_currentAddress; }
    bool exchangeStarted() const { return m_exchangeStarted; }

Q_SIGNALS:
    void currentAddressChanged();

private:
    ServicesSignInModel &m_model;
    Callbacks m_callbacks;
    QString m_currentAddress;
    bool m_exchangeStarted = false;
    bool m_finished = false;
};

} // namespace shell
