/*
 * Turns a status into fixed text; the switch has no default, so `unknown` and values outside the
 * enum both reach the final return.
 */
#include "api/session/session_status.h"

namespace api {

QString toString(SessionStatus status)
{
    switch (status) {
    case SessionStatus::no_session: return QStringLiteral("SessionStatus.no_session");
    case SessionStatus::logged_in: return QStringLiteral("SessionStatus.logged_in");
    case SessionStatus::connected: return QStringLiteral("SessionStatus.connected");
    case SessionStatus::unknown: break;
    }
    return QStringLiteral("SessionStatus.unknown");
}

} // namespace api
