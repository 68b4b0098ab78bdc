#include "support/fixture_server.h"

#include "test_support_server_paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <functional>
#include <stdexcept>

namespace testing_support {

FixtureServer &FixtureServer::shared()
{
    static FixtureServer server;
    return server;
}

std::unique_ptr<FixtureServer> FixtureServer::startTls(const QString &certPath, const QString &keyPath)
{
    return std::unique_ptr<FixtureServer>(new FixtureServer(
        {QStringLiteral("--tls-cert"), certPath, QStringLiteral("--tls-key"), keyPath}, true));
}

std::unique_ptr<FixtureServer> FixtureServer::startWithAssets(int count)
{
    // Thousands of assets make answers (pages, offline chunks) that hold a server's one thread
    // for a few hundred milliseconds: in the pool every other test's fixture would wait for
    // them, so such a server is a process of its own.
    return std::unique_ptr<FixtureServer>(
        new FixtureServer({QStringLiteral("--assets"), QString::number(count)}, false, count < 1000));
}

namespace {

// One of the ctest run's pools (testserver/pool.mjs), where they are up and not turned off:
// the file MIRAVOLT_FIXTURE_POOL says how many, and the process id picks one.
std::unique_ptr<QLocalSocket> connectToPool()
{
    if (qEnvironmentVariable("MIRAVOLT_FIXTURE_POOL") == QLatin1String("off"))
        return nullptr;
    QFile count(QStringLiteral(MIRAVOLT_FIXTURE_POOL));
    if (!count.open(QIODevice::ReadOnly))
        return nullptr;
    bool ok = false;
    const qint64 pools = count.readAll().trimmed().toLongLong(&ok);
    if (!ok || pools < 1)
        return nullptr;
    const qint64 pool = QCoreApplication::applicationPid() % pools;
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(QStringLiteral(MIRAVOLT_FIXTURE_POOL) + QStringLiteral(".%1.sock").arg(pool));
    if (!socket->waitForConnected(2000))
        return nullptr;
    return socket;
}

// The first line the server or the pool answers: "listening 127.0.0.1:PORT", or why not.
QByteArray firstLine(QIODevice &channel, const std::function<bool()> &open)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!channel.canReadLine()) {
        if (elapsed.elapsed() > FixtureServer::controlDeadlineMs || !open())
            return {};
        channel.waitForReadyRead(200);
    }
    return channel.readLine();
}

} // namespace

FixtureServer::FixtureServer(const QStringList &extraArguments, bool tls, bool mayPool)
    : m_tls(tls)
{
    const QStringList arguments = QStringList{QStringLiteral("--descriptor"), QStringLiteral(MIRAVOLT_DESCRIPTOR_SET),
                                              QStringLiteral("--geopackage-reader"), QStringLiteral(MIRAVOLT_GEOPACKAGE_READER),
                                              QStringLiteral("--port"), QStringLiteral("0")}
                                  + extraArguments;
    QByteArray line;
    if (mayPool)
        m_pool = connectToPool();
    if (m_pool) {
        m_channel = m_pool.get();
        m_pool->write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n');
        m_pool->waitForBytesWritten(5000);
        line = firstLine(*m_pool, [this] { return channelOpen(); });
        // A pool that goes away before it answers (the run's end) leaves a process of our own.
        if (line.isEmpty()) {
            m_pool.reset();
            m_channel = nullptr;
        }
    }
    if (!m_pool) {
        m_process = std::make_unique<QProcess>();
        m_process->setProgram(QStringLiteral("node"));
        m_process->setArguments(QStringList{QStringLiteral(MIRAVOLT_TESTSERVER_DIR "/server.mjs")} + arguments);
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The server connects to nothing beyond this loopback: a CA bundle that the environment
        // names for node (NODE_EXTRA_CA_CERTS, as some machines set for every program) only cost
        // each start its reading, about 45 ms of CPU out of 170.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("NODE_EXTRA_CA_CERTS"));
        m_process->setProcessEnvironment(environment);
        // Our end of its standard input stays open while we live; closing it ends the server.
        m_process->start(QIODevice::ReadWrite);
        if (!m_process->waitForStarted(10000))
            throw std::runtime_error("fixture server did not start: " + m_process->errorString().toStdString());
        m_channel = m_process.get();
        line = firstLine(*m_process, [this] { return channelOpen(); });
        if (line.isEmpty())
            throw std::runtime_error("fixture server printed no address");
    }
    const QByteArray prefix = "listening 127.0.0.1:";
    if (!line.startsWith(prefix))
        throw std::runtime_error("unexpected fixture server line: " + line.toStdString());
    m_port = line.mid(prefix.size()).trimmed().toInt();
}

bool FixtureServer::channelOpen() const
{
    if (m_pool)
        return m_pool->state() == QLocalSocket::ConnectedState || m_pool->bytesAvailable() > 0;
    return m_process && m_process->state() != QProcess::NotRunning;
}

std::unique_ptr<FixtureServer> FixtureServer::startWithExternalSignIn()
{
    std::unique_ptr<FixtureServer> server(new FixtureServer({QStringLiteral("--signin-port"), QStringLiteral("0")}));
    server->m_signInUrl = QUrl(server->control("GET", QStringLiteral("info")).toObject().value("signInAddress").toString());
    if (!server->m_signInUrl.isValid() || server->m_signInUrl.isEmpty())
        throw std::runtime_error("fixture server named no external sign-in address");
    return server;
}

