/*
 * Checks how an HttpServiceError gets its error code, message, raw text and status from an HTTP
 * status and a response body. The table covers the constructor, where the HTTP status and an
 * optional code meet. The other tests mostly go through fromResponse, which reads gRPC text, OAuth
 * errors and server exceptions out of the body and otherwise keeps the body as raw text. The
 * message falls back to that raw text when the error has none of its own.
 */
#include "meta/results/http_service_error.h"
#include "meta/results/result.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using meta::HttpServiceError;
using meta::ServiceStatus;

namespace {

// Without an errorCode the expected code is the one derived from httpStatus.
struct StatusCase {
    int httpStatus;
    std::optional<std::string> errorCode;
    std::string expectedCode;
    ServiceStatus expectedStatus;
};

class HttpServiceErrorStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(HttpServiceErrorStatus, StatusComesFromHttpStatusThenQualifiedCode)
{
    const StatusCase &c = GetParam();
    const HttpServiceError error("h", "GET", "/x", c.httpStatus, c.errorCode);
    EXPECT_EQ(error.errorCode(), c.expectedCode);
    EXPECT_EQ(error.status(), c.expectedStatus);
}

// The HTTP status wins where it has a meaning: 500 with code not_found stays internal. Status 409
// maps to nothing, so there the code may decide, but only in its qualified form:
// "ServiceStatus.aborted" gives aborted, while plain "aborted" stays unknown. Status 0 counts as
// aborted.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpServiceErrorStatus,
    testing::Values(StatusCase{404, std::nullopt, "not_found", ServiceStatus::not_found},
                    StatusCase{409, std::nullopt, "unknown", ServiceStatus::unknown},
                    StatusCase{409, "ServiceStatus.aborted", "ServiceStatus.aborted", ServiceStatus::aborted},
                    StatusCase{409, "aborted", "aborted", ServiceStatus::unknown},
                    StatusCase{0, std::nullopt, "aborted", ServiceStatus::aborted},
                    StatusCase{500, "not_found", "not_found", ServiceStatus::internal}));

// Host, method and endpoint are fixed; the first test below checks that they arrive unchanged.
HttpServiceError respond(int status, std::optional<std::string> mime, std::string body)
{
    return HttpServiceError::fromResponse("h", "POST", "/e", status, std::move(mime), std::move(body));
}

TEST(HttpServiceError, PlainTextGrpcErrorGivesCodeAndMultiLineMessage)
{
    // The body is a JSON string with its quotes, and the \n in this raw literal is a backslash and
    // a letter. The message gets a real line break, whereas raw loses only the outer quotes and
    // keeps the escape. The MIME type is dropped once the text has been read as a gRPC error.
    const HttpServiceError error =
        respond(500, "text/plain", R"("rpc error: code = NotFound desc = no asset\nline 2")");
    EXPECT_EQ(error.errorCode(), "not_found");
    EXPECT_EQ(error.ownMessage(), "no asset\nline 2");
    EXPECT_EQ(error.raw(), R"(rpc error: code = NotFound desc = no asset\nline 2)");
    EXPECT_EQ(error.mimeType(), std::nullopt);
    EXPECT_EQ(error.host(), "h");
    EXPECT_EQ(error.method(), "POST");
    EXPECT_EQ(error.endpoint(), "/e");
}

TEST(HttpServiceError, GrpcCodeWordsInSnakeCase)
{
    // An inner capital after a small letter starts a new word, so DeadlineExceeded becomes
    // deadline_exceeded. NOTFOUND has no such boundary and is only put in lower case.
    auto code = [](const std::string &word) {
        return HttpServiceError::parseGrpcError("h", "GET", "/", 500, "rpc error: code = " + word + " desc = d")
            .errorCode();
    };
    EXPECT_EQ(code("DeadlineExceeded"), "deadline_exceeded");
    EXPECT_EQ(code("Unavailable"), "unavailable");
    EXPECT_EQ(code("NOTFOUND"), "notfound");
}

TEST(HttpServiceError, GrpcTextWithEscapedCrLfAndNoMatchingFirstLine)
{
    // The escaped pair \r\n must become one line break, with no carriage return left in the
    // message.
    const HttpServiceError crlf =
        HttpServiceError::parseGrpcError("h", "GET", "/", 500, R"(rpc error: code = Internal desc = a\r\nb)");
    EXPECT_EQ(crlf.ownMessage(), "a\nb");

    // Not the usual form: the whole text is the message and the code comes from the status.
    const HttpServiceError odd = respond(503, "text/plain", R"("rpc error: something else\nmore")");
    EXPECT_EQ(odd.errorCode(), "unavailable");
    EXPECT_EQ(odd.ownMessage(), "rpc error: something else\nmore");
}

