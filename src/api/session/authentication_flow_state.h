#pragma once

#include "meta/results/failure.h"

#include <QString>

#include <utility>

namespace api {

// Where the authentication flow stands. The two "creating" values are progress reports the
// flow hands its listener while a request runs; it never starts from them.
enum class AuthenticationFlowStatus {
    authentication_expected,
    password_required,
    refresh_required,
    creating_services_session,
    application_selection_required,
    creating_application_session,
};

// "AuthenticationFlowStatus." followed by the name.
QString toString(AuthenticationFlowStatus status);

// The flow's position and the failure that stopped it, if any.
class AuthenticationFlowState {
public:
    explicit AuthenticationFlowState(AuthenticationFlowStatus status, meta::FailurePtr error = {})
        : m_status(status), m_error(std::move(error))
    {
    }

    AuthenticationFlowStatus status() const { return m_status; }
    // Null without an error.
    const meta::FailurePtr &error() const { return m_error; }

    // "AuthenticationFlowState(<status>[, <error text>])".
    QString toString() const;

private:
    AuthenticationFlowStatus m_status = AuthenticationFlowStatus::authentication_expected;
    meta::FailurePtr m_error;
};

} // namespace api
