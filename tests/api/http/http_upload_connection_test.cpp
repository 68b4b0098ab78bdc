// The upload requests of the transfer client (sendFileRange, sendBody) against a scripted
// loopback peer: one kept connection for a client's requests, the framings of an answer, a
// kept connection the server dropped, and the failures that leave no answer.
#include "api/http/transfer_http_client.h"

#include "meta/results/http_service_error.h"
#include "scripted_http_server.h"
#include "support/run_task.h"

#include <QFile>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace http_upload_connection_test {

using testing_support::httpResponse;
using testing_support::runTask;
using testing_support::ScriptedHttpServer;

// Sends file ranges and ready bodies through the transfer client and judges its handling of
// connections by how many the scripted peer has counted. An answer queued with queueKeptAlive
// leaves its connection open for the next request, while one queued with queue ends it, so the
// order of queueing decides when a new connection is due. The fixture supplies a 16-byte file
// whose bytes show their own offset, and a request aimed at its peer. A connection is shared only
// within one client object, so the first two tests keep one client throughout and the failure rows
// make a new one each.
class HttpUploadConnectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0123456789abcdef");
    }

    QString path() const { return folder.path() + "/file.bin"; }

    QNetworkRequest request(const QString &target = QStringLiteral("/blob?sig=s&comp=block")) const
    {
        QNetworkRequest request(QUrl(server.url().toString() + target));
        request.setRawHeader("x-ms-version", "2020-10-02");
        return request;
    }

    QTemporaryDir folder;
    ScriptedHttpServer server;
};

