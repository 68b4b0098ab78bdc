/*
 * Checks how exceptions become an Err: which status and text it gets, what it wraps, and what
 * reaches the console or the JSON form. The coercion tests throw inside caught, which hands the
 * live exception to Err::coerce; the others build an Err directly or capture a stack trace. Where
 * console output is checked, the ConsoleCapture has to exist before the exception is coerced.
 */
#include "meta/log/console.h"
#include "meta/results/err.h"
#include "meta/results/failure_queries.h"
#include "meta/results/grpc_runtime_error.h"
#include "meta/results/grpc_service_error.h"
#include "meta/results/json_conversion_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace meta;

namespace {

template <typename F>
Err caught(F &&thrower)
{
    try {
        thrower();
    } catch (...) {
        // std::current_exception is only set inside a handler, so the coercion happens here. If
        // nothing is thrown, the ok Err below makes the caller's checks fail.
        return Err::coerce(std::current_exception());
    }
    return Err(ErrStatusCode::ok, "nothing thrown");
}

TEST(Err, CoerceGrpcRuntimeErrorWrapsAGrpcServiceErrorWithoutHost)
{
    const Err err = caught([] { throw GrpcRuntimeError{14, "x"}; });
    EXPECT_EQ(err.status(), ErrStatusCode::unhandled);
    EXPECT_EQ(err.text(), "Something went wrong whilst talking to the Miravolt Server");
    EXPECT_TRUE(err.stackTrace().has_value());
    const auto *inner = dynamic_cast<const GrpcServiceError *>(err.inner().get());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->code(), 14);
    EXPECT_EQ(inner->message(), "x");
    EXPECT_EQ(ErrorSource::host(err), "");
}

TEST(Err, CoerceJsonConversionChainListsCausesInnermostFirst)
{
    ConsoleCapture console;
    const Err err = caught([] {
        try {
            try {
                throw std::runtime_error("inner cause");
            } catch (...) {
                throw JsonConversionError("outer cause", std::current_exception(), "{\"a\":");
            }
        } catch (...) {
            throw JsonConversionError("top", std::current_exception(), "{\"b\":{\"a\":");
        }
    });
    EXPECT_EQ(err.status(), ErrStatusCode::unhandled);
    // The partial JSON and the messages come from the inner levels: the innermost cause stands
    // first, its wrapper is indented below it, and neither "top" nor its longer partial result
    // appears.
    EXPECT_EQ(err.text(), "Failed to decode json:\n{\"a\":\ninner cause\n  outer cause\n\n");
    EXPECT_TRUE(console.contains(err.text()));
}

TEST(Err, CoerceJsonConversionMasksSecretsOfThePartialResult)
{
    ConsoleCapture console;
    const Err err = caught([] {
        // The partial result breaks off inside the password string, so masking must also work
        // without a closing quote. Entries that are not secret stay readable.
        throw JsonConversionError("cycle", std::make_exception_ptr(std::runtime_error("cyclic")),
                                  R"({"user":"ann","accessToken":"eyJabc","password":"hunt)");
    });
    EXPECT_EQ(err.text().find("eyJabc"), std::string::npos);
    EXPECT_EQ(err.text().find("hunt"), std::string::npos);
    EXPECT_NE(err.text().find(R"("user":"ann")"), std::string::npos);
    EXPECT_FALSE(console.contains("eyJabc"));
}

TEST(Err, CoerceAnythingElse)
{
    EXPECT_EQ(caught([] { throw std::logic_error("broken"); }).text(), "broken");
    EXPECT_EQ(caught([] { throw std::string("text"); }).text(), "text");
    const Err fromInt = caught([] { throw 42; });
    EXPECT_EQ(fromInt.status(), ErrStatusCode::unhandled);
    EXPECT_EQ(fromInt.text(), "exception of type int");
}

TEST(Err, ForExceptionWithDescriptionKeepsTheStackOnTheInnerErr)
{
    const std::runtime_error boom("boom");
    const Err plain = Err::forException(boom, StackTrace::fromText("#0 f"), std::nullopt, ErrStatusCode::cancelled);
    EXPECT_EQ(plain.status(), ErrStatusCode::cancelled);
    EXPECT_EQ(plain.text(), "boom");
    EXPECT_EQ(plain.stackTrace()->text(), "#0 f");

    // With a description the original error moves one level down and takes the trace along;
    // leaving out the status gives unhandled.
    const Err described = Err::forException(boom, StackTrace::fromText("#0 f"), "while saving");
    EXPECT_EQ(described.status(), ErrStatusCode::unhandled);
    EXPECT_EQ(described.text(), "while saving");
    EXPECT_FALSE(described.stackTrace().has_value());
    const auto *inner = dynamic_cast<const Err *>(described.inner().get());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->text(), "boom");
    EXPECT_EQ(inner->stackTrace()->text(), "#0 f");
}

TEST(Err, JsonEntriesInOrder)
{
    const Err err(ErrStatusCode::not_found, "gone", std::make_shared<GrpcServiceError>(5, std::nullopt, "h"),
                  StackTrace::fromText("#0 f"));
    const nlohmann::ordered_json json = err.toJson();
    // ordered_json keeps insertion order, so the exact string can be compared; absent values are
    // written as null rather than left out.
    EXPECT_EQ(json.dump(), R"({"status":"not_found","message":"gone","documentationUri":null,"stackTrace":"#0 f",)"
                           R"("inner":{"code":5,"message":null,"host":"h"}})");
    EXPECT_EQ(validationFailed("v").status(), ErrStatusCode::invalid_argument);
}

TEST(Err, CapturedStackTraceNamesTheCaller)
{
    const std::optional<StackTrace> trace = StackTrace::current();
    ASSERT_TRUE(trace.has_value());
    // rfind with position 0 can only match at the start, so this is a prefix test. The check after
    // it works because GoogleTest builds the test's class name from the test name.
    EXPECT_EQ(trace->text().rfind("#0 ", 0), 0u);
    EXPECT_NE(trace->text().find("CapturedStackTraceNamesTheCaller"), std::string::npos) << trace->text();
}

} // namespace