TEST(HttpServiceError, PlainTextThatIsNoGrpcErrorKeepsBodyAsRaw)
{
    // Without the gRPC prefix nothing is unquoted or trimmed: quotes and spaces survive in raw,
    // and message() returns them because ownMessage() is absent.
    const HttpServiceError error = respond(502, "text/plain", "\"  gateway down  \"");
    EXPECT_EQ(error.ownMessage(), std::nullopt);
    EXPECT_EQ(error.raw(), "\"  gateway down  \"");
    EXPECT_EQ(error.message(), "\"  gateway down  \"");
    EXPECT_EQ(error.mimeType(), "text/plain");
    EXPECT_EQ(error.errorCode(), "unknown");
}

TEST(HttpServiceError, OAuthErrorAt400IsBadRequest)
{
    // The two OAuth entries become code and message. The status still comes from 400, as
    // invalid_grant is not a qualified code, and that is what makes badRequest true.
    const HttpServiceError error =
        respond(400, "application/json", R"({"error":"invalid_grant","error_description":"invalid credentials"})");
    EXPECT_EQ(error.errorCode(), "invalid_grant");
    EXPECT_EQ(error.ownMessage(), "invalid credentials");
    EXPECT_EQ(error.status(), ServiceStatus::invalid_argument);
    EXPECT_TRUE(meta::badRequest(meta::Result<>(error)));
}

TEST(HttpServiceError, ServerExceptionBodies)
{
    // A missing ClassName and a null one are treated alike, and both give the qualified unknown
    // code.
    const HttpServiceError noClass = respond(409, "application/json", R"({"Message":"x"})");
    EXPECT_EQ(noClass.errorCode(), "ServiceStatus.unknown");
    EXPECT_EQ(noClass.ownMessage(), "x");

    const HttpServiceError nullClass = respond(409, "application/json", R"({"Message":"x","ClassName":null})");
    EXPECT_EQ(nullClass.errorCode(), "ServiceStatus.unknown");

    // The validation exception is known by its full class name and gets the unqualified code
    // invalid_argument, though 409 alone would give unknown. The raw text is still the whole JSON
    // object.
    const HttpServiceError validation = respond(
        409, "application/json",
        R"({"ClassName":"System.ComponentModel.DataAnnotations.ValidationException","Message":"bad"})");
    EXPECT_EQ(validation.errorCode(), "invalid_argument");
    EXPECT_EQ(validation.raw()->front(), '{');
}

TEST(HttpServiceError, BodiesWithoutKnownForm)
{
    // A JSON object without a usable entry gets a fixed message, and its text stays available
    // through raw().
    const HttpServiceError empty = respond(500, "application/json", "{}");
    EXPECT_EQ(empty.ownMessage(), "failed to read response");
    EXPECT_EQ(empty.raw(), "{}");

    // An entry that is not a text counts as absent.
    const HttpServiceError numberError = respond(500, "application/json", R"({"error":5})");
    EXPECT_EQ(numberError.ownMessage(), "failed to read response");

    // HTML, a JSON array and an empty body are no JSON objects, so no message is made up:
    // ownMessage() stays absent and message() returns the body, even when that is empty.
    for (const char *body : {"<html>oops</html>", "[1,2]", ""}) {
        const HttpServiceError plain = respond(502, std::nullopt, body);
        EXPECT_EQ(plain.ownMessage(), std::nullopt) << body;
        EXPECT_EQ(plain.message(), body);
        EXPECT_EQ(plain.errorCode(), "unknown");
    }
}

TEST(HttpServiceError, IsHtml)
{
    // The two absent arguments in the middle are error code and message; only MIME type and raw
    // text vary.
    auto error = [](std::optional<std::string> mime, std::string raw) {
        return HttpServiceError("h", "GET", "/", 500, std::nullopt, std::nullopt, std::move(mime), std::move(raw));
    };
    // A MIME type that is given decides alone, whatever parameters follow it, so JSON with an html
    // tag is not HTML. Only an empty or absent type leads to a look at the text.
    EXPECT_TRUE(error("text/html; charset=utf-8", "").isHtml());
    EXPECT_FALSE(error("application/json", "<html>").isHtml());
    EXPECT_TRUE(error("", "<html><body/></html>").isHtml());
    EXPECT_FALSE(error(std::nullopt, "plain").isHtml());
}

} // namespace
