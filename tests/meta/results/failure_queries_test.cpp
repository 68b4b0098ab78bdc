/*
 * Feeds failures of several kinds to the query functions of the results library and compares each
 * yes or no with the expected one. The table carries most cases: each row pairs a query with a
 * Result, and one parameterized body calls the query on it. The plain tests below add what the
 * table leaves out, namely an unknown gRPC code, the answers for successes, and the host that can
 * be read from an error.
 */
#include "meta/results/result.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace meta;

namespace {

// One table row. The result field is built implicitly from an error object, so a row can pass a
// GrpcServiceError, an HttpServiceError or an Err directly.
struct QueryCase {
    std::string name;
    std::function<bool(const Result<> &)> query;
    Result<> result;
    bool expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// QueryCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const QueryCase &c, std::ostream *os) { *os << c.name; }

class FailureQueries : public testing::TestWithParam<QueryCase> {};

TEST_P(FailureQueries, Answers)
{
    EXPECT_EQ(GetParam().query(GetParam().result), GetParam().expected);
}

// These three queries take the error itself. The check of error() first makes a success answer
// false instead of dereferencing a null pointer.
bool noSessionOf(const Result<> &r) { return r.error() && noSession(*r.error()); }
bool certificateErrorOf(const Result<> &r) { return r.error() && isCertificateError(*r.error()); }
bool bugOf(const Result<> &r) { return r.error() && bug(*r.error()); }

// The lambdas fix the argument type at Result<>, which gives std::function one plain signature to
// hold; the same queries are called with Result<int> further down.
const auto notAuth = [](const Result<> &r) { return notAuthenticatedWithService(r); };
const auto timed = [](const Result<> &r) { return timedOut(r); };
const auto loading = [](const Result<> &r) { return isGeneralLoadingError(r); };
const auto invalid = [](const Result<> &r) { return invalidResponse(r); };
const auto business = [](const Result<> &r) { return isGeneralBusinessRuleError(r); };
const auto unimplementedQ = [](const Result<> &r) { return notImplemented(r); };

// The host is the same for each gRPC row, so only code and text can change an answer.
GrpcServiceError grpcFailure(int code, std::string message) { return GrpcServiceError(code, std::move(message), "h"); }

// Many rows are near misses of one another. Code 14 alone is no time-out, but code 14 with the
// semaphore text is. Half of the decode text is not enough. Both the local issuer and the expired
// certificate rows contain CERTIFICATE_VERIFY_FAILED, yet only the first counts as a certificate
// error. The refresh token text matches across a line break in a gRPC failure but not in an Err.
// The code invalid_scope means both not authenticated and no session, while status 16 means only
// the former.
INSTANTIATE_TEST_SUITE_P(
    Table, FailureQueries,
    testing::Values(
        QueryCase{"unauthenticated status", notAuth, grpcFailure(16, "x"), true},
        QueryCase{"refresh token failed across lines", notAuth,
                  grpcFailure(3, "Exchange refresh token has failed\nINVALID_GRANT"), true},
        QueryCase{"refresh token text in an Err does not count", notAuth,
                  Err(ErrStatusCode::unhandled, "Exchange refresh token has failed invalid_grant"), false},
        QueryCase{"message invalid_token", notAuth, Err(ErrStatusCode::cancelled, "invalid_token"), true},
        QueryCase{"code invalid_scope", notAuth, HttpServiceError("h", "POST", "/t", 400, "invalid_scope"), true},
        QueryCase{"code invalid_scope is no session", noSessionOf,
                  HttpServiceError("h", "POST", "/t", 400, "invalid_scope"), true},
        QueryCase{"message no session", noSessionOf, Err(ErrStatusCode::cancelled, "no session"), true},
        QueryCase{"other failure has a session", noSessionOf, grpcFailure(16, "x"), false},
        QueryCase{"other permission failure", notAuth, grpcFailure(7, "denied"), false},
        QueryCase{"semaphore time-out", timed, grpcFailure(14, "x The semaphore timeout period has expired y"), true},
        QueryCase{"deadline status", timed, grpcFailure(4, ""), true},
        QueryCase{"deadline Err", timed, Err(ErrStatusCode::deadline_exceeded, "t"), true},
        QueryCase{"unavailable is no time-out", timed, grpcFailure(14, "x"), false},
        QueryCase{"cancelled Err loads badly", loading, Err(ErrStatusCode::cancelled, "noop"), true},
        QueryCase{"cancelled gRPC loads badly", loading, grpcFailure(1, "c"), true},
        QueryCase{"not found loads fine", loading, grpcFailure(5, "gone"), false},
        QueryCase{"invalid response", invalid,
                  grpcFailure(2, "Failed to decode response: operation failed: no readable value was returned from the server"),
                  true},
        QueryCase{"half an invalid response", invalid, grpcFailure(2, "Failed to decode response"), false},
        QueryCase{"not found Err is a business rule", business, Err(ErrStatusCode::not_found, "x"), true},
        QueryCase{"permission denied is a business rule", business, grpcFailure(7, "x"), true},
        QueryCase{"internal is no business rule", business, grpcFailure(13, "x"), false},
        QueryCase{"not implemented Err", unimplementedQ, Err::notImplemented("later"), true},
        QueryCase{"HTTP 501", unimplementedQ, HttpServiceError("h", "GET", "/", 501), true},
        QueryCase{"local issuer certificate", certificateErrorOf,
                  grpcFailure(14, "CERTIFICATE_VERIFY_FAILED: unable to get local issuer certificate(tls)"), true},
        QueryCase{"word ok after verify failure", certificateErrorOf,
                  grpcFailure(14, "HandshakeException: CERTIFICATE_VERIFY_FAILED: ok(handshake.cc:393)"), true},
        QueryCase{"expired certificate", certificateErrorOf,
                  grpcFailure(14, "TLS handshake failed: CERTIFICATE_VERIFY_FAILED: certificate has expired(tls)"), false},
        QueryCase{"bad pkcs12", certificateErrorOf, grpcFailure(10, "x BAD_PKCS12_DATA y"), true},
        QueryCase{"bug", bugOf, Err(ErrStatusCode::unhandled, "setState() called after dispose()"), true},
        QueryCase{"no bug", bugOf, Err(ErrStatusCode::unhandled, "state"), false}),
    [](const testing::TestParamInfo<QueryCase> &info) {
        // Test names may hold only letters, digits and underscores, so "HTTP 501" becomes
        // HTTP_501. Two rows whose names differ only in punctuation would collide, and GoogleTest
        // rejects duplicate names.
        std::string name;
        // The cast to unsigned char is needed because std::isalnum is undefined for negative char
        // values.
        for (char c : info.param.name)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// Plain tests can share this suite name because the table's tests are registered as
// Table/FailureQueries; with an empty prefix the two fixture classes would clash.
TEST(FailureQueries, UnknownGrpcCode)
{
    // 99 lies outside the gRPC codes 0 to 16 and must end up as unknown, not as an enum value
    // without a name.
    const GrpcServiceError error(99, "x", "h");
    EXPECT_EQ(error.status(), ServiceStatus::unknown);
    EXPECT_EQ(error.errorCode(), "ServiceStatus.unknown");
}

TEST(FailureQueries, EveryQueryIsFalseForASuccess)
{
    // Covers both forms of success, with a value and without one, since neither holds an error to
    // ask about.
    for (const Result<int> &success : {Result<int>::success(1), Result<int>::empty()}) {
        EXPECT_FALSE(notAuthenticatedWithService(success));
        EXPECT_FALSE(serviceUnavailable(success));
        EXPECT_FALSE(timedOut(success));
        EXPECT_FALSE(invalidResponse(success));
        EXPECT_FALSE(isGeneralLoadingError(success));
        EXPECT_FALSE(notFound(success));
        EXPECT_FALSE(badRequest(success));
        EXPECT_FALSE(permissionDeniedByService(success));
        EXPECT_FALSE(isGeneralBusinessRuleError(success));
        EXPECT_FALSE(notImplemented(success));
    }
}

TEST(FailureQueries, ErrorSourceHost)
{
    EXPECT_EQ(ErrorSource::host(GrpcServiceError(14, "x", "api.h")), "api.h");
    // The host comes from the wrapped gRPC error, but only the unhandled Err is looked through;
    // the same wrapping with status cancelled gives no host.
    const Err wrapped(ErrStatusCode::unhandled, "w", std::make_shared<GrpcServiceError>(14, "x", "inner.h"));
    EXPECT_EQ(ErrorSource::host(wrapped), "inner.h");
    const Err cancelledWrap(ErrStatusCode::cancelled, "w", std::make_shared<GrpcServiceError>(14, "x", "inner.h"));
    EXPECT_EQ(ErrorSource::host(cancelledWrap), std::nullopt);
    // An HTTP failure gives no host here, even though it was built with one.
    EXPECT_EQ(ErrorSource::host(HttpServiceError("h", "GET", "/", 500)), std::nullopt);
}

} // namespace