std::unique_ptr<FixtureServer> FixtureServer::start()
{
    return std::unique_ptr<FixtureServer>(new FixtureServer());
}

// Writes `command` to the server's standard input (or the pool's connection) and waits for
// the line it answers with.
void FixtureServer::listenerCommand(const QByteArray &command, const QByteArray &answer)
{
    m_channel->write(command + '\n');
    m_channel->waitForBytesWritten(5000);
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        while (m_channel->canReadLine())
            if (m_channel->readLine().trimmed() == answer)
                return;
        if (elapsed.elapsed() > FixtureServer::controlDeadlineMs || !channelOpen())
            throw std::runtime_error("fixture server did not answer " + command.toStdString());
        m_channel->waitForReadyRead(200);
    }
}

void FixtureServer::closeListener()
{
    listenerCommand("close", "closed");
}

void FixtureServer::listenAgain()
{
    listenerCommand("listen", "listening 127.0.0.1:" + QByteArray::number(m_port));
}

FixtureServer::~FixtureServer()
{
    stop();
    delete m_network;
}

void FixtureServer::stop()
{
    if (m_pool) {
        // The pool ends the fixture (its listeners and connections) before it answers, so that
        // the port refuses connections once we return, as a server process that has exited.
        if (m_pool->state() == QLocalSocket::ConnectedState) {
            try {
                listenerCommand("stop", "stopped");
            } catch (const std::exception &) {
                // A pool gone meanwhile took the fixture with it.
            }
        }
        m_pool->abort();
        m_pool.reset();
        m_channel = nullptr;
        return;
    }
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(1000);
        }
    }
}

QUrl FixtureServer::baseUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(m_port));
}

QNetworkAccessManager &FixtureServer::network()
{
    if (!m_network) {
        // One manager for the server's life: its HTTP thread and its kept-alive connection
        // serve every control request (a manager per request started a thread and a connection
        // each time, which the polls of a wait repeated many times a second). It belongs to the
        // application, which deletes it before it goes; the shared server outlives main().
        m_network = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return *m_network;
}

QJsonValue FixtureServer::control(const QByteArray &verb, const QString &path, const QJsonValue &body)
{
    QUrl url = baseUrl();
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    url.setPath(QStringLiteral("/__control/") + (query < 0 ? path : path.left(query)));
    if (query >= 0)
        url.setQuery(path.mid(query + 1));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QByteArray payload;
    if (body.isObject())
        payload = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        payload = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    std::unique_ptr<QNetworkReply> reply(network().sendCustomRequest(request, verb, payload));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // As long as the other waits on the server (its start, its listener commands): on a loaded
    // machine its one thread may have the client's calls of the moment to answer first.
    QTimer::singleShot(controlDeadlineMs, &loop, &QEventLoop::quit);
    loop.exec();
    // The loop also runs the client's own events, which on a loaded machine can take most of
    // the deadline: an answer that came meanwhile may still wait in the queue behind the
    // timer, so it is taken before the request counts as timed out.
    if (!reply->isFinished())
        QCoreApplication::sendPostedEvents(reply.get(), QEvent::MetaCall);
    if (!reply->isFinished())
        throw std::runtime_error("fixture control request timed out: " + path.toStdString());
    const QByteArray answer = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300)
        throw std::runtime_error("fixture control " + path.toStdString() + " answered " + std::to_string(status) + ": " +
                                 answer.toStdString());
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

void FixtureServer::reset(bool sessions)
{
    control("POST", sessions ? QStringLiteral("reset?sessions=1") : QStringLiteral("reset"));
}

QJsonArray FixtureServer::journal(const QString &method)
{
    QString path = method.isEmpty() ? QStringLiteral("journal?")
                                    : QStringLiteral("journal?method=") + QString::fromUtf8(QUrl::toPercentEncoding(method)) + QLatin1Char('&');
    // A read of the same calls soon after two reads that found the same is a wait's poll: the
    // server answers it once a call of its kind has come, or after a while, instead of at
    // once. The client's events are processed meanwhile, as in every control request. A read
    // after one that found something new is answered at once: a wait that has just seen its
    // condition hold looks again at what is there now (testing_support::waitFor does).
    // `mark` is what the last read answered, after a "+" where that was new to the read before.
    JournalRead &last = m_journalReads[method];
    const bool foundNothingNew = !last.mark.startsWith(QLatin1Char('+'));
    if (last.ended.isValid() && last.ended.elapsed() < journalPollMs && foundNothingNew)
        path += QStringLiteral("known=%1&wait=%2").arg(last.mark).arg(journalPollMs);
    const QJsonObject answer = control("GET", path).toObject();
    const QString mark = answer.value(QStringLiteral("mark")).toString();
    last.mark = mark == QStringView(last.mark).sliced(foundNothingNew ? 0 : 1) ? mark : QLatin1Char('+') + mark;
    last.ended.start();
    return answer.value(QStringLiteral("calls")).toArray();
}

void FixtureServer::injectFault(const QJsonObject &fault)
{
    control("POST", QStringLiteral("faults"), fault);
}

void FixtureServer::updateSettings(const QJsonObject &settings)
{
    control("PATCH", QStringLiteral("settings"), settings);
}

QString FixtureServer::apiToken(const QString &username)
{
    QJsonObject body;
    if (!username.isEmpty())
        body.insert(QStringLiteral("username"), username);
    return control("POST", QStringLiteral("token"), body).toObject().value(QStringLiteral("access_token")).toString();
}

} // namespace testing_support
