#pragma once

// The rules of the current user sessions page, without a display: which row is the user's own
// session, what the user cell and the logout button of a row read, the requests that list the
// sessions and end one, and the page's state (the listed sessions, the selected one, the load
// and the ending of a session).

#include "api/http/empty_response.h"
#include "api/http/session_token_info.h"
#include "meta/results/result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace api {
class MiravoltApiSession;
}

namespace admin {

using UserSessionPtr = std::shared_ptr<const api::SessionTokenInfo>;
using UserSessions = std::vector<UserSessionPtr>;

// The path the services tier lists the sessions of an application at.
inline const QString userSessionsPath = QStringLiteral("/api/licences/leases");

// Whether `session` is the one of the API session's summary (its "SessionID"); never without an
// API session or a summary.
bool matchingCallerSession(const api::SessionTokenInfo &session, const api::MiravoltApiSession *apiSession);

// The first line of the "User" cell: the display name, followed by " (You)" for the own session.
QString sessionUserTitle(const api::SessionTokenInfo &session, bool own);
// The "Database" cell: the connection, or the empty text when there is none.
QString sessionDatabaseText(const api::SessionTokenInfo &session);

struct LogoutButtonLook {
    QString toolTip;
    // Whether a press opens the confirmation dialog.
    bool enabled = true;
};
LogoutButtonLook logoutButtonLook(bool own);

// The text of a failure to show the user: its message, or none when it has none (or only an
// empty one).
std::optional<QString> shownFailureMessage(const meta::FailurePtr &failure);

// What the page needs of the world; the defaults go through the session store.
struct UserSessionsServices {
    // The sessions of the application `clientId` of organisation `organisationId`.
    std::function<QCoro::Task<meta::Result<std::vector<api::SessionTokenInfo>>>(QString clientId,
                                                                                QString organisationId)>
        querySessions;
    // Ends the session `sessionId` at the API server.
    std::function<QCoro::Task<meta::Result<api::EmptyResponse>>(QString sessionId)> endSession;
    // The current API session, if any.
    std::function<std::optional<api::MiravoltApiSession>()> apiSession;
    // Posts an error to the notification store, shown always.
    std::function<void(meta::FailurePtr)> postError;

    static UserSessionsServices defaults();
};

// The page's state. Every load replaces the list as a whole when it ends, so the last load to
// end wins; a load or an end that ends after the state has gone changes nothing.
class CurrentUserSessionsState final : public QObject {
    Q_OBJECT
public:
    explicit CurrentUserSessionsState(UserSessionsServices services = UserSessionsServices::defaults(),
                                      QObject *parent = nullptr);

    const UserSessions &sessions() const { return m_sessions; }
    const UserSessionPtr &selectedSession() const { return m_selected; }
    // "Refresh" shows only while sessions are listed.
    bool refreshButtonVisible() const { return !m_sessions.empty(); }
    // Whether the listed session at `index` is the user's own, by the API session of now.
    bool isOwnSession(int index) const;

    // Loads the sessions of the selected application.
    QCoro::Task<void> refresh();
    // The confirmed end of the listed session `session`: the list empties, the session is ended
    // and, on success, the list is loaded again; a failure's message is posted.
    QCoro::Task<void> endSession(UserSessionPtr session);

    // A negative index clears the selection quietly; another row becomes the selected one.
    void changeSelectedRow(int index);
    bool isRowSelected(int index) const;

Q_SIGNALS:
    void changed();

private:
    void postMessageOf(const meta::FailurePtr &failure) const;
    void postText(const QString &text) const;

    UserSessionsServices m_services;
    UserSessions m_sessions;
    UserSessionPtr m_selected;
};

// Lists the sessions through the session store's services client.
QCoro::Task<meta::Result<std::vector<api::SessionTokenInfo>>> queryUserSessions(QString clientId,
                                                                                QString organisationId);
// Ends a session at the API server of the session store's API session, with its HTTP options
// and the device header.
QCoro::Task<meta::Result<api::EmptyResponse>> endUserSession(QString sessionId);

} // namespace admin
