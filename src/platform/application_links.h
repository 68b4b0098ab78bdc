#pragma once

// The links the operating system hands the client: the one the process was started with and
// those that later processes of the same user pass on. On this platform a second process
// started with a link hands it to the running one over a per-user local socket and exits.

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace platform {

class ApplicationLinks : public QObject {
    Q_OBJECT

public:
    // Whether the service can deliver links at all.
    virtual bool available() const = 0;
    // The link the process was started with, if any.
    virtual std::optional<QString> initialLink() const = 0;

Q_SIGNALS:
    // A link passed on while the client runs.
    void linkReceived(const QString &link);
};

// The longest link a peer may pass on, in bytes of UTF-8.
inline constexpr int maximumHandedOverLink = 4096;

// The first argument after the program that is a link of the client's scheme or an https
// address; none when there is none.
std::optional<QString> linkArgument(const QStringList &arguments);

// The local socket's name: one per user (overridden by MIRAVOLT_LINK_SERVER, for tests).
QString linkServerName();

// Passes `link` to the process listening on `serverName`; true once it acknowledged.
bool handOverLink(const QString &serverName, const QString &link, int timeoutMilliseconds = 3000);

// Listens on the per-user socket; links from peers of this user arrive as linkReceived.
class LocalApplicationLinks final : public ApplicationLinks {
    Q_OBJECT

public:
    explicit LocalApplicationLinks(std::optional<QString> initialLink, QObject *parent = nullptr);
    ~LocalApplicationLinks() override;

    // Starts listening; a socket left by a process that is gone is removed only once
    // connecting to it has failed. False when another instance listens or the socket could
    // not be made.
    bool listen(const QString &serverName);
    bool listening() const;

    bool available() const override { return true; }
    std::optional<QString> initialLink() const override { return m_initialLink; }

private:
    void accept();
    void read(QLocalSocket *socket);

    std::optional<QString> m_initialLink;
    QLocalServer *m_server;
};

// A service that has no links (no platform support).
class NoApplicationLinks final : public ApplicationLinks {
    Q_OBJECT

public:
    bool available() const override { return false; }
    std::optional<QString> initialLink() const override { return std::nullopt; }
};

// The service of the run: the installed one, else one without links.
ApplicationLinks &applicationLinks();
// Installs `links` (not owned; null: none); answers the one before.
ApplicationLinks *installApplicationLinks(ApplicationLinks *links);

} // namespace platform