TEST_F(HttpUploadConnectionTest, AClientsRequestsShareOneConnectionAndEachAnswerIsReadWhateverItsFraming)
{
    struct Row {
        const char *name;
        QByteArray answer;
        int status;
        QByteArray reason;
        QByteArray body;
    };
    // The framings follow one another on a single connection, so each answer must be read to its
    // exact end. For the chunked row this means joining 4 and 5 bytes to Wikipedia and also
    // consuming the extension and the trailer; bytes left over would be taken for the start of the
    // next answer. In the last row the 100 is passed over and the 201 is the answer.
    const std::vector<Row> rows = {
        {"empty", httpResponse("HTTP/1.1 201 Created", {"Content-Length: 0"}), 201, "Created", ""},
        {"with length", httpResponse("HTTP/1.1 400 Bad Request", {"Content-Type: application/xml", "Content-Length: 5"}, "<E/>!"),
         400, "Bad Request", "<E/>!"},
        {"chunked, with an extension and a trailer",
         httpResponse("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "4\r\nWiki\r\n5;x=1\r\npedia\r\n0\r\nT: t\r\n\r\n"),
         200, "OK", "Wikipedia"},
        {"after an interim answer",
         "HTTP/1.1 100 Continue\r\n\r\n" + httpResponse("HTTP/1.1 201 Created", {"Content-Length: 2"}, "ok"), 201,
         "Created", "ok"},
    };
    for (const Row &row : rows)
        server.queueKeptAlive(row.answer);

    const api::TransferHttpClient client;
    for (std::size_t at = 0; at < rows.size(); ++at) {
        SCOPED_TRACE(rows[at].name);
        std::vector<std::pair<qint64, QByteArray>> seen;
        std::optional<std::pair<qint64, qint64>> progress;
        // The range includes its start and excludes its end: 3 to 10 covers the 7 bytes 3456789,
        // which is also the Content-Length expected below.
        const auto answer = runTask(client.sendFileRange(
            request(), "PUT", path(), 3, 10, [&](qint64 sent, qint64 total) { progress = {sent, total}; },
            [&](qint64 offset, QByteArrayView bytes) { seen.emplace_back(offset, bytes.toByteArray()); }));
        ASSERT_TRUE(answer.isSuccess()) << answer.error()->toString();
        EXPECT_EQ(answer.value()->status, rows[at].status);
        EXPECT_EQ(answer.value()->reason, rows[at].reason);
        EXPECT_EQ(answer.value()->body, rows[at].body);

        const int index = int(at);
        EXPECT_EQ(server.requestHead(index).split('\r').front(), QByteArray("PUT /blob?sig=s&comp=block HTTP/1.1"));
        EXPECT_EQ(server.requestHeader(index, "Host"), "127.0.0.1:" + QByteArray::number(server.port()));
        EXPECT_EQ(server.requestHeader(index, "x-ms-version"), QByteArray("2020-10-02"));
        EXPECT_EQ(server.requestHeader(index, "Content-Length"), QByteArray("7"));
        EXPECT_EQ(server.requestBody(index), QByteArray("3456789"));
        ASSERT_EQ(seen.size(), 1u);
        // The offset given with the bytes counts from the start of the file, hence 3, whereas
        // progress counts within the range and ends at 7 of 7.
        EXPECT_EQ(seen[0], std::pair(qint64(3), QByteArray("3456789")));
        EXPECT_EQ(progress, std::pair(qint64(7), qint64(7)));
    }
    EXPECT_EQ(server.connectionCount(), 1);
    // Both kinds of upload use the same kept connection, so the count stays at 1 after this one.
    EXPECT_EQ(runTask(client.sendBody(request(), "PUT", "<BlockList/>")).isSuccess(), true);
    EXPECT_EQ(server.requestBody(int(rows.size())), QByteArray("<BlockList/>"));
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(HttpUploadConnectionTest, AConnectionTheServerEndedIsReplacedAndAKeptOneItDroppedIsTriedOnceMore)
{
    // An answer read until the server closes; the next request makes a new connection.
    server.queue("HTTP/1.1 200 OK\r\n\r\nto the end");
    // That one is kept, then dropped under the next request, which goes out once more.
    server.queueKeptAlive(httpResponse("HTTP/1.1 201 Created", {"Content-Length: 0"}));
    // An empty entry makes the peer drop the connection after reading the request, without a byte
    // of answer.
    server.queue(QByteArray());
    server.queueKeptAlive(httpResponse("HTTP/1.1 201 Created", {"Content-Length: 0"}));
    const api::TransferHttpClient client;

    // This answer has neither a length nor chunks, so its body ends where the connection does, and
    // that connection cannot be used again.
    const auto untilClose = runTask(client.sendBody(request(), "PUT", "a"));
    ASSERT_TRUE(untilClose.isSuccess());
    EXPECT_EQ(untilClose.value()->body, QByteArray("to the end"));
    EXPECT_EQ(runTask(client.sendBody(request(), "PUT", "b")).value()->status, 201);
    EXPECT_EQ(server.connectionCount(), 2);

    const auto resent = runTask(client.sendFileRange(request(), "PUT", path(), 0, 4));
    ASSERT_TRUE(resent.isSuccess()) << resent.error()->toString();
    EXPECT_EQ(resent.value()->status, 201);
    // The first connection carried a, the second carried b and the range that was dropped, and the
    // third carried the range once more. That makes four requests on three connections.
    EXPECT_EQ(server.connectionCount(), 3);
    ASSERT_EQ(server.requests().size(), 4u);
    EXPECT_EQ(server.requestBody(2), QByteArray("0123"));
    // The resent request holds the whole range again, so the file has to be read anew from the
    // start of the range.
    EXPECT_EQ(server.requestBody(3), QByteArray("0123"));
}

TEST_F(HttpUploadConnectionTest, WhatLeavesNoAnswerFailsWithItsKind)
{
    // Listening for a moment yields a port number that is free; once closed, a connection to it is
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/blob?sig=s").arg(closed.serverPort()));
    closed.close();

    struct Row {
        const char *name;
        // Without a value the row does not use the peer and goes to the refused address. An empty
        // array is different: the peer takes the request and closes.
        std::optional<QByteArray> answer;
        // Failures of the connection carry 503, and those found in the answer itself carry 0.
        int status;
        api::TransferFailureKind kind;
        std::string text;
    };
    // The announced 300000000 bytes exceed the bound of 268435456, and the header is enough to
    // fail: the peer sends no body at all.
    const std::vector<Row> rows = {
        {"refused", std::nullopt, 503, api::TransferFailureKind::connectionError, "Connection refused"},
        {"closed on a new connection without an answer", QByteArray(), 503, api::TransferFailureKind::connectionError,
         ""},
        {"announcing more than the bound", httpResponse("HTTP/1.1 200 OK", {"Content-Length: 300000000"}), 0,
         api::TransferFailureKind::other, "The answer is larger than 256 MiB"},
        {"no HTTP", QByteArray("SSH-2.0-OpenSSH\r\n\r\n"), 0, api::TransferFailureKind::other, "The server's answer is not HTTP"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QNetworkRequest sent = request();
        if (row.answer)
            server.queue(*row.answer);
        else
            sent.setUrl(refused);
        // A new client for each row has no kept connection, so a close without an answer is a
        // failure here and not a reason to send again.
        const auto answer = runTask(api::TransferHttpClient().sendFileRange(sent, "PUT", path(), 0, 16));
        ASSERT_TRUE(answer.isFailure());
        const auto *error = dynamic_cast<const meta::HttpServiceError *>(answer.error().get());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->httpStatus(), row.status);
        EXPECT_EQ(api::transferFailureKind(*error), row.kind);
        EXPECT_NE(error->message().value_or("").find(row.text), std::string::npos) << error->message().value_or("");
    }
    // A file shorter than the range sends nothing.
    const auto shorter = runTask(api::TransferHttpClient().sendFileRange(request(), "PUT", path(), 0, 17));
    ASSERT_TRUE(shorter.isFailure());
    EXPECT_EQ(api::transferFailureKind(*shorter.error()), api::TransferFailureKind::other);
    // Three rows reached the peer with one connection each, which shows that none was tried twice.
    // The range up to 17 is one byte longer than the file and fails before a connection is made.
    EXPECT_EQ(server.connectionCount(), 3);
}

} // namespace http_upload_connection_test
