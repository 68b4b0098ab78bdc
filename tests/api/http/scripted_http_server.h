#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <deque>
#include <vector>

namespace testing_support {

// A loopback HTTP peer that answers each request with canned bytes, written exactly as
// given. Each connection takes the next queued answer once its request (headers and
// Content-Length body) has arrived; a held answer leaves the connection open for more bytes,
// a kept-alive one open for the next request, which takes the next queued answer.
class ScriptedHttpServer : public QObject {
public:
    struct Answer {
        QByteArray bytes;
        bool hold = false;
        bool keepAlive = false;
    };

    ScriptedHttpServer();

    quint16 port() const { return m_server.serverPort(); }
    QUrl url() const;

    void queue(QByteArray bytes, bool hold = false) { m_answers.push_back({std::move(bytes), hold}); }
    void queueKeptAlive(QByteArray bytes) { m_answers.push_back({std::move(bytes), false, true}); }
    // The raw requests received (headers and body), in order.
    const std::vector<QByteArray> &requests() const { return m_requests; }
    int connectionCount() const { return int(m_connections.size()); }
    // Writes more bytes on connection `index`, or closes it.
    void write(int index, const QByteArray &bytes);
    void close(int index);

    // The header block and the body of request `index`.
    QByteArray requestHead(int index) const;
    QByteArray requestBody(int index) const;
    // The value of header `name` (any case) of request `index`; null when absent.
    QByteArray requestHeader(int index, const QByteArray &name) const;

private:
    void onConnection();

    QTcpServer m_server;
    std::deque<Answer> m_answers;
    std::vector<QByteArray> m_requests;
    std::vector<QPointer<QTcpSocket>> m_connections;
};

// An HTTP response: status line, the header lines given, then the body.
QByteArray httpResponse(const QByteArray &statusLine, const QList<QByteArray> &headers, const QByteArray &body = {});

} // namespace testing_support
