#pragma once

// One HTTP/1.1 connection kept open for the requests of one upload (its blocks and its block
// list), on the thread that made it. Every request goes out on the same socket, which sends
// without delay (no Nagle): Qt's own HTTP stack leaves the last part of each body waiting for
// the server's delayed acknowledgement, some 40 ms a request. The body is read from the file
// in large pieces and written straight to the socket, with no other thread in between.
//
// Used by TransferHttpClient for sendFileRange() and sendBody(); its answers and failures are
// made into the client's there.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QSslConfiguration>
#include <QSslError>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QFile;
class QSslSocket;
class QTimer;

namespace api {

class HttpUploadConnection final : public QObject {
    Q_OBJECT

public:
    using Progress = std::function<void(qint64 sent, qint64 total)>;
    using Observer = std::function<void(qint64 fileOffset, QByteArrayView bytes)>;

    // What one request needs: the head's parts and where its body comes from (the bytes
    // [begin, end) of the file `path`, or `bytes` when `path` is empty).
    struct Request {
        QUrl url;
        QByteArray verb;
        QList<QPair<QByteArray, QByteArray>> headers;
        QString path;
        qint64 begin = 0;
        qint64 end = 0;
        QByteArray bytes;
        // Without a byte sent or received for this long, the request is given up (0: never).
        int idleTimeoutMs = 0;
        qint64 maxAnswerBytes = 0;
        Progress progress;
        Observer observer;
    };

    // How a request ended: an answer, or the socket's failure (as the error Qt's HTTP stack
    // would have given) with its TLS errors; `timedOut` when the idle time-out ended it,
    // `tooLarge` when the answer outgrew its bound, `unreadable` with the text of a file that
    // could not be read.
    struct Outcome {
        bool answered = false;
        int status = 0;
        QByteArray reason;
        QList<QNetworkReply::RawHeaderPair> headers;
        QByteArray body;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QString errorText;
        QList<QSslError> sslErrors;
        bool timedOut = false;
        bool tooLarge = false;
        std::optional<QString> unreadable;
    };

    // `context`: the TLS configuration of https requests (none: the platform's default).
    explicit HttpUploadConnection(std::optional<QSslConfiguration> context, QObject *parent = nullptr);
    ~HttpUploadConnection() override;

    // Sends `request` on the kept connection (made, or made again for another origin or after
    // the server closed it). A request that fails on a kept connection before any answer came
    // is sent once more on a new one, as the server may have closed it while it was idle.
    // One request at a time.
    QCoro::Task<Outcome> send(Request request);

Q_SIGNALS:
    void exchangeEnded();

private:
    struct Exchange;

    void start(bool freshConnection);
    void connectSocket();
    void writeHead();
    void pump();
    void onReadyRead();
    void onBytesWritten(qint64 bytes);
    void onSocketError();
    void parse();
    void finish(Outcome outcome);
    void dropSocket();
    void restartIdleTimer();

    std::optional<QSslConfiguration> m_context;
    QSslSocket *m_socket = nullptr;
    QString m_origin;
    QTimer *m_idle = nullptr;
    std::unique_ptr<Exchange> m_exchange;
    std::optional<Outcome> m_outcome;
};

} // namespace api
