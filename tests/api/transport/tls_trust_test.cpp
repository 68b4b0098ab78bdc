// Which servers the REST client, both gRPC channels and the transfer client trust: a TLS
// fixture server whose certificate is signed by CA B, with B in the platform's trust of this
// process, and the certificate store holding no chain, A's chain, B's chain or a chain without
// any certificate.
#include "api/api.h"
#include "api/asset_service_client.h"
#include "api/http/certificate_store.h"
#include "api/http/http_endpoint_client.h"
#include "api/http/login_request.h"
#include "api/http/transfer_http_client.h"
#include "api/transport/client_channel_factory.h"
#include "api/transport/http_client_channel.h"
#include "meta/results/errors.h"
#include "meta/results/grpc_service_error.h"
#include "meta/results/platform_error_adapter.h"
#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/temp_app_data.h"

#include "api_transport_tests_paths.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using testing_support::FixtureServer;
using testing_support::runTask;

// Ends in ": " because the platform's own reason follows, so the table in the first test compares
// only the start of a failure with it, and the check after that table appends the reason.
const std::string certificateText =
    "Server is configured with a certificate that is incomplete, not known to this device, expired or is invalid: ";
const std::string badCertificateData = "Bad certificate data";
const QString clientSecret = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// Runs one openssl command to its end inside `folder`, so the bare file names in the arguments
// resolve there. Any failure is thrown with the command line and what openssl wrote to its error
// output, which stops the certificate set-up at the step that broke.
void openssl(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    // waitForFinished() is false both when the program could not be started and when 30 seconds
    // ran out. The exit status is checked before the exit code because the code means nothing
    // after a crash.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(' ').toStdString() + " failed: " +
                                 process.readAllStandardError().toStdString());
}

// Gives the whole file, and throws when it cannot be opened, so a missing PEM file cannot pass for
// an empty chain, nor an unreadable source file for one without forbidden words.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// CAs A and B, a certificate for 127.0.0.1 and localhost signed by B, and a PEM file holding
// only a private key; B joins the platform's trust of this process (Qt's default TLS
// configuration, and grpc++'s default roots, read when its first secure channel is made).
struct Authorities {
    // QTemporaryDir deletes its directory when destroyed. The fixture server's key and certificate
    // and the roots file named in the environment are paths into it, so this object has to outlive
    // them.
    QTemporaryDir folder;
    QByteArray chainA;
    QByteArray chainB;
    // The text of a.key: readable, well-formed PEM that yields no certificate, which is a
    // different case from an empty or missing chain.
    QByteArray noCertificate;

