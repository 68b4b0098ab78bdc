#include "scripted_http_server.h"

#include <QHostAddress>

#include <stdexcept>

namespace testing_support {

ScriptedHttpServer::ScriptedHttpServer()
{
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("scripted server cannot listen");
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::onConnection);
}

QUrl ScriptedHttpServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void ScriptedHttpServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_connections.emplace_back(socket);
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, answered] {
            *buffer += socket->readAll();
            while (!*answered) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                qsizetype length = 0;
                for (const QByteArray &line : buffer->left(end).split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
                if (buffer->size() < end + 4 + length)
                    return;
                *answered = true;
                m_requests.push_back(buffer->left(end + 4 + length));
                Answer answer = m_answers.empty()
                    ? Answer{httpResponse("HTTP/1.1 500 No answer queued", {"Content-Length: 0"})}
                    : m_answers.front();
                if (!m_answers.empty())
                    m_answers.pop_front();
                socket->write(answer.bytes);
                socket->flush();
                if (answer.keepAlive) {
                    buffer->remove(0, end + 4 + length);
                    *answered = false;
                } else if (!answer.hold) {
                    socket->disconnectFromHost();
                }
            }
        });
    }
}

void ScriptedHttpServer::write(int index, const QByteArray &bytes)
{
    if (QTcpSocket *socket = m_connections.at(std::size_t(index)))
        socket->write(bytes);
}

void ScriptedHttpServer::close(int index)
{
    if (QTcpSocket *socket = m_connections.at(std::size_t(index)))
        socket->disconnectFromHost();
}

QByteArray ScriptedHttpServer::requestHead(int index) const
{
    const QByteArray &request = m_requests.at(std::size_t(index));
    return request.left(request.indexOf("\r\n\r\n"));
}

QByteArray ScriptedHttpServer::requestBody(int index) const
{
    const QByteArray &request = m_requests.at(std::size_t(index));
    return request.mid(request.indexOf("\r\n\r\n") + 4);
}

QByteArray ScriptedHttpServer::requestHeader(int index, const QByteArray &name) const
{
    for (const QByteArray &line : requestHead(index).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

QByteArray httpResponse(const QByteArray &statusLine, const QList<QByteArray> &headers, const QByteArray &body)
{
    QByteArray bytes = statusLine + "\r\n";
    for (const QByteArray &header : headers)
        bytes += header + "\r\n";
    return bytes + "\r\n" + body;
}

} // namespace testing_support
