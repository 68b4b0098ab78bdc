// The REST layer against a scripted loopback peer: request bytes, addresses and the mapping of
// responses to results.
#include "api/http/end_session.h"
#include "api/http/get_organisation_request.h"
#include "api/http/get_profile_request.h"
#include "api/http/http_endpoint_client.h"
#include "api/http/login_request.h"
#include "api/http/profile_info.h"
#include "api/http/update_profile_info_request.h"
#include "meta/log/console.h"
#include "meta/results/errors.h"
#include "meta/log/logging_client.h"
#include "scripted_http_server.h"
#include "support/run_task.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

using testing_support::httpResponse;
using testing_support::runTask;
using testing_support::ScriptedHttpServer;

// Sends requests through the endpoint client to a scripted peer on loopback, then compares the
// bytes that arrived there and the result that came back. The fixture's send builds a new client
// for the peer's address on each call. The peer takes its answers from a queue that the
// constructor starts with one 204, so a test with several requests queues one more for each
// further request. Other tests call the address and encoding helpers directly, without a
// connection. The response mapping is a table in which each row has a peer of its own.
const QString secret = QStringLiteral("00000000-1111-2222-3333-444444444444");

class HttpEndpointClientTest : public testing::Test {
protected:
    HttpEndpointClientTest() { server.queue(httpResponse("HTTP/1.1 204 No Content", {})); }

    api::HttpEndpointClient client() const
    {
        return api::HttpEndpointClient(api::HttpClientOptions{server.url(), {{"authorization", "Bearer t"}}});
    }

    template <typename Request>
    auto send(Request request)
    {
        return runTask(client().execute(std::move(request)));
    }

    ScriptedHttpServer server;
};

