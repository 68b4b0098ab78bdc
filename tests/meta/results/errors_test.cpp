/*
 * Checks the texts shown for failures: a registry of rewrite rules replaces known technical
 * messages, and a message that no rule matches passes through. The table runs each failure through
 * both Errors::displayValue and toString, which have to agree. Separate tests cover the services
 * domain, which is shared static state, the registry's contents and the filtering of stack traces.
 */
#include "meta/results/errors.h"
#include "meta/results/result.h"

#include <gtest/gtest.h>

#include <string>

using namespace meta;

namespace {

const std::string lookupChecks = "could not be contacted.\n\nCheck the following:\n- The internet is available\n"
                                 "- If applicable, check that your VPN is suitably configured.";

// The name becomes part of the test's name, so names must stay distinct after each character other
// than a letter or digit turns into an underscore.
struct DisplayCase {
    std::string name;
    FailurePtr failure;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DisplayCase; without it a failing case is printed as raw bytes.
void PrintTo(const DisplayCase &c, std::ostream *os) { *os << c.name; }

class ErrorsDisplayValue : public testing::TestWithParam<DisplayCase> {};

TEST_P(ErrorsDisplayValue, Shows)
{
    EXPECT_EQ(Errors::displayValue(*GetParam().failure), GetParam().expected);
    EXPECT_EQ(GetParam().failure->toString(), GetParam().expected);
}

template <typename F>
FailurePtr make(F failure)
{
    return std::make_shared<F>(std::move(failure));
}

FailurePtr grpc(int code, std::string message) { return make(GrpcServiceError(code, std::move(message), "h")); }
// Fills only the raw body and leaves the message out, so the rules are tried against the body;
// cases that need a message build the HttpServiceError themselves.
FailurePtr http(int status, std::string raw)
{
    return make(HttpServiceError("h", "GET", "/", status, std::nullopt, std::nullopt, std::nullopt, std::move(raw)));
}

const std::string certificateText =
    "Server is configured with a certificate that is incomplete, not known to this device, expired or is invalid: "
    "unable to get local issuer certificate.\n\nUse a web browser to inspect certificate problems with this server.";

// Several rows are near misses that fix a rule's limits. The same failed host lookup is rewritten
// at status 503 and 0 but stays as it is at 500, and an empty message becomes "No response
// returned." with code 14 but the status name with code 1. Rule 11 needs the line break in its
// message. An unhandled Err is judged by its inner failure, so its own text is not shown.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorsDisplayValue,
    testing::Values(
        DisplayCase{"rule 1", grpc(14, "HttpConnection status 503"), "Server is not available"},
        DisplayCase{"rule 2", grpc(14, "No connection could be made because the target machine actively refused it."),
                    "Server is not available: Server is in maintenance mode."},
        DisplayCase{"rule 13 Err", make(Err(ErrStatusCode::deadline_exceeded, "Deadline exceeded")), "Request timeout"},
        DisplayCase{"rule 13 ignores case", grpc(4, "Deadline Exceeded"), "Request timeout"},
        DisplayCase{"rule 14 empty message", grpc(14, ""), "No response returned."},
        DisplayCase{"empty message without rule", grpc(1, ""), "ServiceStatus.cancelled"},
        DisplayCase{"rule 14 is not multi-line", grpc(14, "a\n\nb"), "a\n\nb"},
        DisplayCase{"unhandled Err by inner rules",
                    make(Err(ErrStatusCode::unhandled, "Something went wrong", grpc(14, "HttpConnection status 5"))),
                    "Server is not available"},
        DisplayCase{"rule 6 reason",
                    grpc(14, "TLS handshake failed: CERTIFICATE_VERIFY_FAILED: unable to get local issuer "
                             "certificate(tls)"),
                    certificateText},
        DisplayCase{"rule 11 across its line break",
                    make(HttpServiceError("h", "POST", "/auth", 500, std::nullopt,
                                          "Creating a user session failed\nSorry, An error has occurred")),
                    "The selected server could not create a session.\nTry again in a moment, otherwise contact your "
                    "Miravolt Administrator."},
        DisplayCase{"rule 11 needs the line break",
                    make(HttpServiceError("h", "POST", "/auth", 500, std::nullopt,
                                          "Creating a user session: An error has occurred")),
                    "Creating a user session: An error has occurred"},
        DisplayCase{"lookup under internal unchanged", http(500, "SocketException: Failed host lookup: 'api.h'"),
                    "SocketException: Failed host lookup: 'api.h'"},
        DisplayCase{"rule 5 on raw body at 503", http(503, "SocketException: Failed host lookup: 'api.h'"),
                    "Server 'api.h' " + lookupChecks},
        DisplayCase{"rule 12 on raw body at 0", http(0, "SocketException: Failed host lookup: 'api.h'"),
                    "Server 'api.h' " + lookupChecks},
        DisplayCase{"rule 9", grpc(14, "x BAD_PKCS12_DATA y"), "Bad certificate data"},
        DisplayCase{"rule 15 across lines", make(HttpServiceError("h", "POST", "/t", 400, std::nullopt,
                                                                  "Exchange refresh token has failed\ninvalid_grant")),
                    "Your session has ended. Please sign in again."},
        DisplayCase{"rule 16", grpc(8, "Received message larger than max (5000000 vs. 4194304)"),
                    "The data requested is more than what can be sent.\n\nConsider using a filter to limit results "
                    "or reduce the number of fields displayed."},
        DisplayCase{"HTTP error without message or body", http(409, ""), "unknown"},
        DisplayCase{"no rule keeps message", grpc(5, "no asset"), "no asset"}),
    [](const testing::TestParamInfo<DisplayCase> &info) {
        std::string name;
        // GoogleTest allows only letters, digits and underscores here: "rule 6 reason" becomes
        // "rule_6_reason". The cast is needed because isalnum is undefined for negative char
        // values.
        for (char c : info.param.name)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(Errors, ServicesHostLookupIsAnsweredByRule4)
{
    const GrpcServiceError error(14, "SocketException: Failed host lookup: 'services.miravolt.example'", "h");
    EXPECT_EQ(Errors::displayValue(error), "Server 'services.miravolt.example' " + lookupChecks);
    // The same error object now reads differently, so the domain is looked up when the text is
    // made, not when the failure is built. A host outside the domain keeps the general wording.
    Errors::setServicesDomain("miravolt.example");
    EXPECT_EQ(Errors::displayValue(error), "Miravolt Services " + lookupChecks);
    const GrpcServiceError api(14, "SocketException: Failed host lookup: 'api.other.example'", "h");
    EXPECT_EQ(Errors::displayValue(api), "Server 'api.other.example' " + lookupChecks);
    // Put back for the tests that follow in this process; the EXPECT checks above do not return
    // early, so a mismatch still gets here.
    Errors::setServicesDomain("");
}

TEST(Errors, RegistryHoldsSixteenRulesAndPrintsThem)
{
    ASSERT_EQ(Errors::registry().rewriteRules().size(), 16u);
    EXPECT_EQ(Errors::registry().rulesFor("aborted").size(), 4u);
    // toString prints the rule's template, so '$1' is left unfilled.
    EXPECT_EQ(Errors::registry().rewriteRules()[2]->toString(),
              "RegExpErrorRewriteRule(\n  Server is not available.\n  \n  Connection was refused when trying to "
              "contact \n  '$1'\n)");
}

TEST(Errors, FilterStackTraceDropsRuntimeToolkitAndLogFrames)
{
    const std::string trace = "#0 meta::LoggingClient::result (/src/meta/logging_client.cpp:10)\n"
                              "#1 QObject::event (/usr/lib/x86_64-linux-gnu/libQt6Core.so.6)\n"
                              "#2 main (/src/app/main.cpp:5)";
    // Frames that remain keep their old numbers: "#2" does not become "#0".
    EXPECT_EQ(Errors::filterStackTrace(trace), "#2 main (/src/app/main.cpp:5)");
    EXPECT_EQ(Errors::filterStackTrace("#0 std::function (/usr/include/c++/12/bits/std_function.h:1)\n#1 f (a.cpp:1)"),
              "#1 f (a.cpp:1)");
}

} // namespace
