#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QIODevice>
#include <QStringList>
#include <QUrl>

#include <memory>

class QLocalSocket;
class QNetworkAccessManager;
class QProcess;

namespace testing_support {

// The loopback fixture server (testserver/), started once per test process on a free port
// and stopped when the process ends. Under ctest it is a fixture of the run's pool
// (testserver/pool.mjs, one node process for all the run's fixtures), where that pool is up;
// otherwise, or with MIRAVOLT_FIXTURE_POOL=off, a server process of its own. Its control endpoints are reached synchronously, which
// is fine in tests. Tests that change its data or settings call reset() first.
class FixtureServer {
public:
    // The shared instance, started on first use; throws when the server cannot start.
    static FixtureServer &shared();
    // A further instance serving TLS with the certificate and key of the PEM files given, for
    // the life of the object. Its control requests trust what the default QSslConfiguration
    // trusts, so a test adds the certificate's CA there first.
    static std::unique_ptr<FixtureServer> startTls(const QString &certPath, const QString &keyPath);

    // A further instance whose register holds `count` generated assets as well, for the life
    // of the object (a server process of its own for a thousand or more: fixture_server.cpp).
    static std::unique_ptr<FixtureServer> startWithAssets(int count);

    // A further instance with the external sign-in listener as well (a second origin), for the
    // life of the object.
    static std::unique_ptr<FixtureServer> startWithExternalSignIn();

    // A further instance of the demo organisation, for the life of the object.
    static std::unique_ptr<FixtureServer> start();

    ~FixtureServer();

    // Ends the listener only: the port refuses connections until listenAgain() binds it again,
    // and the data, sessions and journal stay, as a server that goes away and comes back.
    void closeListener();
    void listenAgain();

    // Ends the server: its port refuses connections from now on. The shared instance stays
    // stopped for the rest of the test process.
    void stop();

    int port() const { return m_port; }
    // Whether it is a fixture of the run's pool rather than a server process of its own.
    bool pooled() const { return m_pool != nullptr; }
    // "http://127.0.0.1:<port>" ("https://" over TLS), the address of both tiers.
    QUrl baseUrl() const;
    // "http://127.0.0.1:<port>" of the external sign-in listener; empty without one.
    const QUrl &signInUrl() const { return m_signInUrl; }

    // Restores the demo organisation, the settings, the journal and the faults; with
    // `sessions`, also forgets every token and code.
    void reset(bool sessions = false);
    // The calls received, optionally of one method ("AssetService/GetAsset" or a REST path).
    QJsonArray journal(const QString &method = QString());
    // Makes the next `fault["count"]` (default 1) calls of `fault["method"]` fail as described.
    void injectFault(const QJsonObject &fault);
    void updateSettings(const QJsonObject &settings);
    // An API access token for a demo user, without the sign-in steps.
    QString apiToken(const QString &username = QString());

    // One control request; answers the JSON body.
    QJsonValue control(const QByteArray &verb, const QString &path, const QJsonValue &body = QJsonValue());

    // How long the server's start, a listener command and a control request may take.
    static constexpr int controlDeadlineMs = 20'000;

private:
    explicit FixtureServer(const QStringList &extraArguments = {}, bool tls = false, bool mayPool = true);
    QNetworkAccessManager &network();

    // Sends a listener command ("close", "listen", "stop") and waits for its answer.
    void listenerCommand(const QByteArray &command, const QByteArray &answer);
    bool channelOpen() const;

    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QLocalSocket> m_pool;
    // The server process's standard input and output, or the connection to the pool.
    QIODevice *m_channel = nullptr;
    int m_port = 0;
    bool m_tls = false;
    QUrl m_signInUrl;
    QPointer<QNetworkAccessManager> m_network;
    // The last read of the journal of each method (empty: all of it), and what it answered.
    struct JournalRead {
        QElapsedTimer ended;
        QString mark;
    };
    QHash<QString, JournalRead> m_journalReads;
    static constexpr int journalPollMs = 50;
};

} // namespace testing_support
