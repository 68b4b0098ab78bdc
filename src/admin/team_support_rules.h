#pragma once

// What the support page loads and shows, without a display: the help desk's single sign-on
// request (the one request that carries the services access token) and the spinner's flag
// over the web view's load events.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace admin {

// The help desk's sign-on address below its origin.
inline constexpr char kHelpDeskSignOnPath[] = "/api/account/sso/login/oauth2/";

// Whether `origin` may be given the access token: an https origin, or an http one on a
// loopback address (a help desk on this machine); nothing but scheme, host and port.
bool isHelpDeskOrigin(const QUrl &origin);

struct HelpDeskRequest {
    QUrl url;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
};

// Why the page loads nothing.
enum class HelpDeskUnavailable { NotConfigured, NotSignedIn };

// The first request of the web view: the sign-on address of the configured origin with the
// header "Authorization" "Bearer <token>"; nothing when the origin is missing or unfit, or
// there is no token.
struct HelpDeskPlan {
    std::optional<HelpDeskRequest> request;
    HelpDeskUnavailable unavailable = HelpDeskUnavailable::NotConfigured;
};
HelpDeskPlan helpDeskPlan(const std::optional<QString> &origin, const std::optional<QString> &accessToken);

// The text shown in place of the help desk.
QString helpDeskUnavailableText(HelpDeskUnavailable why);

// The spinner over the web view: set from the page's opening and at each load start, cleared
// when a load ends or reports 100 %.
class TeamSupportState : public QObject {
    Q_OBJECT

public:
    explicit TeamSupportState(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    // The page loads nothing: the spinner goes at once.
    void stopLoading() { setLoading(false); }

    void loadStarted() { setLoading(true); }
    void loadProgress(int percent)
    {
        if (percent >= 100)
            setLoading(false);
    }
    void loadFinished() { setLoading(false); }

Q_SIGNALS:
    void changed();

private:
    void setLoading(bool loading);

    bool m_loading = true;
};

} // namespace admin
