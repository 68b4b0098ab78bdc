/*
 * Decides whether the help desk can be asked for and with which request, and keeps the loading
 * flag behind the spinner. helpDeskPlan passes the address through isHelpDeskOrigin before it
 * looks at the token, so the token goes only into a request for an accepted origin. A refusal
 * carries a reason, which helpDeskUnavailableText turns into words.
 */
#include "admin/team_support_rules.h"

#include <QHostAddress>

namespace admin {

bool isHelpDeskOrigin(const QUrl &origin)
{
    if (!origin.isValid() || origin.host().isEmpty() || !origin.userInfo().isEmpty() || origin.hasQuery() ||
        origin.hasFragment() || (!origin.path().isEmpty() && origin.path() != QLatin1String("/")))
        return false;
    const QString scheme = origin.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (origin.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(origin.host());
    return !address.isNull() && address.isLoopback();
}

HelpDeskPlan helpDeskPlan(const std::optional<QString> &origin, const std::optional<QString> &accessToken)
{
    const QUrl url(origin.value_or(QString()).trimmed(), QUrl::StrictMode);
    if (!origin || !isHelpDeskOrigin(url))
        return {.request = std::nullopt, .unavailable = HelpDeskUnavailable::NotConfigured};
    if (!accessToken || accessToken->isEmpty())
        return {.request = std::nullopt, .unavailable = HelpDeskUnavailable::NotSignedIn};
    QUrl signOn = url;
    // Replacing the path loses nothing, as the check let through just an empty one or a slash; a
    // port such as 8443 stays.
    signOn.setPath(QString::fromLatin1(kHelpDeskSignOnPath));
    return {.request = HelpDeskRequest{signOn, {{QByteArrayLiteral("Authorization"),
                                                 QByteArrayLiteral("Bearer ") + accessToken->toUtf8()}}}};
}

QString helpDeskUnavailableText(HelpDeskUnavailable why)
{
    switch (why) {
    case HelpDeskUnavailable::NotConfigured:
        return QStringLiteral("The help desk is not configured for this installation.");
    case HelpDeskUnavailable::NotSignedIn:
        return QStringLiteral("Sign in to reach the help desk.");
    }
    return {};
}

TeamSupportState::TeamSupportState(QObject *parent) : QObject(parent) {}

void TeamSupportState::setLoading(bool loading)
{
    // Progress of 100 followed by loadFinished thus emits changed once, not twice.
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT changed();
}

} // namespace admin

#include "moc_team_support_rules.cpp"