    // The order matters: signing the server's certificate needs b.pem and b.key, and the
    // platform's trust can only be extended once b.pem has been written.
    Authorities()
    {
        const QString dir = folder.path();
        // "-nodes" leaves the private keys unencrypted. Without it openssl would ask for a pass
        // phrase, which nobody can answer here.
        const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        // "-x509" makes req write a self-signed certificate instead of a signing request. For "a"
        // this gives a.key and a.pem with the subject "/CN=Test CA A".
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b")})
            openssl(dir, QStringList{"req", "-x509"} + ec +
                             QStringList{"-keyout", name + ".key", "-out", name + ".pem", "-days", "2", "-subj",
                                         "/CN=Test CA " + name.toUpper()});
        // Without "-x509" this gives only a key and a signing request; the certificate itself
        // comes from the x509 command below.
        openssl(dir, QStringList{"req"} + ec +
                         QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"});
        // The extensions are passed in a file at signing time because the request made above
        // carries none. Listing both the IP address and the name lets a client verify the server
        // under either form of its address.
        QFile extensions(dir + "/server.ext");
        if (!extensions.open(QIODevice::WriteOnly) ||
            extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n") < 0)
            throw std::runtime_error("cannot write server.ext");
        // Closing flushes the buffered text to disk; openssl, a separate process, could otherwise
        // read an empty file.
        extensions.close();
        // Signed with b.key, so the issuer is "Test CA B" and a client that trusts only A finds no
        // issuer for it. "-CAcreateserial" is needed as the new CA has no serial number file yet.
        openssl(dir, {"x509", "-req", "-in", "server.csr", "-CA", "b.pem", "-CAkey", "b.key", "-CAcreateserial", "-out",
                      "server.pem", "-days", "2", "-extfile", "server.ext"});
        chainA = readFile(dir + "/a.pem");
        chainB = readFile(dir + "/b.pem");
        noCertificate = readFile(dir + "/a.key");

        // Works on a copy of the default configuration, so the system's own CAs stay trusted
        // beside B. Only configurations created after setDefaultConfiguration() start from it, so
        // this has to run before a client connects.
        QSslConfiguration platform = QSslConfiguration::defaultConfiguration();
        platform.addCaCertificates(QSslCertificate::fromData(chainB, QSsl::Pem));
        QSslConfiguration::setDefaultConfiguration(platform);
        qputenv("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH", (dir + "/b.pem").toLocal8Bit());
    }

    QString serverCertificate() const { return folder.path() + "/server.pem"; }
    QString serverKey() const { return folder.path() + "/server.key"; }
};

// Built on the first call and then shared, so openssl runs for one set of certificates per
// process. If the constructor throws, the static stays uninitialised and the next call tries
// again.
Authorities &authorities()
{
    static Authorities instance;
    return instance;
}

// Calling authorities() inside the initialiser makes the certificate files exist before the server
// starts. It also completes that static first, so at exit the server is destroyed before the
// folder its files lie in.
FixtureServer &tlsServer()
{
    static std::unique_ptr<FixtureServer> server =
        FixtureServer::startTls(authorities().serverCertificate(), authorities().serverKey());
    return *server;
}

// What one call over each client gave: none for a success, else the failure's display text.
struct Outcomes {
    std::optional<std::string> rest;
    std::optional<std::string> grpcWeb;
    std::optional<std::string> http2;
    std::optional<std::string> transfer;
    // An upload request on the transfer client's own connection.
    std::optional<std::string> upload;
};

// Makes one getAsset call for asset 3 on a new channel; `http2` chooses between gRPC over HTTP/2
// and gRPC-Web. Either way a failure ends as the display text of a GrpcServiceError, so both
// transports can be held against the same expected text.
std::optional<std::string> grpcOutcome(const QUrl &address, bool http2, const QString &token)
{
    const api::HttpClientOptions options{address, {}, http2};
    auto channel = runTask(api::makeClientChannelFromHttpClientOptions(address, options));
    api::CallOptions callOptions;
    callOptions.metadata.add("authorization", "Bearer " + token.toUtf8());
    // Shorter than the 40 seconds given to runTask below, so a call that hangs ends with its own
    // failed status first.
    callOptions.timeout = 30s;
    google::protobuf::Int32Value id;
    id.set_value(3);
    const auto response = runTask(api::Api(channel, callOptions).asset().getAsset(id), 40s);
    if (response.ok())
        return std::nullopt;
    // The API client applies the platform adapter to grpc++'s texts; the gRPC-Web channel's
    // texts are already in that form.
    std::string message = response.status.message.toStdString();
    if (http2)
        message = meta::PlatformErrorAdapter::grpcErrorText(address.host().toStdString(), address.port(),
                                                            int(response.status.code), message);
    return meta::Errors::displayValue(meta::GrpcServiceError(int(response.status.code), message, "h"));
}

// Runs the calls one after another against the same address. The order counts: the plain-text test
// expects the journal to hold the gRPC-Web call before the HTTP/2 one.
Outcomes callEverything(const QUrl &address, const QString &token)
{
    Outcomes outcomes;
    const api::HttpClientOptions options{address, {}, false};
    const api::HttpEndpointClient client(options);
    const auto login = runTask(client.execute(
        api::LoginRequest(QStringLiteral("demo@harbourside.test"), QStringLiteral("demo"),
                          address.toString() + QStringLiteral("/auth"), clientSecret)));
    if (login.isFailure())
        outcomes.rest = meta::Errors::displayValue(*login.error());
    outcomes.grpcWeb = grpcOutcome(address, false, token);
    outcomes.http2 = grpcOutcome(address, true, token);

    // The lambda captures `options` by value, so the provider does not depend on this function's
    // local variable.
    const api::TransferHttpClient transfer =
        runTask(api::makeTransferHttpClient([options] { return std::optional<api::HttpClientOptions>(options); }));
    QUrl info = address;
    // Replaces only the path; scheme, host and port stay those of the server under test.
    info.setPath(QStringLiteral("/__control/info"));
    const auto answer = runTask(transfer.send(QNetworkRequest(info), "GET"));
    // An answer other than 200 is recorded as well, for example "status 404", so a success here
    // means that the request reached the control route and was served.
    if (answer.isFailure())
        outcomes.transfer = meta::Errors::displayValue(*answer.error());
    else if (answer.value()->status != 200)
        outcomes.transfer = "status " + std::to_string(answer.value()->status);
    // Only a failed connection or transfer counts here. The status of the answer is not looked at,
    // since any answer shows that the TLS connection was accepted.
    const auto upload = runTask(transfer.sendBody(QNetworkRequest(info), "PUT", "x"));
    if (upload.isFailure())
        outcomes.upload = meta::Errors::displayValue(*upload.error());
    return outcomes;
}

class TlsTrustTest : public testing::Test {
protected:
    // The server is shared by the tests of this process and the certificate cache is static, so
    // both are put back before each test.
    void SetUp() override
    {
        api::CertificateStore::resetCache();
        server.reset();
    }
    // Runs before the fixture's members are destroyed, so the cache is emptied while the temporary
    // application data still exists.
    void TearDown() override { api::CertificateStore::resetCache(); }

    testing_support::TempAppData appData;
    Authorities &ca = authorities();
    FixtureServer &server = tlsServer();
};

TEST_F(TlsTrustTest, AStoredChainAloneIsTrustedByEveryClient)
{
    struct Row {
        const char *name;
        std::optional<QByteArray> chain;
        std::optional<std::string> failure; // the start of every failure's display text
        // The start of the upload's, whose failure names its kind (the uploader gives the
        // user its own text).
        std::optional<std::string> uploadFailure;
    };
    // B is in the platform's trust throughout, so the row with A's chain can only fail if a stored
    // chain replaces that trust instead of adding to it.
    const Row rows[] = {
        {"no chain: the platform's trust", std::nullopt, std::nullopt, std::nullopt},
        {"A's chain", ca.chainA, certificateText, "TLS handshake failed: CERTIFICATE_VERIFY_FAILED"},
        {"B's chain", ca.chainB, std::nullopt, std::nullopt},
        {"a chain without certificate", ca.noCertificate, badCertificateData, "TLS trust set-up failed"},
    };
    const QString token = server.apiToken();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The file is removed directly for the row without a chain; in the first row there is none
        // yet, and the result of the removal is not needed.
        if (row.chain)
            runTask(api::CertificateStore::saveCertificate(server.baseUrl(), *row.chain));
        else
            QFile::remove(appData.path() + "/" + *api::CertificateStore::certificatePath(server.baseUrl()));
        // The removal above goes past the store, so the cache is dropped to make the clients of
        // this row read what is on disk now.
        api::CertificateStore::resetCache();

        const Outcomes outcomes = callEverything(server.baseUrl(), token);

        for (const auto &[client, outcome] : {std::pair{"REST", outcomes.rest}, std::pair{"gRPC-Web", outcomes.grpcWeb},
                                              std::pair{"HTTP/2", outcomes.http2},
                                              std::pair{"transfer", outcomes.transfer},
                                              std::pair{"upload", outcomes.upload}}) {
            SCOPED_TRACE(client);
            // Converted to std::string because == on two character pointers would compare
            // addresses, not text.
            const std::optional<std::string> &failure = std::string(client) == "upload" ? row.uploadFailure : row.failure;
            if (!failure) {
                EXPECT_EQ(outcome, std::nullopt);
            } else {
                // Ends the test when a call succeeded that should have failed, as the next line
                // dereferences the outcome.
                ASSERT_TRUE(outcome.has_value());
                // Compares as many characters as the expected text has: with "Bad certificate
                // data" the first 20, whatever follows.
                EXPECT_EQ(outcome->substr(0, failure->size()), *failure) << *outcome;
            }
        }
    }
    // REST names the reason the platform gave.
    runTask(api::CertificateStore::saveCertificate(server.baseUrl(), ca.chainA));
    // There is no resetCache() after this save, unlike in the loop. The last row left a chain
    // without a certificate, so the text expected below also requires that saving alone puts A's
    // chain into force.
    const Outcomes pinnedToA = callEverything(server.baseUrl(), token);
    ASSERT_TRUE(pinnedToA.rest.has_value());
    // The whole text is compared here. The reason in it is OpenSSL's wording for a certificate
    // whose issuer, here B, is not among the trusted ones.
    EXPECT_EQ(*pinnedToA.rest, certificateText +
                                   "unable to get local issuer certificate.\n\nUse a web browser to inspect certificate "
                                   "problems with this server.");
}

TEST_F(TlsTrustTest, AnHttpAddressIsPlainTextWhateverChainIsStored)
{
    // A different server from the fixture's TLS one. A's chain makes every call to that one fail,
    // so five successes here show that the stored chain plays no part for an http address.
    FixtureServer &plain = FixtureServer::shared();
    plain.reset();
    runTask(api::CertificateStore::saveCertificate(plain.baseUrl(), ca.chainA));

    const Outcomes outcomes = callEverything(plain.baseUrl(), plain.apiToken());

    EXPECT_EQ(outcomes.rest, std::nullopt);
    EXPECT_EQ(outcomes.grpcWeb, std::nullopt);
    EXPECT_EQ(outcomes.http2, std::nullopt);
    EXPECT_EQ(outcomes.transfer, std::nullopt);
    EXPECT_EQ(outcomes.upload, std::nullopt);
    const QJsonArray calls = plain.journal(QStringLiteral("AssetService/GetAsset"));
    // Exactly the two calls of grpcOutcome(); the login and the two control requests go to other
    // routes. It is an ASSERT because both entries are indexed next.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].toObject()["transport"].toString(), QStringLiteral("grpc-web"));
    EXPECT_EQ(calls[1].toObject()["transport"].toString(), QStringLiteral("grpc"));
}

// Nothing in the client may accept a certificate that failed verification.
TEST(TlsVerificationTest, NoSourceIgnoresAVerificationError)
{
    // The search is for plain text, so a mention in a comment or a longer identifier counts as a
    // use too.
    const QStringList forbidden = {"ignoreSslErrors", "VerifyNone", "QueryPeer", "skip_server_certificate_verification",
                                   "set_verify_server_cert", "GRPC_SSL_DONT_REQUEST_CLIENT_CERTIFICATE"};
    QDirIterator files(QStringLiteral(MIRAVOLT_SOURCE_DIR "/src"), {"*.h", "*.cpp"}, QDir::Files,
                       QDirIterator::Subdirectories);
    int scanned = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        const QString text = QString::fromUtf8(readFile(path));
        ++scanned;
        for (const QString &word : forbidden)
            EXPECT_FALSE(text.contains(word)) << path.toStdString() << " uses " << word.toStdString();
    }
    // A wrong source path would give the iterator no files and let the loop pass without checking
    // anything; this lower bound catches that.
    EXPECT_GT(scanned, 100);
}

} // namespace
