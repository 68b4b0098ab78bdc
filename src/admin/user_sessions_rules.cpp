/*
 * Lists the user sessions of an application, tells which one is the user's own, and ends a chosen
 * one. Control runs through CurrentUserSessionsState: refresh() queries the sessions and puts the
 * answer in place of the list, while endSession() empties the list, ends one session and then goes
 * through refresh() again. The state reaches the servers and the notifications through the
 * functions in UserSessionsServices, so a caller can hand in others; the defaults read the session
 * store at the time of each call. Both coroutines watch their object through a QPointer, because
 * it may be destroyed while they wait.
 */
#include "admin/user_sessions_rules.h"

#include "api/http/end_session.h"
#include "api/http/http_endpoint_client.h"
#include "api/http/session_query.h"
#include "api/session/miravolt_api_session.h"
#include "api/session/miravolt_api_session_management.h"
#include "api/signin/session_store.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"

#include <QPointer>

namespace admin {

bool matchingCallerSession(const api::SessionTokenInfo &session, const api::MiravoltApiSession *apiSession)
{
    if (!apiSession || !apiSession->summary())
        return false;
    return session.id == apiSession->summary()->sessionid();
}

QString sessionUserTitle(const api::SessionTokenInfo &session, bool own)
{
    const QString name = QString::fromStdString(session.userDisplayName);
    return own ? name + QStringLiteral(" (You)") : name;
}

QString sessionDatabaseText(const api::SessionTokenInfo &session)
{
    return session.databaseConnection ? QString::fromStdString(*session.databaseConnection) : QString();
}

LogoutButtonLook logoutButtonLook(bool own)
{
    if (own)
        return {QStringLiteral("you cannot logout your own user session"), false};
    return {QStringLiteral("logout session"), true};
}

std::optional<QString> shownFailureMessage(const meta::FailurePtr &failure)
{
    if (!failure)
        return std::nullopt;
    const std::optional<std::string> message = failure->message();
    // An empty text counts as no message, so postMessageOf() posts no blank notification.
    if (!message || message->empty())
        return std::nullopt;
    return QString::fromStdString(*message);
}

UserSessionsServices UserSessionsServices::defaults()
{
    UserSessionsServices services;
    services.querySessions = &queryUserSessions;
    services.endSession = &endUserSession;
    services.apiSession = [] { return api::sessionStore().model().apiSession(); };
    services.postError = [](meta::FailurePtr error) {
        meta::UnknownErrorNotification notification = meta::UnknownErrorNotification::of(std::move(error));
        notification.alwaysShow = true;
        meta::sendNotification(notification);
    };
    return services;
}

CurrentUserSessionsState::CurrentUserSessionsState(UserSessionsServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
}

bool CurrentUserSessionsState::isOwnSession(int index) const
{
    // The sign is tested before the cast to std::size_t; with three sessions listed, both -1 and 3
    // answer false.
    if (index < 0 || std::size_t(index) >= m_sessions.size())
        return false;
    // Held in a local, because matchingCallerSession() gets a pointer into this optional.
    const std::optional<api::MiravoltApiSession> session = m_services.apiSession();
    return matchingCallerSession(*m_sessions[std::size_t(index)], session ? &*session : nullptr);
}

void CurrentUserSessionsState::postText(const QString &text) const
{
    // postError takes a failure, so the text is wrapped in one; the code is invalid_argument
    // whatever the cause was.
    m_services.postError(std::make_shared<meta::Err>(meta::ErrStatusCode::invalid_argument, text.toStdString()));
}

void CurrentUserSessionsState::postMessageOf(const meta::FailurePtr &failure) const
{
    if (const std::optional<QString> message = shownFailureMessage(failure))
        postText(*message);
}

// Builds the new list in a local and swaps it in at the end, so sessions() keeps answering the old
// rows while the query runs. Without an application, or after a failed query, the local is still
// empty: the list is emptied and changed() is emitted all the same.
QCoro::Task<void> CurrentUserSessionsState::refresh()
{
    QPointer<CurrentUserSessionsState> self(this);
    const std::optional<api::MiravoltApiSession> session = m_services.apiSession();
    UserSessions loaded;
    if (!session || !session->application()) {
        postText(QStringLiteral("Unable to find application"));
    } else {
        const QString clientId = QString::fromStdString(session->application()->clientId);
        const QString organisationId = QString::fromStdString(session->application()->organisationId);
        // The copy lives in the coroutine's frame, so the function object outlasts this state if
        // the state is destroyed during the wait.
        const auto query = m_services.querySessions;
        const meta::Result<std::vector<api::SessionTokenInfo>> answer = co_await query(clientId, organisationId);
        // Once the object is gone no member may be touched, not even to post the failure.
        if (!self)
            co_return;
        if (answer.isFailure()) {
            postMessageOf(answer.error());
        } else if (answer.value()) {
            // Each load makes new objects, and rows are compared by pointer, so a session selected
            // before the load matches no row after it.
            for (const api::SessionTokenInfo &info : *answer.value())
                loaded.push_back(std::make_shared<const api::SessionTokenInfo>(info));
        }
    }
    m_sessions = std::move(loaded);
    Q_EMIT changed();
}

// The session is taken as a shared pointer by value: clearing the list drops the list's own
// reference, and the id is still read after that.
QCoro::Task<void> CurrentUserSessionsState::endSession(UserSessionPtr session)
{
    if (!session)
        co_return;
    QPointer<CurrentUserSessionsState> self(this);
    // The list empties while the session ends; the table shows it empty at once, so that no
    // row of a session being ended can be pressed again.
    m_sessions.clear();
    Q_EMIT changed();
    const auto end = m_services.endSession;
    const meta::Result<api::EmptyResponse> ended = co_await end(QString::fromStdString(session->id));
    if (!self)
        co_return;
    if (ended.isFailure()) {
        postMessageOf(ended.error());
        co_return;
    }
    // Awaited, so the caller's task ends only when the new list is in place.
    co_await refresh();
}

void CurrentUserSessionsState::changeSelectedRow(int index)
{
    if (index < 0) {
        m_selected.reset();
        return;
    }
    // An index past the end keeps the present selection, and choosing the selected row again emits
    // nothing.
    if (std::size_t(index) >= m_sessions.size() || m_sessions[std::size_t(index)] == m_selected)
        return;
    m_selected = m_sessions[std::size_t(index)];
    Q_EMIT changed();
}

// Compares the shared pointers, not the session ids, and answers false for an index outside the
// list or when nothing is selected.
bool CurrentUserSessionsState::isRowSelected(int index) const
{
    return index >= 0 && std::size_t(index) < m_sessions.size() && m_selected &&
           m_sessions[std::size_t(index)] == m_selected;
}

QCoro::Task<meta::Result<std::vector<api::SessionTokenInfo>>> queryUserSessions(QString clientId,
                                                                                QString organisationId)
{
    using Sessions = std::vector<api::SessionTokenInfo>;
    const std::optional<api::MiravoltServicesClient> client = api::sessionStore().model().servicesClient();
    if (!client)
        co_return meta::Result<Sessions>(
            meta::Err(meta::ErrStatusCode::failed_precondition, "There is no services session."));
    // A named request function: GCC destroys a temporary lambda of a co_await operand twice.
    const auto request = [clientId, organisationId](const api::MiravoltServicesSession &) {
        return api::SessionQuery(clientId, userSessionsPath, organisationId);
    };
    // The client and the request are locals of this coroutine, so awaiting here, instead of
    // handing the task on, keeps both alive until the call ends.
    co_return co_await client->call(request);
}

QCoro::Task<meta::Result<api::EmptyResponse>> endUserSession(QString sessionId)
{
    const std::optional<api::MiravoltApiSession> session = api::sessionStore().model().apiSession();
    if (!session)
        co_return meta::Result<api::EmptyResponse>(
            meta::Err(meta::ErrStatusCode::failed_precondition, "There is no API session."));
    api::HttpClientOptions options = session->httpClientOptions();
    for (auto &header : api::MiravoltApiSessionManagement::createSessionHeaderParameters(*session))
        options.headers.push_back(std::move(header));
    // The options are moved from here, so the session headers have to be added before this line.
    const api::HttpEndpointClient client(std::move(options));
    co_return co_await client.execute(api::HttpEndpointRequest<api::FormBody, api::EmptyResponse>(
        api::EndSession(std::move(sessionId))));
}

} // namespace admin

#include "moc_user_sessions_rules.cpp"
