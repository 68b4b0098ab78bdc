#include "api/session/session_info.h"

#include <QHash>

#include <utility>

namespace api {

namespace {

// Escapes separators, so a value cannot break out of its place: "a&b" becomes "a%26b".
QString encodeComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}

QString queryEntry(const char *key, const std::optional<QString> &value)
{
    QString entry = QString::fromLatin1(key);
    if (value && !value->isEmpty())
        entry += u'=' + encodeComponent(*value);
    return entry;
}

QString authority(const QUrl &address)
{
    QString text = address.host(QUrl::FullyEncoded);
    // QUrl answers -1 when the address names no port; a default port is not filled in.
    if (address.port() != -1)
        text += u':' + QString::number(address.port());
    return text;
}

QString textForm(const QUrl &signInAddress, const std::optional<QString> &username, const QString &deviceID,
                 const std::optional<QString> &databaseID, const std::optional<QString> &applicationID)
{
    QUrl url = signInAddress;
    url.setScheme(QStringLiteral("session"));
    url.setUserInfo(username ? encodeComponent(*username) : QString(), QUrl::TolerantMode);
    url.setFragment(QString());
    const QString query = queryEntry("applicationID", applicationID) + u'&' + queryEntry("databaseID", databaseID) +
                          u'&' + queryEntry("deviceID", deviceID) + u'&' +
                          queryEntry("servicesHost", authority(signInAddress));
    url.setQuery(query, QUrl::TolerantMode);
    return url.toString(QUrl::FullyEncoded).toLower();
}

} // namespace

// The text is built from the members, not from the moved-out parameters, so m_text has to stay
// declared after them.
SessionInfo::SessionInfo(QUrl servicesAddress, QUrl signInAddress, QString deviceID,
                         std::optional<QString> username, std::optional<QString> databaseID,
                         std::optional<QString> applicationID)
    : m_servicesAddress(std::move(servicesAddress)),
      m_signInAddress(std::move(signInAddress)),
      m_deviceID(std::move(deviceID)),
      m_username(std::move(username)),
      m_databaseID(std::move(databaseID)),
      m_applicationID(std::move(applicationID)),
      m_text(textForm(m_signInAddress, m_username, m_deviceID, m_databaseID, m_applicationID))
{
}

SessionInfo SessionInfo::withUser(const QString &username) const
{
    return SessionInfo(m_servicesAddress, m_signInAddress, m_deviceID, username);
}

std::size_t SessionInfo::hash() const
{
    // Hashes the same text that equality compares, so equal infos hash alike.
    return qHash(m_text);
}

} // namespace api
