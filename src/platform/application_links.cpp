/*
 * Passes a link from one process to another of the same user over a local socket. handOverLink
 * sends the link as one UTF-8 line and waits for the acknowledgement; LocalApplicationLinks
 * collects the line, checks it, acknowledges it and then emits linkReceived. Both sides must use
 * the same server name. The installed instance is a plain process-wide pointer without ownership,
 * and applicationLinks falls back to an object that stands for no links while none is installed.
 */
#include "platform/application_links.h"

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QVariant>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr QByteArrayView acknowledgement = "ok\n";

ApplicationLinks *&installedLinks()
{
    static ApplicationLinks *links = nullptr;
    return links;
}

// Whether the peer of a connected socket runs as this user.
bool peerIsThisUser(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    const int fd = int(socket.socketDescriptor());
    // A failed query counts as a different user, so the connection is refused.
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

} // namespace

std::optional<QString> linkArgument(const QStringList &arguments)
{
    // Starts at 1 because the first argument is the program itself. The first link found wins.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument.startsWith(QStringLiteral("miravolt://")) || argument.startsWith(QStringLiteral("https://")))
            return argument;
    }
    return std::nullopt;
}

QString linkServerName()
{
    const QByteArray overridden = qgetenv("MIRAVOLT_LINK_SERVER");
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
    // The user id in the name keeps the servers of different users on one machine apart.
    return QStringLiteral("miravolt-links-%1").arg(getuid());
}

bool handOverLink(const QString &serverName, const QString &link, int timeoutMilliseconds)
{
    const QByteArray bytes = link.toUtf8();
    // The newline ends the message, so a link containing one would arrive cut short. Such a link
    // is refused before connecting.
    if (bytes.size() > maximumHandedOverLink || bytes.contains('\n'))
        return false;
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    socket.write(bytes + '\n');
    if (!socket.waitForBytesWritten(timeoutMilliseconds))
        return false;
    QByteArray answer;
    // The answer may come in pieces. The timeout applies to each wait, so the whole exchange can
    // take longer than one timeout.
    while (answer.size() < acknowledgement.size()) {
        if (!socket.waitForReadyRead(timeoutMilliseconds))
            return false;
        answer += socket.readAll();
    }
    return answer.startsWith(acknowledgement);
}

LocalApplicationLinks::LocalApplicationLinks(std::optional<QString> initialLink, QObject *parent)
    : m_initialLink(std::move(initialLink)), m_server(new QLocalServer(this))
{
    // Has to be set before listen, because the option takes effect when the socket is created.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &LocalApplicationLinks::accept);
    setParent(parent);
}

LocalApplicationLinks::~LocalApplicationLinks()
{
    if (installedLinks() == this)
        installedLinks() = nullptr;
}

bool LocalApplicationLinks::listen(const QString &serverName)
{
    // The server would replace a socket of the same name: first make sure nobody answers on
    // it. A socket that does not answer was left by a process that is gone.
    QLocalSocket probe;
    probe.connectToServer(serverName);
    if (probe.waitForConnected(1000)) {
        // Something answers under this name, so the function returns before removeServer could
        // take the socket away from it.
        probe.abort();
        return false;
    }
    QLocalServer::removeServer(serverName);
    return m_server->listen(serverName);
}

bool LocalApplicationLinks::listening() const
{
    return m_server->isListening();
}

void LocalApplicationLinks::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // Bytes that came in before the connect above have already had their signal, so they are
        // read at once.
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void LocalApplicationLinks::read(QLocalSocket *socket)
{
    // An unfinished line is kept as a property of its socket, so connections do not mix and the
    // bytes go away with the socket.
    QByteArray buffer = socket->property("linkBuffer").toByteArray() + socket->readAll();
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        // Bounds what is kept for a sender that does not finish its line.
        if (buffer.size() > maximumHandedOverLink) {
            socket->abort();
            return;
        }
        socket->setProperty("linkBuffer", buffer);
        return;
    }
    const QByteArray bytes = buffer.left(end);
    socket->setProperty("linkBuffer", QVariant());
    // One link per connection: what it carries is checked before anything sees it.
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode returns a lazy result; assigning it to a QString runs the conversion, so hasError is
    // meaningful only afterwards.
    const QString link = decoder.decode(bytes);
    if (bytes.size() > maximumHandedOverLink || decoder.hasError()) {
        socket->abort();
        return;
    }
    // Answered before the signal is emitted, so the sender does not wait for the slots that handle
    // the link.
    socket->write(acknowledgement.data(), acknowledgement.size());
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT linkReceived(link);
}

ApplicationLinks &applicationLinks()
{
    static NoApplicationLinks none;
    return installedLinks() ? *installedLinks() : none;
}

ApplicationLinks *installApplicationLinks(ApplicationLinks *links)
{
    // The previous pointer goes back to the caller, who can install it again later. Installing
    // null returns to the fallback.
    ApplicationLinks *previous = installedLinks();
    installedLinks() = links;
    return previous;
}

} // namespace platform

#include "moc_application_links.cpp"
