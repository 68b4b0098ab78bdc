#pragma once

#include <QString>
#include <QUrl>

#include <cstddef>
#include <functional>
#include <optional>

namespace api {

// The identity of one connection: the two services-tier addresses, this computer's device id,
// and the user, database and application chosen. Immutable.
//
// Two infos are equal when their text forms are: the services address takes no part and case
// is ignored.
class SessionInfo {
public:
    SessionInfo(QUrl servicesAddress, QUrl signInAddress, QString deviceID,
                std::optional<QString> username = {}, std::optional<QString> databaseID = {},
                std::optional<QString> applicationID = {});

    const QUrl &servicesAddress() const { return m_servicesAddress; }
    const QUrl &signInAddress() const { return m_signInAddress; }
    const QString &deviceID() const { return m_deviceID; }
    const std::optional<QString> &username() const { return m_username; }
    const std::optional<QString> &databaseID() const { return m_databaseID; }
    const std::optional<QString> &applicationID() const { return m_applicationID; }

    // The same addresses and device id with `username`; no database or application id.
    SessionInfo withUser(const QString &username) const;

    // "session://<user>@<sign-in authority><path>?applicationid=…&databaseid=…&deviceid=…&serviceshost=…",
    // lower-cased; a missing or empty value writes its key alone.
    const QString &toString() const { return m_text; }

    bool operator==(const SessionInfo &other) const { return m_text == other.m_text; }
    std::size_t hash() const;

private:
    QUrl m_servicesAddress;
    QUrl m_signInAddress;
    QString m_deviceID;
    std::optional<QString> m_username;
    std::optional<QString> m_databaseID;
    std::optional<QString> m_applicationID;
    QString m_text;
};

} // namespace api

template <>
struct std::hash<api::SessionInfo> {
    std::size_t operator()(const api::SessionInfo &info) const { return info.hash(); }
};
