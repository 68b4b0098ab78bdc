/*
 * Pairs a session info with an optional password in a value that has no setters, so a changed
 * connection means building a new object.
 */
#pragma once

#include "api/session/session_info.h"

#include <QString>

#include <optional>
#include <utility>

namespace api {

// The connection wanted and the password held in memory (never persisted).
class SessionParameters {
public:
    explicit SessionParameters(SessionInfo sessionInfo, std::optional<QString> password = {})
        : m_sessionInfo(std::move(sessionInfo)), m_password(std::move(password))
    {
    }

    const SessionInfo &sessionInfo() const { return m_sessionInfo; }
    const std::optional<QString> &password() const { return m_password; }

    // Leaves this object as it is: the info is copied into a new one, whose password falls back to
    // the constructor's empty default.
    SessionParameters withoutPassword() const { return SessionParameters(m_sessionInfo); }

private:
    SessionInfo m_sessionInfo;
    std::optional<QString> m_password;
};

} // namespace api
