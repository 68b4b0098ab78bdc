#include "support/fixture_server.h"

#include "test_support_server_paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QTimer>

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
    return std::unique_ptr<FixtureServer>(new FixtureServer({QStringLiteral("--assets"), QString::number(count)}));
}

FixtureServer::FixtureServer(const QStringList &extraArguments, bool tls)
    : m_process(std::make_unique<QProcess>()), m_tls(tls)
{
    m_process->setProgram(QStringLiteral("node"));
    m_process->setArguments(QStringList{QStringLiteral(MIRAVOLT_TESTSERVER_DIR "/server.mjs"),
                                        QStringLiteral("--descriptor"), QStringLiteral(MIRAVOLT_DESCRIPTOR_SET),
                                        QStringLiteral("--geopackage-reader"), QStringLiteral(MIRAVOLT_GEOPACKAGE_READER),
                                        QStringLiteral("--port"), QStringLiteral("0")}
                            + extraArguments);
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

    QElapsedTimer elapsed;
    elapsed.start();
    QByteArray line;
    while (!line.endsWith('\n')) {
        if (elapsed.elapsed() > controlDeadlineMs || m_process->state() == QProcess::NotRunning)
            throw std::runtime_error("fixture server printed no address");
        m_process->waitForReadyRead(200);
        line += m_process->readLine();
    }
    const QByteArray prefix = "listening 127.0.0.1:";
    if (!line.startsWith(prefix))
        throw std::runtime_error("unexpected fixture server line: " + line.toStdString());
    m_port = line.mid(prefix.size()).trimmed().toInt();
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

namespace {

// Writes `command` to the server's standard input and waits for the line it answers with.
void listenerCommand(QProcess &process, const QByteArray &command, const QByteArray &answer)
{
    process.write(command + '\n');
    process.waitForBytesWritten(5000);
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        while (process.canReadLine())
            if (process.readLine().trimmed() == answer)
                return;
        if (elapsed.elapsed() > FixtureServer::controlDeadlineMs || process.state() == QProcess::NotRunning)
            throw std::runtime_error("fixture server did not answer " + command.toStdString());
        process.waitForReadyRead(200);
    }
}

} // namespace

void FixtureServer::closeListener()
{
    listenerCommand(*m_process, "close", "closed");
}

void FixtureServer::listenAgain()
{
    listenerCommand(*m_process, "listen", "listening 127.0.0.1:" + QByteArray::number(m_port));
}

FixtureServer::~FixtureServer()
{
    stop();
    delete m_network;
}

void FixtureServer::stop()
{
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