TEST_F(HttpEndpointClientTest, AFormBodyKeepsItsOrderAndEncodesBlanksAsPercent20)
{
    const auto result = send(api::LoginRequest("a b", "p&w+=ë", "http://127.0.0.1/auth", secret));

    ASSERT_TRUE(result.isSuccess());
    EXPECT_TRUE(server.requestHead(0).startsWith("POST /identity/connect/token HTTP/1.1\r\n"));
    EXPECT_EQ(server.requestHeader(0, "content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(server.requestHeader(0, "authorization"), "Bearer t");
    // The fields stand in the order the request lists them, so the comparison is on the whole
    // text. In the password & becomes %26, + becomes %2B, = becomes %3D and ë becomes its two
    // UTF-8 bytes, %C3%AB.
    EXPECT_EQ(server.requestBody(0),
              "grant_type=password&username=a%20b&password=p%26w%2B%3D%C3%AB&client_id=miravolt_app&client_secret=" +
                  secret.toUtf8() + "&redirect_uri=http%3A%2F%2F127.0.0.1%2Fauth&scope=console");
}

TEST(HttpEndpointEncodingTest, OnlyTheUnreservedMarksStayUnencodedAndAnAbsentValueHasNoEqualsSign)
{
    // The unencoded set is that of JavaScript's encodeURIComponent. QUrl::toPercentEncoding with
    // its defaults would also encode ! * ' ( and ), so it does not give this result by itself.
    EXPECT_EQ(api::encodeUriComponent(QStringLiteral("aZ09-_.!~*'() +/?&=%é")),
              QStringLiteral("aZ09-_.!~*'()%20%2B%2F%3F%26%3D%25%C3%A9"));
    // A field whose value is nullopt is written as its bare name, so the first pair gives flag and
    // not flag=.
    const auto body = api::HttpEndpointRequestEncoding::encodeForm(
        {{QStringLiteral("flag"), std::nullopt}, {QStringLiteral("k"), QStringLiteral("v")}});
    EXPECT_EQ(body.text(), QStringLiteral("flag&k=v"));
}

TEST_F(HttpEndpointClientTest, EndSessionSendsNoBodyWithoutAnIdAndTheIdWithOne)
{
    server.queue(httpResponse("HTTP/1.1 204 No Content", {}));

    ASSERT_TRUE(send(api::EndSession()).isSuccess());
    ASSERT_TRUE(send(api::EndSession(QStringLiteral("a b"))).isSuccess());

    EXPECT_EQ(server.requestBody(0), "");
    const QByteArray length = server.requestHeader(0, "content-length");
    // Leaving the header out and sending a length of zero both count as no body.
    EXPECT_TRUE(length.isNull() || length == "0") << length.toStdString();
    EXPECT_EQ(server.requestBody(1), "session_id=a%20b");
    // The length is that of the encoded text: 11 characters for session_id= and 5 for a%20b. The
    // raw blank would have given 14.
    EXPECT_EQ(server.requestHeader(1, "content-length"), "16");
}

TEST_F(HttpEndpointClientTest, JsonRequestsSendTheirBodyAlsoWithGet)
{
    server.queue(httpResponse("HTTP/1.1 204 No Content", {}));
    server.queue(httpResponse("HTTP/1.1 204 No Content", {}));

    const QString address = server.url().toString();
    ASSERT_TRUE(send(api::GetProfileRequest(address, address)).isSuccess());
    ASSERT_TRUE(send(api::GetOrganisationRequest(QString())).isSuccess());
    ASSERT_TRUE(send(api::GetOrganisationRequest(QStringLiteral("org-1"))).isSuccess());

    EXPECT_TRUE(server.requestHead(0).startsWith("GET /profile/info HTTP/1.1"));
    EXPECT_EQ(server.requestHeader(0, "content-type"), "application/json");
    EXPECT_EQ(server.requestBody(0), "{}");
    // A null organisation id leaves the ID field out of the object altogether, instead of sending
    // it empty.
    EXPECT_EQ(server.requestBody(1), "{}");
    EXPECT_TRUE(server.requestHead(2).startsWith("GET /api/accounts/organisation HTTP/1.1"));
    EXPECT_EQ(server.requestBody(2), R"({"ID":"org-1"})");
}

TEST_F(HttpEndpointClientTest, TheContentLengthCountsUtf8Bytes)
{
    ASSERT_TRUE(send(api::UpdateProfileInfoRequest("Zoë", "Ng", "data:")).isSuccess());

    const QByteArray body = server.requestBody(0);
    EXPECT_EQ(body, R"({"FirstName":"Zoë","LastName":"Ng","ProfilePicture":"data:"})");
    // The body has 60 characters but 61 bytes, because ë takes two. A length counted in characters
    // would cut off the closing brace at the receiver.
    EXPECT_EQ(server.requestHeader(0, "content-length").toInt(), body.size());
}

TEST(BuildUriTest, JoinsPathsAndMergesQueries)
{
    const QUrl base(QStringLiteral("https://u:p@h:8443/api?x=1#f"));
    // The path is appended to the base's own /api, and a query value given here replaces the
    // base's value of the same name: x=1 becomes x=2, then y is added. User name, password and
    // fragment of the base are dropped.
    EXPECT_EQ(api::buildUri("/identity/connect/token", base,
                            {{QStringLiteral("x"), QStringLiteral("2")}, {QStringLiteral("y"), QStringLiteral("3")}})
                  .toString(),
              QStringLiteral("https://h:8443/api/identity/connect/token?x=2&y=3"));
    // A full address is used as it stands, with neither the path nor the query of the base.
    EXPECT_EQ(api::buildUri("https://other.example/x", base, {}).toString(), QStringLiteral("https://other.example/x"));
    // The base ends in a slash and the path starts with one; the joined address has just one of
    // them.
    EXPECT_EQ(api::buildUri("/profile/info", QUrl(QStringLiteral("http://h/")), {}).toString(),
              QStringLiteral("http://h/profile/info"));
}

// One row per response: what the peer answers and the result expected.
struct MappingCase {
    // Also a key: the log check at the end of the loop picks its row by this text, so a changed
    // name has to be changed there too.
    const char *name;
    QByteArray response;
    bool success;
    // Apart from success, because an answer without a body, such as the 204, succeeds with an
    // empty value.
    bool hasValue;
    // Compared for failures only. It is the response's status when the failure is built from the
    // response, and 0 when the client words the failure itself.
    int status;
    // The failure's own message (with %1 for the base address), or for a failure built from
    // the response, its raw body.
    std::string message;
    std::optional<std::string> mimeType;
    // Chooses what message is compared with: the error's raw text when set, its own message
    // otherwise.
    bool fromBody = false;
};

TEST(HttpEndpointResponseTest, MapsEveryResponseToOneResultAndReportsFailuresOnce)
{
    const QByteArray profile =
        R"({"ID":"u1","Username":"demo","FirstName":"D","LastName":"M","OrganisationID":"o","OrganisationName":"O","Role":4})";
    const std::vector<MappingCase> cases = {
        {"200 json", httpResponse("HTTP/1.1 200 OK",
                                  {"Content-Type: application/json", "Content-Length: " + QByteArray::number(profile.size())},
                                  profile),
         true, true, 200, "", {}},
        {"204 without length", httpResponse("HTTP/1.1 204 No Content", {}), true, false, 0, "", {}},
        {"404 html", httpResponse("HTTP/1.1 404 Not Found", {"Content-Type: text/html", "Content-Length: 13"}, "<p>gone</p>\r\n"),
         false, false, 404, "<p>gone</p>\r\n", "text/html", true},
        {"500 empty", httpResponse("HTTP/1.1 500 Internal Server Error", {"Content-Length: 0"}), false, false, 0,
         "No response\n  %1/profile/info", {}},
        {"200 undecodable", httpResponse("HTTP/1.1 200 OK", {"Content-Type: application/json", "Content-Length: 11"}, R"({"ID":true})"),
         false, false, 200, R"({"ID":true})", "application/json", true},
        {"200 not utf-8", httpResponse("HTTP/1.1 200 OK", {"Content-Length: 2"}, "\xC3\x28"), false, false, 0,
         "Unknown response\n  %1/profile/info", {}},
        {"302 not followed", httpResponse("HTTP/1.1 302 Found", {"Location: /elsewhere", "Content-Length: 0"}), true,
         false, 0, "", {}},
    };
    for (const MappingCase &row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedHttpServer server;
        server.queue(row.response);
        // A spare answer for a request that must not come. A client that followed the 302 or tried
        // again would get it, and the request count would then be 2.
        server.queue(httpResponse("HTTP/1.1 200 OK", {"Content-Length: 0"}));
        const QString address = server.url().toString();
        const api::HttpEndpointClient client(api::HttpClientOptions{server.url(), {}});
        int reported = 0;
        // The log is shared between rows and tests; emptied here, the single entry expected
        // further down can come from this row's request alone.
        meta::loggingClient().clear();

        const auto result = runTask(client.execute(api::GetProfileRequest(address, address),
                                                   [&](const meta::FailurePtr &) { ++reported; }));

        EXPECT_EQ(server.requests().size(), 1u);
        // The failure callback runs once for a failed row and not at all for a successful one.
        EXPECT_EQ(reported, row.success ? 0 : 1);
        ASSERT_EQ(result.isSuccess(), row.success);
        // Read for failed rows too, where value() has to give an empty optional.
        EXPECT_EQ(result.value().has_value(), row.hasValue);
        if (row.hasValue) {
            EXPECT_EQ(result.value()->role, api::Role::Customer_Administrator);
        }
        if (row.success)
            continue;
        const auto *error = dynamic_cast<const meta::HttpServiceError *>(result.error().get());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->httpStatus(), row.status);
        EXPECT_EQ(error->host(), address.toStdString());
        EXPECT_EQ(error->method(), "GET");
        EXPECT_EQ(error->endpoint(), "/profile/info");
        if (row.fromBody)
            EXPECT_EQ(error->raw(), row.message);
        else
            EXPECT_EQ(error->ownMessage(), QString::fromStdString(row.message).arg(address).toStdString());
        EXPECT_EQ(error->mimeType(), row.mimeType);
        // The body {"ID":true} is valid JSON of the wrong type. The error keeps status 200 and the
        // raw body, while the decoder's reason is found in the log entry.
        if (std::string(row.name) == "200 undecodable") {
            ASSERT_EQ(meta::loggingClient().size(), 1u);
            const std::vector<meta::LogEntry> entries = meta::loggingClient().view();
            const auto &logged = entries.front().result();
            ASSERT_TRUE(logged && logged->error);
            EXPECT_EQ(logged->error->message().value_or(""), "\"ID\": expected text");
        }
    }
}

TEST(HttpEndpointResponseTest, AClosedPortIsASocketErrorWithStatus503)
{
    quint16 port = 0;
    {
        // The system picks a free port for the probe, which gives it up at the end of this block.
        // Nothing then listens there, and the connection is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(port));
    const api::HttpEndpointClient client(api::HttpClientOptions{base, {}});

    const auto result = runTask(client.execute(api::EndSession()));

    ASSERT_TRUE(result.isFailure());
    const auto *error = dynamic_cast<const meta::HttpServiceError *>(result.error().get());
    ASSERT_NE(error, nullptr);
    // No response came, so this 503 is set on the client's side to mark a socket error.
    EXPECT_EQ(error->httpStatus(), 503);
    const std::string raw = "SocketException: Connection refused, address = 127.0.0.1, port = " + std::to_string(port);
    EXPECT_EQ(error->raw(), raw);
    EXPECT_EQ(meta::Errors::displayValue(*error),
              "Server is not available.\n\nConnection was refused when trying to contact \n'127.0.0.1'");
}

} // namespace
